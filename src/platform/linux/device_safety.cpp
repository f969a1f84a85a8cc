/*
 * Decides whether a whole disk may be written, using sysfs, the mount table and the swap list. A
 * disk's family is gathered from sysfs: the disk, its partitions and every holder stacked on them,
 * followed recursively, each kept by kernel name and by "major:minor" number. A mount belongs to a
 * family when its device number, or the kernel name its source resolves to, is in that family.
 * DeviceRefusal checks the disk's kind and then its use. UnmountOwnMounts unmounts only the disk's
 * own mounts and then runs the use check again.
 */
#include "platform/linux/device_safety.h"

#include <sys/mount.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <vector>

#include "platform/linux/sysfs.h"
#include "platform/system_error.h"

namespace brevane {

namespace fs = std::filesystem;

namespace {

// The disk, its partitions and every device stacked on any of them.
struct DeviceFamily {
  std::set<std::string> names;
  std::set<std::string> numbers;  // "major:minor"
};

// Follows a device's holders folder recursively, adding each holder by name and number. depth
// counts the stacked layers already walked.
void AddHolders(const SystemPaths& paths, const std::string& dir, DeviceFamily& family, int depth) {
  if (depth > 8) return;  // stacking is shallow; this only guards against loops
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(dir + "/holders", ec)) {
    const std::string holder = e.path().filename().string();
    // A holder already in the family is skipped, so a device stacked on two partitions is walked
    // only once.
    if (!family.names.insert(holder).second) continue;
    const std::string holderDir = DiskDir(paths, holder);
    if (auto number = ReadAttribute(holderDir + "/dev")) family.numbers.insert(*number);
    AddHolders(paths, holderDir, family, depth + 1);
  }
}

DeviceFamily FamilyOf(const SystemPaths& paths, const std::string& disk) {
  DeviceFamily family;
  const std::string diskDir = DiskDir(paths, disk);
  family.names.insert(disk);
  if (auto number = ReadAttribute(diskDir + "/dev")) family.numbers.insert(*number);
  AddHolders(paths, diskDir, family, 0);
  // Partitions are subfolders of the disk's folder, so their dev and holders are read there. Each
  // partition's holder walk starts again at depth 0.
  for (const std::string& part : DiskPartitions(paths, disk)) {
    family.names.insert(part);
    if (auto number = ReadAttribute(diskDir + "/" + part + "/dev")) family.numbers.insert(*number);
    AddHolders(paths, diskDir + "/" + part, family, 0);
  }
  return family;
}

// The kernel name of a /dev path ("/dev/mapper/x" resolves to "dm-0").
std::string KernelName(const SystemPaths& paths, const std::string& devicePath) {
  // Only a source under the configured /dev or the real /dev names a block device. Any other
  // source gives an empty name and can match only by device number.
  if (devicePath.rfind(paths.dev + "/", 0) != 0 && devicePath.rfind("/dev/", 0) != 0) return {};
  std::error_code ec;
  // Links such as /dev/mapper names resolve to the kernel node. When resolving fails, the last
  // component of the path itself is used.
  fs::path real = fs::canonical(devicePath, ec);
  return (ec ? fs::path(devicePath) : real).filename().string();
}

}  // namespace

namespace {

// The disk and its own partitions, without what is stacked on them.
DeviceFamily OwnDevices(const SystemPaths& paths, const std::string& disk) {
  DeviceFamily own;
  const std::string diskDir = DiskDir(paths, disk);
  own.names.insert(disk);
  if (auto number = ReadAttribute(diskDir + "/dev")) own.numbers.insert(*number);
  for (const std::string& part : DiskPartitions(paths, disk)) {
    own.names.insert(part);
    if (auto number = ReadAttribute(diskDir + "/" + part + "/dev")) own.numbers.insert(*number);
  }
  return own;
}

bool MountedFrom(const SystemPaths& paths, const DeviceFamily& family, const MountEntry& m) {
  // Either test is enough: the number matches whatever the source string says, and the name covers
  // a source that resolves to one of the family's nodes.
  return family.numbers.count(m.device) || family.names.count(KernelName(paths, m.source));
}

}  // namespace

std::vector<MountEntry> OwnMounts(const SystemPaths& paths, const std::string& disk) {
  const DeviceFamily own = OwnDevices(paths, disk);
  std::vector<MountEntry> found;
  for (const MountEntry& m : ReadMountInfo(paths.mountInfo)) {
    if (MountedFrom(paths, own, m)) found.push_back(m);
  }
  return found;
}

int UnmountOwnMounts(const SystemPaths& paths, const std::string& disk, const std::string& shownPath,
                     std::string& why) {
  for (const MountEntry& m : OwnMounts(paths, disk)) {
    // The running system is refused before anything is unmounted, so a disk that holds / is left
    // untouched.
    if (m.mountPoint == "/") {
      why = shownPath + " holds the running system (" + m.source + " is mounted on /).";
      return EBUSY;
    }
    // UMOUNT_NOFOLLOW does not follow a mount point that is a symlink. EINVAL, which umount2 gives
    // for a path that is not a mount point, is not treated as a failure.
    if (::umount2(m.mountPoint.c_str(), UMOUNT_NOFOLLOW) != 0 && errno != EINVAL) {
      const int error = errno;
      why = shownPath + " is in use: " + (m.source.empty() ? shownPath : m.source) + " on " + m.mountPoint +
            " could not be unmounted (" + SystemErrorText(error) + "). Close what uses it and try again.";
      return error;
    }
  }
  // Whatever is still mounted, stacked or swapped on it now refuses the write.
  why = DeviceInUse(paths, disk, shownPath);
  return why.empty() ? 0 : EBUSY;
}

std::string DeviceInUse(const SystemPaths& paths, const std::string& disk, const std::string& shownPath,
                        bool ownMountsAllowed) {
  // The whole family decides the refusal. own is used only to let the disk's own mounts through
  // when ownMountsAllowed is set.
  const DeviceFamily family = FamilyOf(paths, disk);
  const DeviceFamily own = OwnDevices(paths, disk);
  const std::vector<MountEntry> mounts = ReadMountInfo(paths.mountInfo);
  const MountEntry* found = nullptr;
  for (const MountEntry& m : mounts) {
    // A desktop mounts a stick's partitions as soon as it is plugged in; those are
    // unmounted once the operator has confirmed the erase. The running system never is.
    if (ownMountsAllowed && m.mountPoint != "/" && MountedFrom(paths, own, m)) continue;
    if (MountedFrom(paths, family, m)) {
      // The running system outranks any other mount in the explanation.
      if (!found || m.mountPoint == "/") found = &m;
    }
  }
  if (found) {
    const std::string what = found->source.empty() ? shownPath : found->source;
    if (found->mountPoint == "/") {
      return shownPath + " holds the running system (" + what + " is mounted on /).";
    }
    return shownPath + " is in use: " + what + " is mounted on " + found->mountPoint + ". Unmount it and try again.";
  }
  // Swap is matched by kernel name only, against the whole family, so swap on a stacked device
  // also refuses the disk.
  for (const std::string& swap : ReadSwapDevices(paths.swaps)) {
    if (family.names.count(KernelName(paths, swap))) {
      return shownPath + " is in use: " + swap + " is used as swap space.";
    }
  }
  return {};
}

std::string DeviceRefusal(const SystemPaths& paths, const std::string& disk, const std::string& shownPath,
                          bool ownMountsAllowed) {
  // A name without its own disk folder is refused before any other check.
  if (!fs::exists(DiskDir(paths, disk))) {
    return shownPath + " is not a whole disk. Choose the drive itself, not one of its partitions.";
  }
  // Kind is checked before use, so a fixed disk is refused even when nothing uses it. Being on USB
  // changes only the message.
  if (!DiskIsTargetKind(paths, disk)) {
    if (DiskIsOnUsb(paths, disk)) {
      return shownPath +
             " is not removable: it is a USB disk that reports itself as fixed, such as an external hard disk. "
             "Brevane writes only to removable drives.";
    }
    return shownPath +
           " is a fixed disk: it is neither removable nor connected through USB. Brevane writes only to "
           "removable drives.";
  }
  return DeviceInUse(paths, disk, shownPath, ownMountsAllowed);
}

}  // namespace brevane
