/*
 * Checks the boot-menu side of image preparation: the two option providers and their label tables,
 * the choice among three embedded menu templates, the template text itself, and the rewrite that
 * sets the default entry. ExpectProvider is the shared check for one provider's table.
 * EmbeddedTemplate pulls a template's text out of the embedded resources, so later tests can
 * compare its lines with what the provider from MakeBootOptionsProvider offers. The default-entry
 * tests first use small literal menus and then the real kMenuPci template.
 */
#include "iso/boot_options.h"

#include <gtest/gtest.h>

#include <sstream>

#include "brevane_resources.h"
#include "platform/resources.h"

namespace brevane {
namespace {

// Expected labels in menu order. Entry 1 is the local-disk boot, so label i belongs to entry i +
// 2.
const std::vector<std::string> kKernel31Labels = {"Halvern appliance (any model)", "Ruvo Zavido with console",
                                                  "Ruvo Zavido with VGA"};
const std::vector<std::string> kKernel26Labels = {"Series A appliances",
                                                  "Series B appliances",
                                                  "Keel-1 appliances",
                                                  "Keel-1 compact appliance",
                                                  "Series D appliances",
                                                  "Series F chassis systems",
                                                  "Legacy appliance lines",
                                                  "Ruvo Zavido with ACPI support",
                                                  "Ruvo Zavido without ACPI support",
                                                  "Ruvo Zavido with ACPI support (VGA)",
                                                  "Ruvo Zavido without ACPI support (VGA)"};

// warningIndex is the one row whose option must carry kStuckRebootWarning; every other row must
// have an empty warning. An index outside the table expects no warning at all.
void ExpectProvider(const IsoBootOptionsProvider& provider, const std::vector<std::string>& labels, int warningIndex) {
  // ASSERT rather than EXPECT, so the loop below never indexes past labels when the counts differ.
  ASSERT_EQ(provider.GetOptionCount(), static_cast<int>(labels.size()));
  ASSERT_EQ(provider.GetOptionLabels().size(), labels.size());
  for (int i = 0; i < provider.GetOptionCount(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(provider.GetOptionLabels()[static_cast<std::size_t>(i)], labels[static_cast<std::size_t>(i)]);
    BootOption option = provider.GetBootOption(i);
    // Options count from 0 but entries count from 2, so option 0 maps to entry 2 and option 10
    // maps to entry 12.
    EXPECT_EQ(option.entry, i + 2);
    EXPECT_EQ(option.warning, i == warningIndex ? kStuckRebootWarning : "");
  }
  // Out-of-range indices on both ends, -1 and the count itself, must give a default-constructed
  // BootOption rather than a neighbouring row.
  EXPECT_EQ(provider.GetBootOption(-1), BootOption{});
  EXPECT_EQ(provider.GetBootOption(provider.GetOptionCount()), BootOption{});
}

TEST(BootOptionsProvider, TablesOfBothKernelLines) {
  EXPECT_EQ(std::string(kStuckRebootWarning),
            "The post-installation reboot is stuck while the Brevane USB is still plugged in and OS cannot be "
            "loaded.\nMake sure to remove the USB before rebooting the machine");
  // In the 3-row table the warning is on option 0 (entry 2); in the 11-row table it is on option 2
  // (entry 4).
  ExpectProvider(Kernel31IsoBootOptionsProvider(), kKernel31Labels, 0);
  ExpectProvider(Kernel26IsoBootOptionsProvider(), kKernel26Labels, 2);
}

// The first argument takes precedence. When it is true the second is ignored, and only when it is
// false does the second choose between the other two templates.
TEST(BootMenuTemplate, AnacondaWinsThenThePciFlag) {
  EXPECT_EQ(ChooseBootMenuTemplate(true, true), kMenuAnaconda2);
  EXPECT_EQ(ChooseBootMenuTemplate(true, false), kMenuAnaconda2);
  EXPECT_EQ(ChooseBootMenuTemplate(false, true), kMenuPci);
  EXPECT_EQ(ChooseBootMenuTemplate(false, false), kMenuNoPci);
  // The resource numbers are pinned because EmbeddedTemplate looks the text up by number together
  // with kBootMenuResourceType.
  EXPECT_EQ(kMenuNoPci.resource, 102);
  EXPECT_EQ(kMenuPci.resource, 104);
  EXPECT_EQ(kMenuAnaconda2.resource, 108);
}

// Besides fetching the bytes, it checks that any embedded entry with the template's number also
// carries the template's name, so a renumbered resource fails here. When nothing is found it
// records a failure and returns an empty string, so callers must test for emptiness before
// indexing.
std::string EmbeddedTemplate(const BootMenuTemplate& menu) {
  EmbeddedResources resources(embedded::brevane_resources());
  for (const EmbeddedResource& r : resources.entries()) {
    if (r.number == menu.resource) {
      EXPECT_STREQ(r.name, menu.name);
    }
  }
  std::optional<ResourceBytes> bytes = resources.find(menu.resource, kBootMenuResourceType);
  if (!bytes) {
    ADD_FAILURE() << "resource " << menu.resource << " is not embedded";
    return {};
  }
  return {reinterpret_cast<const char*>(bytes->data()), bytes->size()};
}

// getline drops each '\n' but keeps any '\r', and a trailing '\n' adds no empty last element:
// "a\nb\n" gives {"a", "b"}.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Each template's menu must offer exactly the options of the provider made for it,
// and each entry must boot the installer with the parameters of its hardware class.
TEST(BootMenuTemplate, EmbeddedMenusMatchTheProviders) {
  // Shared parameter prefixes. The case table appends per-entry extras such as " pci=noacpi" or
  // the gpt suffix.
  const std::string ttyS0 = "ramdisk_size=53792 console=ttyS0", tty0 = "ramdisk_size=53792 console=tty0";
  const std::string gpt = " inst.gpt sysfs.deprecated=0";
  // labels refers to the file-level tables, which outlive the cases array. parameters[i] ends the
  // append line of entry i + 2; the first kMenuNoPci entry expects a trailing blank after its
  // console setting.
  struct Case {
    BootMenuTemplate menu;
    const std::vector<std::string>& labels;
    std::vector<std::string> parameters;  // of entries 2, 3, ...
  } cases[] = {
      {kMenuNoPci, kKernel31Labels, {ttyS0 + " ", ttyS0, tty0}},
      {kMenuAnaconda2,
       kKernel31Labels,
       {"ramdisk_size=80000 console=ttyS0" + gpt, "ramdisk_size=80000 console=ttyS0" + gpt,
        "ramdisk_size=80000 console=tty0" + gpt}},
      {kMenuPci,
       kKernel26Labels,
       {ttyS0 + " pci=noacpi", ttyS0, ttyS0 + " pci=noacpi", ttyS0, ttyS0, ttyS0 + " pci=noacpi", ttyS0 + " pci=noacpi",
        ttyS0, ttyS0 + " pci=noacpi", tty0, tty0 + " pci=noacpi"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.menu.name);
    // The provider is chosen from the template, which ties each embedded menu to the label table
    // its provider shows.
    const std::shared_ptr<IsoBootOptionsProvider> provider = MakeBootOptionsProvider(c.menu);
    EXPECT_EQ(std::vector<std::string>(provider->GetOptionLabels().begin(), provider->GetOptionLabels().end()),
              c.labels);
    const std::string text = EmbeddedTemplate(c.menu);
    // Templates are stored with bare LF line ends; CR LF appears only after ApplyDefaultBootEntry.
    EXPECT_EQ(text.find('\r'), std::string::npos);
    // ASSERT before back(), which is undefined on an empty string.
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');

    // The fixed header shared by every template, in order; the label lines and boot entries are
    // appended after it.
    std::vector<std::string> expected = {"serial 0 9600",
                                         "default 1",
                                         "prompt 1",
                                         "timeout 900",
                                         "display ctrl_l",
                                         "say Available options:",
                                         "say ------------------",
                                         "say 1 - Boot from local disk"};
    for (std::size_t i = 0; i < c.labels.size(); ++i) {
      expected.push_back("say " + std::to_string(i + 2) + " - " + c.labels[i]);
    }
    // The "\t" element stands for a line holding only a tab, between the say block and the labels.
    expected.insert(expected.end(),
                    {"say Default is 1, press <tab> for a list of options.", "\t", "label 1", "  localboot -1"});
    for (std::size_t i = 0; i < c.parameters.size(); ++i) {
      expected.push_back("label " + std::to_string(i + 2));
      expected.push_back("  kernel k-dok");
      expected.push_back("  append quiet initrd=r-dok lang= devfs=nomount " + c.parameters[i]);
    }
    // Comparing whole line vectors catches extra, missing or reordered lines as well as wrong
    // text.
    EXPECT_EQ(Lines(text), expected);
  }
}

// Only lines naming the default have their first "1" replaced. "say 1", "label 1" and "localboot
// -1" stay as they are, and every line end becomes CR LF.
TEST(ApplyDefaultBootEntry, RewritesOnlyTheDefaultLines) {
  const std::string menu =
      "default 1\nsay 1 - Boot from local disk\nsay Default is 1, press <tab> for a list of options.\n\t\n"
      "label 1\n  localboot -1\nlabel 12\n";
  // A menu ending in a line feed ends with one more, empty, line.
  EXPECT_EQ(ApplyDefaultBootEntry(menu, 4),
            "default 4\r\nsay 1 - Boot from local disk\r\nsay Default is 4, press <tab> for a list of options.\r\n"
            "\t\r\nlabel 1\r\n  localboot -1\r\nlabel 12\r\n\r\n");
  // A two-digit entry replaces the whole "1" with "12", and "label 12" is left alone.
  EXPECT_EQ(ApplyDefaultBootEntry(menu, 12),
            "default 12\r\nsay 1 - Boot from local disk\r\nsay Default is 12, press <tab> for a list of options.\r\n"
            "\t\r\nlabel 1\r\n  localboot -1\r\nlabel 12\r\n\r\n");
  // Lines already ending in CR LF keep one CR; a last line without a line feed gets
  // its CR LF and no empty line after it.
  EXPECT_EQ(ApplyDefaultBootEntry("default 1\r\nprompt 1", 3), "default 3\r\nprompt 1\r\n");
  // The first "1" of the line is replaced, wherever it is.
  EXPECT_EQ(ApplyDefaultBootEntry("# 1st: default 1\n", 5), "# 5st: default 1\r\n\r\n");

  // On the real menu only the two default lines change.
  const std::string real = EmbeddedTemplate(kMenuPci);
  // Lines keeps each '\r', which is why each line is stripped below.
  std::vector<std::string> before = Lines(real), after = Lines(ApplyDefaultBootEntry(real, 12));
  // The rewrite adds exactly one line: the empty one after the final line feed.
  ASSERT_EQ(after.size(), before.size() + 1);
  EXPECT_EQ(after.back(), "\r");  // the empty line the rewrite adds
  after.pop_back();
  int changed = 0;
  for (std::size_t i = 0; i < before.size(); ++i) {
    // Each rewritten line must end in CR before its body is compared with the original.
    ASSERT_EQ(after[i].back(), '\r');
    after[i].pop_back();
    if (before[i] != after[i]) ++changed;
  }
  // Only the "default" line and the "Default is" say line may differ.
  EXPECT_EQ(changed, 2);
  EXPECT_EQ(after[1], "default 12");
}

}  // namespace
}  // namespace brevane
