// A real block device: a loop device over an image file, described to Brevane as
// a removable USB stick by a fake sysfs tree. Needs root (losetup); skipped
// without it.
#include "loop_device.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "cli/write_target.h"
#include "fake_system.h"
#include "platform/file_system.h"
#include "platform/linux/device_safety.h"
#include "platform/linux/linux_block_device.h"
#include "platform/linux/linux_targets.h"
#include "platform/linux/ntfs_formatter.h"
#include "platform/unique_fd.h"
#include "target_fixtures.h"

namespace brevane {
namespace {

using test::DevNumber;
using test::kMiB;
using test::LoopDevice;
using test::Shell;

// Sectors the kernel has finished writing to the device since it appeared.
std::uint64_t WrittenSectors(const std::string& name) {
  std::istringstream stat(test::ReadTextFile("/sys/block/" + name + "/stat"));
  std::uint64_t field = 0;
  for (int i = 0; i < 7; ++i) stat >> field;  // the seventh is "write sectors"
  return field;
}

class LoopDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    image_ = dir_ / "backing.img";
    test::MakeImage(image_, kImageSize);
    loop_ = std::make_unique<LoopDevice>(image_);
    if (!loop_->attached()) GTEST_SKIP() << "no loop devices here (losetup needs root)";
    stick_ = {loop_->name(), DevNumber(loop_->name()), kImageSize / 512, true, true,
              "Generic ",    "Flash Disk      ",       "SER1",           {}};
    fake_.addDisk(stick_);
  }

  static constexpr std::uint64_t kImageSize = 64 * kMiB;
  test::TempDir dir_;
  test::FakeSystem fake_{dir_};
  std::string image_;
  std::unique_ptr<LoopDevice> loop_;
  test::FakeDisk stick_;
};

TEST_F(LoopDeviceTest, FormatsAndWritesARemovableUsbDisk) {
  LinuxTargetOpener opener(fake_.paths());
  LinuxFormatter formatter(opener, {dir_.path(), false, ""});
  test::FormatLog log;
  formatter.format(loop_->path(), "LOOPSTICK", log.callback());
  ASSERT_EQ(log.last(), "finished ok") << ::testing::PrintToString(log.lines);

  std::unique_ptr<Target> target;
  std::string why;
  ASSERT_EQ(opener.open(loop_->path(), target, why), 0) << why;
  EXPECT_FALSE(target->isImageFile());
  EXPECT_EQ(target->identity(), (DeviceIdentity{loop_->path(), kImageSize, "Generic ", "Flash Disk      ", "SER1"}));
  EXPECT_EQ(target->identityChange(), "");
  FileSystem* volume = nullptr;
  ASSERT_EQ(target->volume(volume), 0);
  ASSERT_EQ(volume->writeFile("hello.txt", std::string_view("written through the block device")), 0);
  // While the target is open nobody else gets the disk.
  std::unique_ptr<Target> second;
  EXPECT_EQ(opener.open(loop_->path(), second, why), EBUSY);
  EXPECT_NE(why.find("in use by another program"), std::string::npos) << why;
  EXPECT_EQ(target->finish(), 0);
  target.reset();
  // The end of the job finds the disk again and leaves it free afterwards.
  LinuxVolumeFinisher(opener).FinishVolume(loop_->path());
  ASSERT_EQ(opener.open(loop_->path(), second, why), 0) << why;
  second.reset();

  const std::string part = test::ExtractPartition(image_, dir_ / "part");
  Shell("ntfsfix -n '" + part + "'");
  EXPECT_EQ(Shell("ntfslabel '" + part + "'"), "LOOPSTICK\n");
  EXPECT_EQ(Shell("ntfscat '" + part + "' hello.txt"), "written through the block device");
}

TEST_F(LoopDeviceTest, WithoutTheFakeTreeItIsAFixedDiskAndRefused) {
  LinuxTargetOpener opener;  // the real /sys: a loop device is neither removable nor on USB
  std::unique_ptr<Target> target;
  std::string why;
  EXPECT_EQ(opener.open(loop_->path(), target, why), EMEDIUMTYPE);
  EXPECT_EQ(why, loop_->path() +
                     " is a fixed disk: it is neither removable nor connected through USB. Brevane writes only to "
                     "removable drives.");
  LinuxFormatter formatter(opener, {dir_.path(), false, ""});
  test::FormatLog log;
  formatter.format(loop_->path(), "X", log.callback());
  EXPECT_EQ(log.lines, (std::vector<std::string>{"output " + why, "finished failed"}));
  EXPECT_EQ(Shell("wipefs -n '" + image_ + "'"), "") << "nothing was written";
}

// The opener judges as the drive list does: a USB disk that reports itself fixed is
// refused unless the operator allowed such disks.
TEST_F(LoopDeviceTest, AFixedUsbDiskIsOpenedOnlyWhenAllowed) {
  test::FakeSystem::Write(fake_.root() + "/sys/block/" + loop_->name() + "/removable", "0\n");
  std::unique_ptr<Target> target;
  std::string why;
  LinuxTargetOpener strict(fake_.paths());
  EXPECT_EQ(strict.open(loop_->path(), target, why), EMEDIUMTYPE);
  EXPECT_EQ(why, loop_->path() +
                     " is not removable: it is a USB disk that reports itself as fixed, such as an external hard "
                     "disk. Brevane writes only to removable drives.");
  SystemPaths paths = fake_.paths();
  paths.allowFixedUsb = true;
  LinuxTargetOpener allowing(paths);
  EXPECT_EQ(allowing.open(loop_->path(), target, why), 0) << why;
}

TEST_F(LoopDeviceTest, ASwappedStickIsNotWrittenEvenAfterMkntfsRan) {
  std::ofstream(image_, std::ios::in | std::ios::out | std::ios::binary) << "PREVIOUS CONTENT";
  // mkntfs runs while the stick is swapped for another that takes the same name:
  // the identity check right before the first write must notice.
  const std::string serial = fake_.root() + "/sys/devices/pci0000:00/0000:00:14.0/usb2/2-1/serial";
  const std::string tool = dir_ / "mkntfs-and-swap";
  test::WriteTextFile(tool, "#!/bin/sh\necho SER2 > '" + serial + "'\nexec /usr/sbin/mkntfs \"$@\"\n");
  Shell("chmod +x '" + tool + "'");
  LinuxTargetOpener opener(fake_.paths());
  LinuxFormatter formatter(opener, {dir_.path(), false, tool});
  test::FormatLog log;
  formatter.format(loop_->path(), "X", log.callback());
  ASSERT_GE(log.lines.size(), 2u);
  EXPECT_EQ(log.lines[log.lines.size() - 2],
            "output " + loop_->path() +
                " is no longer the drive that was chosen: its serial number changed from \"SER1\" to \"SER2\".");
  EXPECT_EQ(log.last(), "finished failed");
  EXPECT_EQ(test::ReadTextFile(image_).substr(0, 16), "PREVIOUS CONTENT");
}

TEST_F(LoopDeviceTest, MountedDiskIsRefusedAndAPartitionIsNotADisk) {
  fake_.mount(DevNumber(loop_->name()), "/media/user/STICK", loop_->path());
  LinuxTargetOpener opener(fake_.paths());
  std::unique_ptr<Target> target;
  std::string why;
  EXPECT_NE(opener.open(loop_->path(), target, why), 0);
  EXPECT_EQ(why, loop_->path() + " is in use: " + loop_->path() +
                     " is mounted on /media/user/STICK. Unmount it and try again.");
  EXPECT_EQ(opener.open(dir_ / "missing", target, why), ENOENT);
  EXPECT_EQ(why, "Can't open " + dir_ / "missing" + ".\nNo such file or directory");
  EXPECT_EQ(opener.open("/dev/null", target, why), EINVAL);
  EXPECT_EQ(why, "/dev/null is neither a disk nor a disk image file.");
}

// The stick recorded when the write was chosen is the one held for the job: another
// stick that took its name meanwhile is refused before anything is written.
TEST_F(LoopDeviceTest, AStickSwappedBeforeTheHoldIsRefused) {
  HeldTarget held;
  std::string why;
  ASSERT_EQ(HoldWriteTarget(loop_->path(), false, 0, fake_.paths(), held, why), 0) << why;
  EXPECT_EQ(held.record.serial, "SER1");
  test::WriteTextFile(fake_.root() + "/sys/devices/pci0000:00/0000:00:14.0/usb2/2-1/serial", "SER2\n");
  EXPECT_EQ(TakeWriteTarget(held, why), 1);
  EXPECT_EQ(why, loop_->path() + " is no longer the device that was chosen; nothing was written");
  EXPECT_FALSE(held.target);

  test::WriteTextFile(fake_.root() + "/sys/devices/pci0000:00/0000:00:14.0/usb2/2-1/serial", "SER1\n");
  ASSERT_EQ(TakeWriteTarget(held, why), 0) << why;
  EXPECT_FALSE(UniqueFd(::open(loop_->path().c_str(), O_RDWR | O_EXCL | O_CLOEXEC)));  // held
}

// Once the job holds the stick, it stays held from stage to stage: no automounter
// and no other program can open it between them, and a stage lets go only of its
// volume.
TEST_F(LoopDeviceTest, AHeldTargetStaysExclusiveFromStageToStage) {
  LinuxTargetOpener opener(fake_.paths());
  std::unique_ptr<Target> target;
  std::string why;
  ASSERT_EQ(opener.open(loop_->path(), target, why), 0) << why;
  HeldTargetOpener held(std::move(target));
  LinuxFormatter formatter(held, {dir_.path(), false, ""});
  test::FormatLog log;
  formatter.format(loop_->path(), "HELD", log.callback());
  ASSERT_EQ(log.last(), "finished ok") << ::testing::PrintToString(log.lines);

  UniqueFd other(::open(loop_->path().c_str(), O_RDWR | O_EXCL | O_CLOEXEC));
  EXPECT_FALSE(other);
  EXPECT_EQ(errno, EBUSY);

  std::unique_ptr<Target> stage;
  ASSERT_EQ(held.open(loop_->path(), stage, why), 0) << why;
  FileSystem* files = nullptr;
  ASSERT_EQ(stage->volume(files), 0);
  EXPECT_EQ(files->writeFile("marker", std::string_view("held")), 0);
  stage.reset();  // the stage's end writes its volume back
  EXPECT_FALSE(UniqueFd(::open(loop_->path().c_str(), O_RDWR | O_EXCL | O_CLOEXEC)));

  EXPECT_EQ(held.open(dir_ / "another.img", stage, why), ENODEV);
  EXPECT_NE(why.find("is not the target this job holds"), std::string::npos) << why;
}

// A desktop mounts a stick's file system as soon as it is plugged in. The write is
// not refused for it: after the confirmation it is unmounted, unless something
// keeps it busy, which is named. (The stick here carries its file system without a
// partition table, as some do: the kernel of a test machine may not scan loop
// devices for partitions.)
TEST_F(LoopDeviceTest, OwnMountsAreUnmountedAndBusyOnesNamed) {
  const std::string mountPoint = dir_ / "media";
  std::filesystem::create_directories(mountPoint);
  if (test::RunCommand("mkfs.ext2 -q -F '" + loop_->path() + "' && mount '" + loop_->path() + "' '" + mountPoint +
                       "'") != 0) {
    GTEST_SKIP() << "cannot mount a file system here";
  }
  struct Unmount {
    std::string path;
    ~Unmount() { test::RunCommand("umount '" + path + "' 2>/dev/null"); }
  } unmount{mountPoint};
  SystemPaths paths = fake_.paths();
  paths.mountInfo = "/proc/self/mountinfo";
  const std::string name = loop_->name();

  DeviceIdentity identity;
  std::string why;
  EXPECT_NE(DeviceRefusal(paths, name, loop_->path()).find("is mounted on " + mountPoint), std::string::npos);
  ASSERT_EQ(InspectDisk(loop_->path(), paths, identity, why), 0) << why;
  EXPECT_EQ(identity, (DeviceIdentity{loop_->path(), kImageSize, "Generic ", "Flash Disk      ", "SER1"}));
  LinuxTargetOpener opener(paths);
  std::unique_ptr<Target> target;
  EXPECT_NE(opener.open(loop_->path(), target, why), 0);  // still mounted: never opened for writing

  {
    // An open file keeps it busy: the explanation names what could not be unmounted.
    UniqueFd busy(::open((mountPoint + "/busy").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_TRUE(busy);
    EXPECT_EQ(UnmountOwnMounts(paths, name, loop_->path(), why), EBUSY);
    EXPECT_NE(why.find(" on " + mountPoint + " could not be unmounted"), std::string::npos) << why;
  }
  EXPECT_EQ(UnmountOwnMounts(paths, name, loop_->path(), why), 0) << why;
  EXPECT_TRUE(OwnMounts(paths, name).empty());
  EXPECT_EQ(opener.open(loop_->path(), target, why), 0) << why;
}

// A slow stick must get its data while the copy runs: what the page cache holds
// back is what the final flush waits for without progress.
TEST_F(LoopDeviceTest, WrittenDataReachesTheStickWhileItIsWritten) {
  std::unique_ptr<LinuxBlockDevice> device;
  std::string why;
  ASSERT_EQ(LinuxBlockDevice::Open(loop_->path(), fake_.paths(), device, why), 0) << why;
  const std::uint64_t before = WrittenSectors(loop_->name());
  const std::vector<std::uint8_t> data(kMiB, 0xa5);
  constexpr std::uint64_t kWritten = 48 * kMiB;
  for (std::uint64_t at = 0; at < kWritten; at += kMiB) ASSERT_EQ(device->write(4 * kMiB + at, data), 0);
  const std::uint64_t reached = (WrittenSectors(loop_->name()) - before) * 512;
  EXPECT_GE(reached, kWritten - (2 * WriteBehind::kWindow + WriteBehind::kWindow / 2))
      << reached / kMiB << " MiB of " << kWritten / kMiB << " MiB reached the device before the flush";
  EXPECT_EQ(device->flush(), 0);
}

}  // namespace
}  // namespace brevane
