#include "platform/drive_list.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <filesystem>
#include <sstream>

#include "app/app_state.h"
#include "cli/cli.h"
#include "fake_system.h"
#include "platform/host_file_system.h"
#include "platform/linux/sysfs_drive_list.h"
#include "platform/linux/udev_monitor.h"
#include "platform/resources.h"
#include "platform/services.h"
#include "support/cli_run.h"
#include "support/fake_clock.h"
#include "support/recording_messages.h"
#include "target_fixtures.h"

namespace brevane {
namespace {

using test::FakeDisk;
using test::kMiB;

TEST(DriveList, ListsRemovableDisksWithTheirDescriptions) {
  test::TempDir dir;
  test::FakeSystem fake(dir);
  fake.addDisk({"sdc", "8:32", 60'000'000, false, true, "WD      ", "Elements 25A2   ", "W1", {}});
  fake.addDisk({"sdb", "8:16", 31'250'000, true, true, "SanDisk ", "Cruzer Blade    ", "4C53", {{"sdb1", "8:17"}}});
  fake.addDisk({"sda", "8:0", 900'000'000, false, false, "ATA     ", "Samsung SSD     ", "", {}});
  fake.addDisk({"sdaa", "65:160", 2'000'000, true, false, "Generic-", "SD/MMC          ", "", {}});
  fake.addDisk({"sdd", "8:48", 0, true, true, "Generic-", "Empty Slot      ", "", {}});
  std::string cd = fake.addDisk({"sr0", "11:0", 1'000'000, true, true, "HL-DT-ST", "DVDRAM          ", "", {}});
  test::FakeSystem::Write(cd + "/device/type", "5\n");
  // The disk's contents, where libblkid reads the first partition's label.
  test::FormatImage(dir, fake.root() + "/dev/sdb", 16 * kMiB, "STRELON");

  SysfsDriveList list(fake.paths());
  test::RecordingMessages messages;
  std::vector<DriveRecord> drives(1);
  drives[0].root = "stale";
  // The USB disk sdc reports itself fixed (an external hard disk): not a target.
  EXPECT_EQ(list.EnumerateRemovableDrives(drives, messages), 2);
  EXPECT_TRUE(messages.shown.empty());
  const std::string dev = fake.root() + "/dev/";
  ASSERT_EQ(drives.size(), 2u);
  EXPECT_EQ(drives[0],
            (DriveRecord{dev + "sdb", "STRELON", 16'000'000'000, 16'000'000'000 - kMiB, "SanDisk ", "Cruzer Blade"}));
  EXPECT_EQ(drives[1].root, dev + "sdaa");  // a card reader: removable, not on USB
  EXPECT_EQ(drives[1].label, "");
  // The product loses its trailing blanks, the vendor keeps them.
  EXPECT_EQ(DriveComboText(drives[0]), dev + "sdb    (SanDisk  Cruzer Blade)");

  // Allowed, it is listed in its place; a fixed disk off USB never is.
  SystemPaths allowing = fake.paths();
  allowing.allowFixedUsb = true;
  EXPECT_EQ(SysfsDriveList(allowing).EnumerateRemovableDrives(drives, messages), 3);
  ASSERT_EQ(drives.size(), 3u);
  EXPECT_EQ(drives[1].root, dev + "sdc");
  EXPECT_EQ(drives[1].product, "Elements 25A2");
  EXPECT_EQ(drives[2].root, dev + "sdaa");  // after sdc, as the kernel counts
}

TEST(DriveList, SizeErrorsAndTheRecordLimit) {
  test::TempDir dir;
  test::FakeSystem fake(dir);
  const std::string broken = fake.addDisk({"sdb", "8:16", 1000, true, true, "V", "M", "S", {}});
  std::filesystem::remove(broken + "/size");
  SysfsDriveList list(fake.paths());
  test::RecordingMessages messages;
  std::vector<DriveRecord> drives;
  EXPECT_EQ(list.EnumerateRemovableDrives(drives, messages), 1);
  EXPECT_EQ(drives[0].diskSize, 0u);
  EXPECT_EQ(drives[0].partitionSize, 0u);
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(
      messages.shown[0],
      ErrorBox("Failed to get partition size on " + fake.root() + "/dev/sdb.\nNo such file or directory", {}, true));

  for (int i = 0; i < 300; ++i) fake.addBareDisk("sdx" + std::to_string(1000 + i), 1000);
  EXPECT_EQ(list.EnumerateRemovableDrives(drives, messages), 255);
  EXPECT_EQ(drives.size(), kMaxDrives);

  SysfsDriveList nowhere({dir / "absent", dir / "absent", "", ""});
  test::RecordingMessages failed;
  EXPECT_EQ(nowhere.EnumerateRemovableDrives(drives, failed), 0);
  EXPECT_TRUE(drives.empty());
  ASSERT_EQ(failed.shown.size(), 1u);
  EXPECT_EQ(failed.shown[0], ErrorBox("Can't load USB drive list\nError code 2\n", "Brevane", true));
}

TEST(DriveList, ImageFileGetsARecordOfItsOwn) {
  test::TempDir dir;
  const std::string image = dir / "stick.img";
  test::FormatImage(dir, image, 32 * kMiB, "DIAGLIVE");
  DriveRecord record;
  ASSERT_EQ(ImageFileRecord(image, record), 0);
  EXPECT_EQ(record, (DriveRecord{image, "DIAGLIVE", 32 * kMiB, 31 * kMiB, "Disk", "image file"}));
  EXPECT_EQ(DriveComboText(record), image + "    (Disk image file)");
  EXPECT_EQ(ImageFileRecord(dir / "none.img", record), ENOENT);
  EXPECT_EQ(ImageFileRecord(dir.path(), record), EINVAL);
}

test::CliOutcome RunDrives(const std::vector<std::string>& args) {
  return test::RunCliInProcess(args);
}

TEST(DrivesCommand, TextAndJsonFromAFakeTree) {
#ifndef BREVANE_TEST_SWITCHES
  GTEST_SKIP() << "the fake tree is named by a switch that only test builds have";
#endif
  test::TempDir dir;
  test::FakeSystem fake(dir);
  fake.addDisk({"sdb", "8:16", 31'250'000, true, true, "SanDisk ", "Cruzer \"Blade\"  ", "4C53", {}});
  const std::string sys = fake.root() + "/sys", dev = fake.root() + "/dev";

  test::CliOutcome json = RunDrives({"drives", "--json", "--sysfs-root", sys, "--dev-root", dev});
  EXPECT_EQ(json.code, 0);
  EXPECT_EQ(json.out, "[{\"root\":\"" + dev + "/sdb\",\"label\":\"\",\"diskSize\":16000000000," +
                          "\"partitionSize\":15998951424,\"vendor\":\"SanDisk \",\"product\":" +
                          "\"Cruzer \\\"Blade\\\"\",\"serial\":\"4C53\",\"text\":\"" + dev +
                          "/sdb    (SanDisk  Cruzer \\\"Blade\\\")\"}]\n");
  test::CliOutcome text = RunDrives({"drives", "--sysfs-root", sys, "--dev-root", dev});
  EXPECT_EQ(text.code, 0);
  EXPECT_EQ(text.out, dev + "/sdb    (SanDisk  Cruzer \"Blade\")\n    disk 16.00 GB, partition 15.99 GB\n");

  test::CliOutcome none = RunDrives({"drives", "--json", "--sysfs-root", dir / "nothing-here"});
  EXPECT_EQ(none.out, "[]\n");

  // An external USB hard disk is listed only on request.
  fake.addDisk({"sdd", "8:48", 2'000'000'000, false, true, "WD      ", "Elements 25A2   ", "W1", {}});
  text = RunDrives({"drives", "--sysfs-root", sys, "--dev-root", dev});
  EXPECT_EQ(text.out.find("/sdd"), std::string::npos) << text.out;
  text = RunDrives({"drives", "--allow-fixed-usb", "--sysfs-root", sys, "--dev-root", dev});
  EXPECT_NE(text.out.find(dev + "/sdd    (WD       Elements 25A2)\n"), std::string::npos) << text.out;

  // What a device reports is 8-bit: the JSON carries it as UTF-8.
  fake.addDisk({"sdc", "8:32", 1000, true, true, "Caf\xE9", "Card\x01", "", {}});
  json = RunDrives({"drives", "--json", "--sysfs-root", sys, "--dev-root", dev});
  EXPECT_NE(json.out.find("\"vendor\":\"Caf\xC3\xA9\",\"product\":\"Card\\u0001\""), std::string::npos) << json.out;
}

// Arrivals reach the monitor; the kernel announces a loop device's new medium.
TEST(UdevMonitor, HearsADiskChange) {
  std::unique_ptr<UdevMonitor> monitor;
  ASSERT_EQ(UdevMonitor::Open(monitor, "kernel"), 0);
  EXPECT_GE(monitor->descriptor(), 0);
  EXPECT_TRUE(monitor->poll().empty());
  test::TempDir dir;
  test::MakeImage(dir / "disk.img", 8 * kMiB);
  std::string loop;
  if (test::RunCommand("losetup --find --show '" + dir / "disk.img" + "'", &loop) != 0)
    GTEST_SKIP() << "no loop devices";
  while (!loop.empty() && loop.back() == '\n') loop.pop_back();
  pollfd p{monitor->descriptor(), POLLIN, 0};
  const bool heard = ::poll(&p, 1, 2000) > 0;
  std::vector<DriveEvent> events = monitor->poll();
  test::RunCommand("losetup -d '" + loop + "'");
  if (!heard) GTEST_SKIP() << "kernel events do not reach this container";
  bool found = false;
  for (const DriveEvent& e : events) found |= e.devnode == loop;
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace brevane
