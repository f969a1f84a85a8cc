// brevane-cli config show PATH --level N [--json]
// PATH: a configuration folder, a configuration package (.zip) or an older XML file.
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/entry.h"
#include "autoconf/appliance_config.h"
#include "autoconf/config_package.h"
#include "autoconf/initial_config_reader.h"
#include "base/json.h"
#include "base/text.h"
#include "cli/cli.h"
#include "cli/commands.h"
#include "platform/host_file_system.h"
#include "platform/services.h"

namespace brevane {

namespace {

// Always prints one JSON object, even after a failed read, with ok false and whatever lists were
// filled. Every text goes through ToUtf8 because dump throws on invalid UTF-8.
void PrintJson(std::ostream& out, bool ok, const std::vector<ApplianceConfig>& appliances,
               const std::vector<std::string>& hotfixes) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const ApplianceConfig& a : appliances) {
    // uploadInfo is written as its integer value; the other fields keep their names from
    // ApplianceConfig.
    list.push_back({{"mac", ToUtf8(a.mac)},
                    {"type", typeKeyword(a.type)},
                    {"hostname", ToUtf8(a.hostname)},
                    {"ipv4", ToUtf8(a.ipv4)},
                    {"subnet", ToUtf8(a.subnet)},
                    {"defaultGw", ToUtf8(a.defaultGw)},
                    {"password", ToUtf8(a.password)},
                    {"passwordIsHash", a.passwordIsHash},
                    {"hasTak", a.hasTak},
                    {"tak", ToUtf8(a.tak)},
                    {"adminName", ToUtf8(a.adminName)},
                    {"hasAdminPassword", a.hasAdminPassword},
                    {"adminPassword", ToUtf8(a.adminPassword)},
                    {"configFile", ToUtf8(a.configFile)},
                    {"hasScript", a.hasScript},
                    {"scriptFile", ToUtf8(a.scriptFile)},
                    {"uploadInfo", static_cast<int>(a.uploadInfo)}});
  }
  nlohmann::ordered_json paths = nlohmann::ordered_json::array();
  for (const std::string& h : hotfixes) paths.push_back(ToUtf8(h));
  const nlohmann::ordered_json doc = {{"ok", ok}, {"appliances", std::move(list)}, {"hotfixes", std::move(paths)}};
  out << doc.dump() << '\n';
}

// Prints raw bytes without conversion, one appliance a line, leaving out empty fields; the address
// part reads "ipv4/subnet via gateway" whenever ipv4 is set.
void PrintLines(std::ostream& out, const std::vector<ApplianceConfig>& appliances,
                const std::vector<std::string>& hotfixes) {
  for (const ApplianceConfig& a : appliances) {
    out << a.mac << ": " << typeKeyword(a.type);
    if (!a.hostname.empty()) out << ", hostname " << a.hostname;
    if (!a.ipv4.empty()) out << ", " << a.ipv4 << "/" << a.subnet << " via " << a.defaultGw;
    if (a.hasScript) out << ", script " << a.scriptFile;
    if (!a.configFile.empty()) out << ", first-time file " << a.configFile;
    out << '\n';
  }
  for (const std::string& h : hotfixes) out << "hotfix: " << h << '\n';
}

// Picks the reader by what PATH is: a directory, a name of more than four characters ending in
// .zip, or else a legacy XML file, so a path of just ".zip" goes to the XML branch. Only the
// folder reader fills hotfixes. Returns 0 when the read succeeded, 1 otherwise.
int ShowConfig(CliContext& context, const std::string& path, int level, bool json) {
  std::vector<ApplianceConfig> appliances;
  std::vector<std::string> hotfixes;
  struct stat st {};
  bool ok = false;
  // When stat fails, as for a missing path, the name tests below decide instead of the folder
  // branch.
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    HostFileSystem folder(path);
    InitialConfigRead request;
    request.level = level;
    request.appliances = true;
    request.hotfixes = true;
    request.folder = path;
    ok = ReadInitialConfig(context.services.messages, folder, "initial.config", request, hotfixes, appliances);
  } else if (path.size() > 4 && path.ends_with(".zip")) {
    // Read as the configuration window imports it, catch-all record included.
    Configuration configuration;
    configuration.enabled = true;
    configuration.level = level;
    ok = ImportConfigurationPackage(context.services, configuration, nullptr, path);
    // Only appliances are taken from the package.
    if (ok) appliances = configuration.appliances;
    // Nothing will use the unpacked files.
    context.services.scratch.removeTree(kImportFolder);
    // Errors are written only for text output; with --json the ok field carries the failure.
    if (!ok && !json) context.err << "brevane-cli: " << path << " could not be imported\n";
  } else {
    const std::size_t slash = path.rfind('/');
    // Splits PATH: "a.xml" is read from ".", "/a.xml" from "/", and "d/a.xml" from "d" as file
    // "a.xml".
    HostFileSystem folder(slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash)));
    ok = ImportLegacyConfig(context.services.messages, folder,
                            slash == std::string::npos ? path : path.substr(slash + 1), level, appliances);
    if (!ok && !json) context.err << "brevane-cli: " << path << " could not be imported\n";
  }
  // JSON is printed whatever the outcome; text output prints nothing after a failure.
  if (json) {
    PrintJson(context.out, ok, appliances, hotfixes);
  } else if (ok) {
    PrintLines(context.out, appliances, hotfixes);
  }
  return ok ? 0 : 1;
}

}  // namespace

void AddConfigCommand(CLI::App& app, CliContext& context, int& exitCode) {
  CLI::App* config = app.add_subcommand("config", "Auto-configuration files");
  // "config" alone is a parse error, which RunCli reports with exit code 2.
  config->require_subcommand(1);
  CLI::App* show = config->add_subcommand(
      "show",
      "Read a configuration folder (holding initial.config), a configuration package (.zip) or an older XML "
      "configuration file");
  // The options live as long as the callback that reads them, which the app owns.
  struct Options {
    std::string path;
    int level = 2;
    bool json = false;
  };
  auto options = std::make_shared<Options>();
  show->add_option("PATH", options->path, "configuration folder, package or XML file")->required();
  // CLI::Range(1, 3) makes CLI11 refuse other levels during parsing, so ShowConfig only sees 1 to
  // 3.
  show->add_option("--level", options->level, "the ISO's auto-configuration level (1 to 3)")
      ->required()
      ->check(CLI::Range(1, 3));
  show->add_flag("--json", options->json, "print one JSON object");
  // context and exitCode are captured by reference and must outlive app.parse, which RunCli's
  // locals do.
  show->callback(
      [&context, &exitCode, options] { exitCode = ShowConfig(context, options->path, options->level, options->json); });
}

}  // namespace brevane
