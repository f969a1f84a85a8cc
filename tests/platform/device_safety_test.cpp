#include "platform/linux/device_safety.h"

#include <gtest/gtest.h>

#include "fake_system.h"

namespace brevane {
namespace {

using test::FakeDisk;

TEST(DeviceSafety, RefusesFixedMountedAndSystemDisksWithTheReason) {
  test::TempDir dir;
  test::FakeSystem fake(dir);
  fake.addDisk({"sdb", "8:16", 30'000'000, true, true, "SanDisk ", "Cruzer Blade    ", "4C53", {{"sdb1", "8:17"}}});
  fake.addDisk({"sdc", "8:32", 60'000'000, false, true, "WD      ", "Elements        ", "W1", {}});
  fake.addDisk({"sdd", "8:48", 7'000'000, true, false, "Generic ", "SD Reader       ", "", {}});
  fake.addDisk({"sda", "8:0", 900'000'000, false, false, "ATA     ", "Samsung SSD     ", "", {{"sda1", "8:1"}}});
  const std::string sde = fake.addDisk({"sde",
                                        "8:64",
                                        30'000'000,
                                        true,
                                        true,
                                        "Kingston",
                                        "DataTraveler    ",
                                        "K1",
                                        {{"sde1", "8:65"}, {"sde2", "8:66"}}});
  fake.addDisk({"sdf", "8:80", 30'000'000, true, true, "Lexar   ", "JumpDrive       ", "L1", {{"sdf1", "8:81"}}});
  fake.addDisk({"sdg", "8:96", 30'000'000, true, true, "Live    ", "USB             ", "V1", {{"sdg1", "8:97"}}});
  fake.addHolder(sde + "/sde2", "dm-0", "253:0");
  fake.mount("8:1", "/boot/efi", "/dev/sda1");
  fake.mount("253:0", "/media/user/crypt", "/dev/mapper/luks-1");
  fake.mount("8:97", "/", "/dev/sdg1");
  fake.swap("/dev/sdf1");
  const SystemPaths paths = fake.paths();

  struct Case {
    const char* disk;
    std::string refusal;
  };
  const Case cases[] = {
      {"sdb", ""},  // removable and on USB
      {"sdc",       // a USB disk that does not call itself removable: an external hard disk
       "/dev/sdc is not removable: it is a USB disk that reports itself as fixed, such as an external hard disk. "
       "Brevane writes only to removable drives."},
      {"sdd", ""},  // removable, not on USB (a card reader slot)
      {"sda",
       "/dev/sda is a fixed disk: it is neither removable nor connected through USB. Brevane writes only to "
       "removable drives."},
      {"sde", "/dev/sde is in use: /dev/mapper/luks-1 is mounted on /media/user/crypt. Unmount it and try again."},
      {"sdf", "/dev/sdf is in use: /dev/sdf1 is used as swap space."},
      {"sdg", "/dev/sdg holds the running system (/dev/sdg1 is mounted on /)."},
      {"sdb1", "/dev/sdb1 is not a whole disk. Choose the drive itself, not one of its partitions."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DeviceRefusal(paths, c.disk, std::string("/dev/") + c.disk), c.refusal) << c.disk;
  }

  // The operator may allow fixed USB disks; a fixed disk off USB stays refused.
  SystemPaths allowing = paths;
  allowing.allowFixedUsb = true;
  EXPECT_EQ(DeviceRefusal(allowing, "sdc", "/dev/sdc"), "");
  EXPECT_EQ(DeviceRefusal(allowing, "sda", "/dev/sda"), cases[3].refusal);

  // A mount appearing later is seen on the next look.
  fake.mount("8:17", "/media/user/STICK", "/dev/sdb1");
  EXPECT_EQ(DeviceRefusal(paths, "sdb", "/dev/sdb"),
            "/dev/sdb is in use: /dev/sdb1 is mounted on /media/user/STICK. Unmount it and try again.");
}

TEST(DeviceSafety, MountPointsWithBlanksAreUnescaped) {
  test::TempDir dir;
  test::FakeSystem fake(dir);
  fake.addDisk({"sdb", "8:16", 1000, true, true, "V", "M", "S", {{"sdb1", "8:17"}}});
  fake.mount("8:17", "/media/user/MY\\040STICK", "/dev/sdb1");
  EXPECT_EQ(DeviceRefusal(fake.paths(), "sdb", "/dev/sdb"),
            "/dev/sdb is in use: /dev/sdb1 is mounted on /media/user/MY STICK. Unmount it and try again.");
}

}  // namespace
}  // namespace brevane
