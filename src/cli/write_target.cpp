/*
 * Holds and then opens a write target in two stages. HoldWriteTarget takes the target's writer
 * lock without waiting. It then either creates the image file or inspects the drive without
 * opening it, filling a HeldTarget with its record and identity. TakeWriteTarget later unmounts
 * the drive's own partitions, opens it and refuses a device whose identity no longer matches the
 * held one. IsDriveName checks only the path, and RemoveCreatedImage deletes an image file only if
 * HoldWriteTarget made it.
 */
#include "cli/write_target.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "app/image_size.h"
#include "platform/linux/device_safety.h"
#include "platform/linux/image_file.h"
#include "platform/linux/linux_block_device.h"
#include "platform/linux/linux_targets.h"
#include "platform/system_error.h"

namespace brevane {

int HoldWriteTarget(const std::string& root, bool imageFile, std::uint64_t imageSize, const SystemPaths& paths,
                    HeldTarget& held, std::string& why) {
  // Reassigning releases any lock or target left from an earlier use of `held`.
  held = HeldTarget{};
  held.lock = std::make_unique<FileLock>(TargetLockPath(root));
  if (held.lock->path().empty()) {
    why = "there is no folder of this user's own for the lock of " + root + "; nothing was written";
    return 1;
  }
  // A zero wait means a lock held elsewhere refuses at once instead of blocking.
  if (!held.lock->acquire(std::chrono::milliseconds(0))) {
    why = root + " is being written by another brevane-cli; nothing was written";
    return 1;
  }
  held.paths = paths;
  DriveRecord& record = held.record;
  record.root = root;
  if (imageFile) {
    struct stat st {};
    // True only if nothing existed at the path before Create, so RemoveCreatedImage never deletes
    // a file that was already there.
    held.createdImage = stat(root.c_str(), &st) != 0 && errno == ENOENT;
    std::unique_ptr<ImageFile> image;
    if (int error = ImageFile::Create(root, imageSize, image)) {
      why = "cannot create the image file " + root + ": " + SystemErrorText(error);
      return 1;
    }
    record = NewImageTarget(root, image->size());
    held.identity = {root, record.diskSize, {}, {}, {}};
  } else if (struct stat st{}; ::stat(root.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    // A drive was asked for: a file is written only as an image file, by a writer
    // told so, and never because a path happens to name one.
    why = root + " is a file, not a drive; nothing was written";
    return 1;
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
  // Both branches set diskSize first, and the partition size is derived from it.
  record.partitionSize = PartitionSizeFor(record.diskSize);
  return 0;
}

int TakeWriteTarget(HeldTarget& held, std::string& why) {
  const std::string& root = held.record.root;
  const SystemPaths& paths = held.paths;
  struct stat st {};
  // For an image file this is false, so unmounting and the identity comparison are skipped.
  const bool device = ::stat(root.c_str(), &st) == 0 && S_ISBLK(st.st_mode);
  if (device && UnmountOwnMounts(paths, DiskNameOf(root), root, why) != 0) return 1;
  LinuxTargetOpener opener(paths);
  if (int error = opener.open(root, held.target, why)) {
    if (why.empty()) why = root + ": " + SystemErrorText(error);
    return 1;
  }
  const DeviceIdentity& now = held.target->identity();
  if (device && !SameDevice(held.identity, now)) {
    why = root + " is no longer the device that was chosen; nothing was written";
    // Releases the just-opened device so a refused target is not held.
    held.target.reset();
    return 1;
  }
  return 0;
}

bool IsDriveName(const std::string& path, bool imageFile, std::string& why) {
  if (imageFile) {
    why = path +
          ": a writer started through pkexec writes only removable drives; an image file is written by the "
          "window as its user. Nothing was written";
    return false;
  }
  // "/dev/sdb" gives "sdb"; "/dev/disk/by-id/x" leaves a '/' in the name and is refused.
  const std::string name = path.starts_with("/dev/") ? path.substr(5) : std::string();
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
    why = path + " is not a drive's own name (/dev/NAME); nothing was written";
    return false;
  }
  struct stat st {};
  // lstat does not follow a link, so a symlink fails the block-device test below.
  if (::lstat(path.c_str(), &st) != 0) {
    why = "Can't open " + path + ".\n" + SystemErrorText(errno);
    return false;
  }
  if (!S_ISBLK(st.st_mode)) {
    why = path + " is not a drive; nothing was written";
    return false;
  }
  char* real = ::realpath(path.c_str(), nullptr);
  // A failed realpath leaves `real` null and counts as not canonical.
  const bool canonical = real && path == real;
  std::free(real);
  if (!canonical) {
    why = path + " is not a drive's own name (/dev/NAME); nothing was written";
    return false;
  }
  return true;
}

void RemoveCreatedImage(HeldTarget& held) {
  // The unlink result is ignored; clearing the flag makes a second call do nothing.
  if (held.createdImage) unlink(held.record.root.c_str());
  held.createdImage = false;
}

}  // namespace brevane
