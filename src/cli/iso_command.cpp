// brevane-cli inspect ISO [--json]: what the main window would say about an ISO.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "app/app_state.h"
#include "base/json.h"
#include "base/text.h"
#include "cli/cli.h"
#include "cli/commands.h"
#include "iso/boot_options.h"
#include "iso/release_detection.h"
#include "platform/services.h"

namespace brevane {

namespace {

struct InspectOptions {
  std::string isoPath;
  bool json = false;
};

// Any value outside the four named kinds reaches "unknown" after the switch.
const char* KindName(ReleaseKind kind) {
  switch (kind) {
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
  // DetectRelease returns its findings as an IsoInspection value; nothing here reads or writes
  // AppState.
  const IsoInspection iso = DetectRelease(context.services.scratch, options.isoPath);
  // statusRow() indexes the status table; the row decides the title, usability and the exit code.
  const IsoStatusRow& row = IsoStatusTable()[static_cast<std::size_t>(iso.statusRow())];
  // Facts of an earlier image are not this image's: only a found release is shown.
  const std::string release = iso.status == IsoStatus::Detected ? iso.releaseName : "";
  const std::string message = IsoStatusMessage(row, release);
  const IsoFeatureFlags& flags = iso.flags;
  // Status and kind are printed as their underlying integers in both outputs, with the kind's name
  // added in text.
  const int status = static_cast<int>(iso.status);
  const int kind = static_cast<int>(iso.kind);
  // Only the template's name is shown; it depends on the anaconda2 and PCI flags alone.
  const char* bootMenu = ChooseBootMenuTemplate(flags.anaconda2, flags.pci).name;
  std::ostream& out = context.out;

  if (options.json) {
    // ordered_json keeps the keys in this order. Texts that may come from the image go through
    // ToUtf8 because dump throws on invalid UTF-8; bootMenu is passed as is.
    const nlohmann::ordered_json doc = {{"status", status},
                                        {"usable", row.usable},
                                        {"title", ToUtf8(row.title)},
                                        {"message", ToUtf8(message)},
                                        {"kind", kind},
                                        {"release", ToUtf8(release)},
                                        {"autoConfig", flags.autoConfig},
                                        {"autoConfigVersion", flags.autoConfigVersion},
                                        {"pciFlag", flags.pci},
                                        {"anaconda2Flag", flags.anaconda2},
                                        {"bootMenu", bootMenu}};
    out << doc.dump() << '\n';
  } else {
    out << "Status: " << status << (row.usable ? " (usable)" : " (unusable)") << '\n';
    // A space separates title and message only when the title is not empty.
    out << "Message: " << row.title << (*row.title ? " " : "") << message << '\n';
    out << "Kind: " << kind << " (" << KindName(iso.kind) << ")\n";
    out << "Release: " << release << '\n';
    out << "Auto-configuration: " << YesNo(flags.autoConfig) << ", version " << flags.autoConfigVersion << '\n';
    out << "PCI flag: " << YesNo(flags.pci) << '\n';
    out << "Anaconda2 flag: " << YesNo(flags.anaconda2) << '\n';
    out << "Boot menu: " << bootMenu << '\n';
  }
  // Exit code 2 marks an unusable image, as cli.h documents for unusable input; 0 otherwise.
  return row.usable ? 0 : 2;
}

}  // namespace

void AddInspectCommand(CLI::App& app, CliContext& context, int& exitCode) {
  auto options = std::make_shared<InspectOptions>();
  CLI::App* command = app.add_subcommand("inspect", "Detect an ISO's release, feature flags and boot menu");
  command->add_option("ISO", options->isoPath, "the ISO image")->required();
  command->add_flag("--json", options->json, "print one JSON object");
  // The callback holds the shared options by value; context and exitCode must outlive app.parse.
  command->callback([options, &context, &exitCode] { exitCode = RunInspect(*options, context); });
}

}  // namespace brevane
