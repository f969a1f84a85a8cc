// brevane-cli drives [--json]: the drives a write may go to.
#include <string>
#include <vector>

#include "app/app_state.h"
#include "base/format_size.h"
#include "base/json.h"
#include "base/text.h"
#include "cli/cli.h"
#include "cli/commands.h"
#include "platform/drive_list.h"
#include "platform/linux/sysfs_drive_list.h"
#include "platform/services.h"

namespace brevane {

namespace {

// One JSON array on a single line. Texts go through ToUtf8 because dump throws on invalid UTF-8;
// sizes stay numbers, and "text" repeats the display line of the text output.
void PrintJson(std::ostream& out, const std::vector<DriveRecord>& drives) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const DriveRecord& d : drives) {
    list.push_back({{"root", ToUtf8(d.root)},
                    {"label", ToUtf8(d.label)},
                    {"diskSize", d.diskSize},
                    {"partitionSize", d.partitionSize},
                    {"vendor", ToUtf8(d.vendor)},
                    {"product", ToUtf8(d.product)},
                    {"serial", ToUtf8(d.serial)},
                    {"text", ToUtf8(DriveComboText(d))}});
  }
  out << list.dump() << '\n';
}

// An empty list prints a notice rather than nothing; otherwise each drive takes two lines, its
// display text and then its sizes and label.
void PrintText(std::ostream& out, const std::vector<DriveRecord>& drives) {
  if (drives.empty()) {
    out << "No removable drives found.\n";
    return;
  }
  for (const DriveRecord& d : drives) {
    out << DriveComboText(d) << "\n    disk " << FormatSize(d.diskSize) << ", partition "
        << FormatSize(d.partitionSize);
    if (!d.label.empty()) out << ", label \"" << d.label << "\"";
    out << "\n";
  }
}

}  // namespace

void AddDrivesCommand(CLI::App& app, CliContext& context, int& exitCode) {
  struct Options {
    bool json = false;
    // Tells SysfsDriveList where to look and, through allowFixedUsb, whether USB disks reporting
    // themselves fixed are listed too.
    SystemPaths paths;
  };
  auto options = std::make_shared<Options>();
  CLI::App* command = app.add_subcommand("drives", "List the removable drives a write may go to");
  command->add_flag("--json", options->json, "Print a JSON array of the drive records");
  command->add_flag("--allow-fixed-usb", options->paths.allowFixedUsb,
                    "Also list USB disks that report themselves fixed (external hard disks)");
#ifdef BREVANE_TEST_SWITCHES
  // Where the kernel's description of the disks is read; tests use fake trees.
  command->add_option("--sysfs-root", options->paths.sysfs)->group("");
  command->add_option("--dev-root", options->paths.dev)->group("");
#endif
  command->callback([&context, &exitCode, options] {
    SysfsDriveList list(options->paths);
    // The records are stored in the shared state's drive list, and both printers read them from
    // there.
    list.EnumerateRemovableDrives(context.state.drives, context.services.messages);
    if (options->json) {
      PrintJson(context.out, context.state.drives);
    } else {
      PrintText(context.out, context.state.drives);
    }
    // The exit code is 0 however many drives were found, none included.
    exitCode = 0;
  });
}

}  // namespace brevane
