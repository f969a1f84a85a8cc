#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brevane {

class FileSystem;
class Messages;
struct ApplianceConfig;
struct Configuration;

// The folder that carries the auto-configuration, on the stick and in packages.
inline constexpr const char* kConfigFolderName = "installation_configuration";
inline constexpr const char* kConfigSystemFileName = "config_system.cfg";
inline constexpr const char* kScriptFileName = "script";

// What goes into the folder's initial.config (always the 2.0 layout). With
// appliances set, the appliances' own files get their folders too.
struct ConfigFolderOptions {
  bool hotfixes = false;
  bool appliances = true;
  bool debug = false;
};

// True when the record has files of its own and so a folder: every type but
// `manual`, and a `manual` record with a script.
bool NeedsFolder(const ApplianceConfig& record);

// The folder of an appliance's own files: its MAC text without the colons ("default"
// for the catch-all record). Nothing when that is no single, harmless name (empty,
// "." or "..", separators, control or reserved characters), so that a MAC read
// from a package can never lead outside the folder.
std::optional<std::string> ApplianceFolderName(std::string_view mac);

// An error box owned by the window: the message, a line feed and the system's text
// for `error`.
void ShowSystemError(Messages& messages, const std::string& message, int error);

// Builds installation_configuration below `base` of `fs` ("" is the volume's root):
// initial.config, then one folder per appliance that has own files, with copies of
// its first-time configuration file and script (host paths). `shownRoot` is put
// before volume paths in messages. A failure has shown its message and leaves what
// was written in place; an existing folder is a failure.
bool WriteConfigurationFolder(Messages& messages, FileSystem& fs, std::string_view base, const Configuration& state,
                              const ConfigFolderOptions& options, std::string_view shownRoot = {});

}  // namespace brevane
