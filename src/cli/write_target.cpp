#include "cli/write_target.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "app/image_size.h"
#include "platform/linux/device_safety.h"
#include "platform/linux/image_file.h"
#include "platform/linux/linux_block_device.h"
#include "platform/linux/linux_targets.h"
#include "platform/system_error.h"

namespace brevane {

int HoldWriteTarget(const std::string& root, bool imageFile, std::uint64_t imageSize, const SystemPaths& paths,
                    HeldTarget& held, std::string& why) {
  held = HeldTarget{};
  held.lock = std::make_unique<FileLock>(TargetLockPath(root));
  if (!held.lock->acquire(std::chrono::milliseconds(0))) {
    why = root + " is being written by another brevane-cli; nothing was written";
    return 1;
  }
  held.paths = paths;
  DriveRecord& record = held.record;
  record.root = root;
  if (imageFile) {
    struct stat st {};
    held.createdImage = stat(root.c_str(), &st) != 0 && errno == ENOENT;
    std::unique_ptr<ImageFile> image;
    if (int error = ImageFile::Create(root, imageSize, image)) {
      why = "cannot create the image file " + root + ": " + SystemErrorText(error);
      return 1;
    }
    record = NewImageTarget(root, image->size());
    held.identity = {root, record.diskSize, {}, {}, {}};
  } else if (struct stat st{}; ::stat(root.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    // An existing image file, written as it is.
    record = NewImageTarget(root, static_cast<std::uint64_t>(st.st_size));
    held.identity = {root, record.diskSize, {}, {}, {}};
  } else {
    if (int error = InspectDisk(root, paths, held.identity, why)) {
      if (why.empty()) why = root + ": " + SystemErrorText(error);
      return 1;
    }
    record.diskSize = held.identity.size;
    record.vendor = held.identity.vendor;
    record.product = held.identity.model;
    record.serial = held.identity.serial;
  }
  record.partitionSize = PartitionSizeFor(record.diskSize);
  return 0;
}

int TakeWriteTarget(HeldTarget& held, std::string& why) {
  const std::string& root = held.record.root;
  const SystemPaths& paths = held.paths;
  struct stat st {};
  const bool device = ::stat(root.c_str(), &st) == 0 && S_ISBLK(st.st_mode);
  if (device && UnmountOwnMounts(paths, DiskNameOf(root), root, why) != 0) return 1;
  LinuxTargetOpener opener(paths);
  if (int error = opener.open(root, held.target, why)) {
    if (why.empty()) why = root + ": " + SystemErrorText(error);
    return 1;
  }
  const DeviceIdentity& now = held.target->identity();
  if (device && (now.size != held.identity.size || now.vendor != held.identity.vendor ||
                 now.model != held.identity.model || now.serial != held.identity.serial)) {
    why = root + " is no longer the device that was chosen; nothing was written";
    held.target.reset();
    return 1;
  }
  return 0;
}

void RemoveCreatedImage(HeldTarget& held) {
  if (held.createdImage) unlink(held.record.root.c_str());
  held.createdImage = false;
}

}  // namespace brevane
