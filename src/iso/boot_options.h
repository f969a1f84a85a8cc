#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace brevane {

struct IsoInspection;

// The default entry of the stick's boot menu, and what the operator must be told
// when choosing it.
struct BootOption {
  int entry = 1;        // the menu label booted without a keystroke; 1 boots the local disk
  std::string warning;  // empty when there is nothing to tell
  friend bool operator==(const BootOption&, const BootOption&) = default;
};

// The installable choices of one installer kernel line. Option i is menu entry i + 2:
// entry 1 is always the local-disk boot.
class IsoBootOptionsProvider {
 public:
  virtual ~IsoBootOptionsProvider() = default;
  virtual int GetOptionCount() const = 0;
  virtual std::span<const char* const> GetOptionLabels() const = 0;
  // An index outside the table gives the local-disk entry.
  virtual BootOption GetBootOption(int index) const = 0;
};

// The entries of the 3.1 kernel's menus: images with PCI_FLAG=no, and every image
// with the anaconda2 installer.
class Kernel31IsoBootOptionsProvider final : public IsoBootOptionsProvider {
 public:
  int GetOptionCount() const override;
  std::span<const char* const> GetOptionLabels() const override;
  BootOption GetBootOption(int index) const override;
};

// The entries of the 2.6 kernel's menu (images with the PCI flag and without the
// anaconda2 installer).
class Kernel26IsoBootOptionsProvider final : public IsoBootOptionsProvider {
 public:
  int GetOptionCount() const override;
  std::span<const char* const> GetOptionLabels() const override;
  BootOption GetBootOption(int index) const override;
};

// Shown for the appliances whose post-installation reboot hangs while the stick is in.
extern const char* const kStuckRebootWarning;

// One of the embedded syslinux.cfg templates (resource type "BIN").
struct BootMenuTemplate {
  int resource;
  const char* name;
  friend bool operator==(const BootMenuTemplate& a, const BootMenuTemplate& b) {
    return a.resource == b.resource && std::string_view(a.name) == b.name;
  }
};
inline constexpr BootMenuTemplate kMenuNoPci{102, "syslinux_cfg_nopci"};
inline constexpr BootMenuTemplate kMenuPci{104, "syslinux_cfg"};
inline constexpr BootMenuTemplate kMenuAnaconda2{108, "syslinux_cfg_anaconda2"};
inline constexpr const char* kBootMenuResourceType = "BIN";
inline constexpr const char* kBootMenuFileName = "syslinux.cfg";

// The template for an image's feature flags: the anaconda2 installer wins.
BootMenuTemplate ChooseBootMenuTemplate(bool anaconda2Flag, bool pciFlag);

// The provider whose options are the entries of this menu: the choices offered are
// those the stick's menu will have, with their own labels and warnings. The PCI
// menu lists the 2.6 kernel's eleven classes; the other two list the 3.1 kernel's
// three (the anaconda2 menu too, whatever the PCI flag says).
std::shared_ptr<IsoBootOptionsProvider> MakeBootOptionsProvider(const BootMenuTemplate& menu);

// The highest entry of the menu the stick will get that the warning window can
// make the default; 1 (only the local boot) for the diagnostics image, which has no
// menu.
int LastBootEntry(const IsoInspection& iso);

// The menu text with bootOption as its default entry: in each line containing
// "default 1" or "Default is 1" the line's first "1" becomes the entry number.
// Every line, the last one too, ends in CR LF afterwards, as the stick's menu is
// written; a menu ending in a line feed gets one more, empty, line ("\r\n").
std::string ApplyDefaultBootEntry(std::string_view menu, int bootOption);

}  // namespace brevane
