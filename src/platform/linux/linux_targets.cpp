/*
 * Turns a target path into a Target: regular files open as image files, and anything else opens
 * through LinuxBlockDevice::Open. BlockTarget owns the device and opens the NTFS volume lazily on
 * the first volume() call, keeping it until closeVolume, finish or destruction. TargetView
 * forwards every call to a held target, and HeldTargetOpener hands out such views so that all
 * stages share one open device. LinuxVolumeFinisher reopens the target through its opener and
 * calls finish.
 */
#include "platform/linux/linux_targets.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/linux/image_file.h"
#include "platform/linux/linux_block_device.h"
#include "platform/linux/ntfs_volume.h"
#include "platform/system_error.h"

namespace brevane {

namespace {

class BlockTarget final : public Target {
 public:
  // disk does not own anything: it points into device, or is null for image files and for
  // MakeTarget.
  BlockTarget(std::unique_ptr<BlockDevice> device, LinuxBlockDevice* disk, DeviceIdentity identity)
      : device_(std::move(device)), disk_(disk), identity_(std::move(identity)) {}
  ~BlockTarget() override { closeVolume(); }

  BlockDevice& device() override { return *device_; }
  const DeviceIdentity& identity() const override { return identity_; }
  bool isImageFile() const override { return disk_ == nullptr; }
  std::uint64_t partitionSize() const override { return PartitionSizeFor(device_->size()); }

  std::string identityChange() override {
    if (disk_) return disk_->identityChange();
    // An image file has no disk identity to compare, so only its size is checked.
    return device_->size() == identity_.size ? std::string() : "its size changed";
  }

  int volume(FileSystem*& volume) override {
    if (!volume_) {
      if (int error = NtfsVolume::Open(*device_, partitionOffset(), partitionSize(), false, volume_)) return error;
    }
    volume = volume_.get();
    return 0;
  }

  int closeVolume() override {
    if (!volume_) return 0;
    // The volume is dropped even when closing it fails, so the next volume() call opens a fresh
    // one.
    int error = volume_->close();
    volume_.reset();
    return error;
  }

  int finish() override {
    int error = closeVolume();
    // The device is flushed even after a failed volume close; the first error found is the one
    // returned.
    if (int flushed = device_->flush(); !error) error = flushed;
    if (!disk_) return error;
    // The results of dropping the cache and rereading the partition table are ignored; only the
    // close and flush errors count.
    disk_->dropCaches();
    // After an eject the kernel drops the medium; where there is nothing to eject
    // (a card reader slot, a loop device), it learns the new partition table.
    if (disk_->eject() != 0) disk_->rereadPartitions();
    return error;
  }

 private:
  std::unique_ptr<BlockDevice> device_;
  LinuxBlockDevice* disk_;
  DeviceIdentity identity_;
  std::unique_ptr<NtfsVolume> volume_;
};

// A stage's handle on the held target.
class TargetView final : public Target {
 public:
  explicit TargetView(Target& held) : held_(held) {}
  // Releasing a view closes only the stage's volume; the device stays open because the opener owns
  // it.
  ~TargetView() override { held_.closeVolume(); }

  BlockDevice& device() override { return held_.device(); }
  const DeviceIdentity& identity() const override { return held_.identity(); }
  bool isImageFile() const override { return held_.isImageFile(); }
  std::uint64_t partitionSize() const override { return held_.partitionSize(); }
  std::string identityChange() override { return held_.identityChange(); }
  int volume(FileSystem*& volume) override { return held_.volume(volume); }
  int closeVolume() override { return held_.closeVolume(); }
  int finish() override { return held_.finish(); }

 private:
  Target& held_;
};

}  // namespace

int HeldTargetOpener::open(const std::string& root, std::unique_ptr<Target>& target, std::string& why) {
  // This is an exact string match, so a by-id link to the same disk is still refused.
  if (root != target_->identity().path) {
    why = root + " is not the target this job holds (" + target_->identity().path + ").";
    return ENODEV;
  }
  target = std::make_unique<TargetView>(*target_);
  return 0;
}

std::unique_ptr<Target> MakeTarget(std::unique_ptr<BlockDevice> device, DeviceIdentity identity) {
  return std::make_unique<BlockTarget>(std::move(device), nullptr, std::move(identity));
}

int LinuxTargetOpener::open(const std::string& root, std::unique_ptr<Target>& target, std::string& why) {
  struct stat st {};
  if (::stat(root.c_str(), &st) != 0) {
    int error = errno;
    why = "Can't open " + root + ".\n" + SystemErrorText(error);
    return error;
  }
  if (S_ISREG(st.st_mode)) {
    std::unique_ptr<ImageFile> image;
    if (int error = ImageFile::Open(root, true, image)) {
      why = "Can't open " + root + ".\n" + SystemErrorText(error);
      return error;
    }
    // An image file has no vendor, model or serial.
    DeviceIdentity identity{root, image->size(), {}, {}, {}};
    target = MakeTarget(std::move(image), std::move(identity));
    return 0;
  }
  std::unique_ptr<LinuxBlockDevice> disk;
  if (int error = LinuxBlockDevice::Open(root, paths_, disk, why)) return error;
  // The raw pointer is taken before the move and stays valid because the BlockTarget owns the same
  // object.
  LinuxBlockDevice* raw = disk.get();
  DeviceIdentity identity = disk->identity();
  target = std::make_unique<BlockTarget>(std::move(disk), raw, std::move(identity));
  return 0;
}

void LinuxVolumeFinisher::FinishVolume(const std::string& targetRoot) {
  std::unique_ptr<Target> target;
  std::string why;
  // An opener that refuses, and any error from finish, are both ignored.
  if (opener_.open(targetRoot, target, why) == 0) target->finish();
}

}  // namespace brevane
