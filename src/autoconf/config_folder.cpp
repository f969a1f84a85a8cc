/*
 * Builds the auto-configuration folder inside a FileSystem: it creates the folder, writes
 * initial.config through WriteInitialConfig, and, for level 2 and above with appliances enabled,
 * creates one subfolder per record that has files of its own. Each subfolder's name comes from the
 * record's MAC and receives copies of its first-time configuration file and script. Every failure
 * shows a box with the system's error text through Messages and stops at once; nothing already
 * written is removed.
 */
#include "autoconf/config_folder.h"

#include <cerrno>

#include "autoconf/configuration.h"
#include "autoconf/initial_config_writer.h"
#include "platform/file_system.h"
#include "platform/messages.h"
#include "platform/system_error.h"

namespace brevane {

namespace {

// Copies a host file into the volume, replacing an existing copy.
bool CopyInto(Messages& messages, FileSystem& fs, const std::string& source, const std::string& target,
              std::string_view shownRoot) {
  // A non-zero return is the error code passed on to the message; the shown root is put only
  // before the volume-side target.
  if (int error = fs.copyIn(source, target, nullptr)) {
    ShowSystemError(messages, "Cannot copy the file: " + source + " to " + std::string(shownRoot) + target, error);
    return false;
  }
  return true;
}

}  // namespace

bool NeedsFolder(const ApplianceConfig& record) {
  return record.type != DeploymentType::Manual || record.hasScript;
}

std::optional<std::string> ApplianceFolderName(std::string_view mac) {
  std::string name;
  for (char c : mac) {
    // Colons are dropped before any check, so "00:1C:7F:AA:BB:CC" gives "001C7FAABBCC" and "::"
    // gives an empty name that is refused.
    if (c == ':') continue;
    const auto byte = static_cast<unsigned char>(c);
    // Separators, and what the stick's file system refuses in a name.
    if (byte < 0x20 || byte == 0x7F || c == '/' || c == '\\' || c == '*' || c == '?' || c == '"' || c == '<' ||
        c == '>' || c == '|') {
      return std::nullopt;
    }
    name += c;
  }
  // Checked after colons are removed, so ":.:" is refused as ".".
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return name;
}

void ShowSystemError(Messages& messages, const std::string& message, int error) {
  messages.show(ErrorBox(message + "\n" + SystemErrorText(error), "", true));
}

bool WriteConfigurationFolder(Messages& messages, FileSystem& fs, std::string_view base, const Configuration& state,
                              const ConfigFolderOptions& options, std::string_view shownRoot) {
  const std::string folder = JoinPath(base, kConfigFolderName);
  const std::string shown(shownRoot);
  if (int error = fs.makeDirectory(folder)) {
    ShowSystemError(messages, "Cannot create the path: " + shown + folder + "/", error);
    return false;
  }
  InitialConfigWrite write;
  write.form = InitialConfigForm::V2;
  write.hotfixes = options.hotfixes;
  write.appliances = options.appliances;
  write.debug = options.debug;
  if (!WriteInitialConfig(messages, fs, JoinPath(folder, "initial.config"), state, write, shownRoot)) return false;

  // With appliances off or below level 2, the folder holds initial.config alone.
  if (!options.appliances || state.level < 2) return true;
  for (const ApplianceConfig& record : state.appliances) {
    if (!NeedsFolder(record)) continue;
    std::optional<std::string> name = ApplianceFolderName(record.mac);
    // The raw MAC is joined in only so that the error message below can name the path that was
    // refused.
    const std::string dir = JoinPath(folder, name ? *name : record.mac);
    if (!name) {
      ShowSystemError(messages, "Cannot create the path: " + shown + dir + "/", EINVAL);
      return false;
    }
    // One folder per MAC: two records that differ only in their colons collide here.
    if (int error = fs.makeDirectory(dir)) {
      ShowSystemError(messages, "Cannot create the path: " + shown + dir + "/", error);
      return false;
    }
    // Only CustomFtw copies a configuration file; a script is copied for any type with hasScript,
    // so a manual record with a script gets a folder holding the script alone.
    if (record.type == DeploymentType::CustomFtw &&
        !CopyInto(messages, fs, record.configFile, JoinPath(dir, kConfigSystemFileName), shownRoot)) {
      return false;
    }
    if (record.hasScript && !CopyInto(messages, fs, record.scriptFile, JoinPath(dir, kScriptFileName), shownRoot)) {
      return false;
    }
  }
  return true;
}

}  // namespace brevane
