/*
 * Maps an image's feature flags to one of the boot menu templates and its table of installable
 * entries, then writes the chosen entry into the menu text. ChooseBootMenuTemplate picks the
 * template, MakeBootOptionsProvider the matching label table, and GetBootOption turns a chosen
 * table index into a menu entry and its warning. ApplyDefaultBootEntry writes that entry into the
 * template. LastBootEntry gives the highest entry the same provider can yield.
 */
#include "iso/boot_options.h"

#include <iterator>

#include "iso/release_detection.h"

namespace brevane {

const char* const kStuckRebootWarning =
    "The post-installation reboot is stuck while the Brevane USB is still plugged in and OS cannot be loaded.\n"
    "Make sure to remove the USB before rebooting the machine";

namespace {

constexpr const char* kKernel31Labels[] = {
    "Halvern appliance (any model)",
    "Ruvo Zavido with console",
    "Ruvo Zavido with VGA",
};
constexpr int kKernel31WarningIndex = 0;

constexpr const char* kKernel26Labels[] = {
    "Series A appliances",
    "Series B appliances",
    "Keel-1 appliances",
    "Keel-1 compact appliance",
    "Series D appliances",
    "Series F chassis systems",
    "Legacy appliance lines",
    "Ruvo Zavido with ACPI support",
    "Ruvo Zavido without ACPI support",
    "Ruvo Zavido with ACPI support (VGA)",
    "Ruvo Zavido without ACPI support (VGA)",
};
constexpr int kKernel26WarningIndex = 2;

// Index i becomes entry i + 2, with the warning only at warningIndex. For example, index 0 of the
// 3.1 table gives {2, warning}, and index 3 there is out of range and gives the default {1, ""}.
BootOption OptionOf(int index, int count, int warningIndex) {
  if (index < 0 || index >= count) return {};
  return {index + 2, index == warningIndex ? kStuckRebootWarning : ""};
}

}  // namespace

int Kernel31IsoBootOptionsProvider::GetOptionCount() const {
  return static_cast<int>(std::size(kKernel31Labels));
}
std::span<const char* const> Kernel31IsoBootOptionsProvider::GetOptionLabels() const {
  return kKernel31Labels;
}
BootOption Kernel31IsoBootOptionsProvider::GetBootOption(int index) const {
  return OptionOf(index, GetOptionCount(), kKernel31WarningIndex);
}

int Kernel26IsoBootOptionsProvider::GetOptionCount() const {
  return static_cast<int>(std::size(kKernel26Labels));
}
std::span<const char* const> Kernel26IsoBootOptionsProvider::GetOptionLabels() const {
  return kKernel26Labels;
}
BootOption Kernel26IsoBootOptionsProvider::GetBootOption(int index) const {
  return OptionOf(index, GetOptionCount(), kKernel26WarningIndex);
}

BootMenuTemplate ChooseBootMenuTemplate(bool anaconda2Flag, bool pciFlag) {
  if (anaconda2Flag) return kMenuAnaconda2;
  return pciFlag ? kMenuPci : kMenuNoPci;
}

std::shared_ptr<IsoBootOptionsProvider> MakeBootOptionsProvider(const BootMenuTemplate& menu) {
  // Only the PCI template gets the 2.6 table; the no-PCI and anaconda2 templates both get the 3.1
  // table. The comparison matches both resource and name.
  if (menu == kMenuPci) return std::make_shared<Kernel26IsoBootOptionsProvider>();
  return std::make_shared<Kernel31IsoBootOptionsProvider>();
}

std::string ApplyDefaultBootEntry(std::string_view menu, int bootOption) {
  const std::string entry = std::to_string(bootOption);
  std::string out;
  out.reserve(menu.size() + menu.size() / 16 + 2);
  // Read as the menu has always been rewritten, line by line up to each line feed
  // until the input ends: every piece between line feeds is a line, so a menu that
  // ends in a line feed (as the templates do) ends with one more, empty, line.
  std::size_t pos = 0;
  for (;;) {
    std::size_t end = menu.find('\n', pos);
    const bool lineFeed = end != std::string_view::npos;
    if (!lineFeed) end = menu.size();
    std::string line(menu.substr(pos, end - pos));
    // A CR is stripped only from pieces that ended in a line feed, so a final unterminated piece
    // keeps its CR before the added CR LF.
    if (lineFeed && !line.empty() && line.back() == '\r') line.pop_back();
    if (line.find("default 1") != std::string::npos || line.find("Default is 1") != std::string::npos) {
      // The line's first '1' is replaced whole: with entry 12, "default 1" becomes "default 12".
      line.replace(line.find('1'), 1, entry);
    }
    out += line;
    out += "\r\n";
    if (!lineFeed) break;
    pos = end + 1;
  }
  return out;
}

int LastBootEntry(const IsoInspection& iso) {
  if (iso.diagnostics()) return 1;
  // The last index, count - 1, maps to entry count + 1. For example, the 2.6 table's 11 options
  // give 12.
  return MakeBootOptionsProvider(ChooseBootMenuTemplate(iso.flags.anaconda2, iso.flags.pci))->GetOptionCount() + 1;
}

}  // namespace brevane
