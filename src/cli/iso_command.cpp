// brevane-cli inspect ISO [--json]: what the main window would say about an ISO.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "app/app_state.h"
#include "cli/cli.h"
#include "cli/commands.h"
#include "cli/json.h"
#include "iso/boot_options.h"
#include "iso/release_detection.h"
#include "platform/services.h"

namespace brevane {

namespace {

struct InspectOptions {
  std::string isoPath;
  bool json = false;
};

const char* KindName(int kind) {
  switch (static_cast<ReleaseKind>(kind)) {
    case ReleaseKind::None: return "none";
    case ReleaseKind::Strelon: return "Strelon";
    case ReleaseKind::System: return "System";
    case ReleaseKind::Diag: return "Diag";
  }
  return "unknown";
}

const char* YesNo(bool value) {
  return value ? "yes" : "no";
}

int RunInspect(const InspectOptions& options, CliContext& context) {
  AppState& state = context.state;
  DetectRelease(state, context.services.scratch, options.isoPath);
  const IsoStatusRow& row = IsoStatusTable()[static_cast<std::size_t>(state.isoStatusRow)];
  // Facts of an earlier image are not this image's: only a found release is shown.
  const std::string release = state.isoStatus == static_cast<int>(IsoStatus::Detected) ? state.releaseName : "";
  const std::string message = IsoStatusMessage(row, release);
  const char* bootMenu = ChooseBootMenuTemplate(state.anaconda2Flag, state.pciFlag).name;
  std::ostream& out = context.out;

  if (options.json) {
    out << "{\"status\":" << state.isoStatus << ",\"usable\":" << JsonBool(row.usable)
        << ",\"title\":" << JsonString(row.title) << ",\"message\":" << JsonString(message)
        << ",\"kind\":" << state.isoKind << ",\"release\":" << JsonString(release)
        << ",\"autoConfig\":" << JsonBool(state.autoConfigFlag) << ",\"autoConfigVersion\":" << state.autoConfigVersion
        << ",\"pciFlag\":" << JsonBool(state.pciFlag) << ",\"anaconda2Flag\":" << JsonBool(state.anaconda2Flag)
        << ",\"bootMenu\":" << JsonString(bootMenu) << "}\n";
  } else {
    out << "Status: " << state.isoStatus << (row.usable ? " (usable)" : " (unusable)") << '\n';
    out << "Message: " << row.title << (*row.title ? " " : "") << message << '\n';
    out << "Kind: " << state.isoKind << " (" << KindName(state.isoKind) << ")\n";
    out << "Release: " << release << '\n';
    out << "Auto-configuration: " << YesNo(state.autoConfigFlag) << ", version " << state.autoConfigVersion << '\n';
    out << "PCI flag: " << YesNo(state.pciFlag) << '\n';
    out << "Anaconda2 flag: " << YesNo(state.anaconda2Flag) << '\n';
    out << "Boot menu: " << bootMenu << '\n';
  }
  return row.usable ? 0 : 2;
}

}  // namespace

void AddInspectCommand(CLI::App& app, CliContext& context, int& exitCode) {
  auto options = std::make_shared<InspectOptions>();
  CLI::App* command = app.add_subcommand("inspect", "Detect an ISO's release, feature flags and boot menu");
  command->add_option("ISO", options->isoPath, "the ISO image")->required();
  command->add_flag("--json", options->json, "print one JSON object");
  command->callback([options, &context, &exitCode] { exitCode = RunInspect(*options, context); });
}

}  // namespace brevane
