#include "cli/write_target.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "platform/linux/image_file.h"
#include "platform/linux/linux_targets.h"
#include "platform/system_error.h"

namespace brevane {

int HoldWriteTarget(const std::string& root, bool imageFile, std::uint64_t imageSize, bool allowFixedUsb,
                    HeldTarget& held, std::string& why) {
  held = HeldTarget{};
  held.lock = std::make_unique<FileLock>(TargetLockPath(root));
  if (!held.lock->acquire(std::chrono::milliseconds(0))) {
    why = root + " is being written by another brevane-cli; nothing was written";
    return 1;
  }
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
    record.diskSize = image->size();
    record.vendor = "Disk";
    record.product = "image file";
    held.identity = {root, record.diskSize, {}, {}, {}};
  } else {
    SystemPaths paths;
    paths.allowFixedUsb = allowFixedUsb;
    LinuxTargetOpener opener(paths);
    std::unique_ptr<Target> target;
    if (int error = opener.open(root, target, why)) {
      if (why.empty()) why = root + ": " + SystemErrorText(error);
      return 1;
    }
    held.identity = target->identity();
    record.diskSize = target->device().size();
    record.vendor = held.identity.vendor;
    record.product = held.identity.model;
  }
  record.partitionSize = PartitionSizeFor(record.diskSize);
  return 0;
}

void RemoveCreatedImage(HeldTarget& held) {
  if (held.createdImage) unlink(held.record.root.c_str());
  held.createdImage = false;
}

}  // namespace brevane
