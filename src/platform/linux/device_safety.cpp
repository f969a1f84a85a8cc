#include "platform/linux/device_safety.h"

#include <filesystem>
#include <set>
#include <vector>

#include "platform/linux/sysfs.h"

namespace brevane {

namespace fs = std::filesystem;

namespace {

// The disk, its partitions and every device stacked on any of them.
struct DeviceFamily {
  std::set<std::string> names;
  std::set<std::string> numbers;  // "major:minor"
};

void AddHolders(const SystemPaths& paths, const std::string& dir, DeviceFamily& family, int depth) {
  if (depth > 8) return;  // stacking is shallow; this only guards against loops
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(dir + "/holders", ec)) {
    const std::string holder = e.path().filename().string();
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
  for (const std::string& part : DiskPartitions(paths, disk)) {
    family.names.insert(part);
    if (auto number = ReadAttribute(diskDir + "/" + part + "/dev")) family.numbers.insert(*number);
    AddHolders(paths, diskDir + "/" + part, family, 0);
  }
  return family;
}

// The kernel name of a /dev path ("/dev/mapper/x" resolves to "dm-0").
std::string KernelName(const SystemPaths& paths, const std::string& devicePath) {
  if (devicePath.rfind(paths.dev + "/", 0) != 0 && devicePath.rfind("/dev/", 0) != 0) return {};
  std::error_code ec;
  fs::path real = fs::canonical(devicePath, ec);
  return (ec ? fs::path(devicePath) : real).filename().string();
}

}  // namespace

std::string DeviceInUse(const SystemPaths& paths, const std::string& disk, const std::string& shownPath) {
  const DeviceFamily family = FamilyOf(paths, disk);
  const std::vector<MountEntry> mounts = ReadMountInfo(paths.mountInfo);
  const MountEntry* found = nullptr;
  for (const MountEntry& m : mounts) {
    if (family.numbers.count(m.device) || family.names.count(KernelName(paths, m.source))) {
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
  for (const std::string& swap : ReadSwapDevices(paths.swaps)) {
    if (family.names.count(KernelName(paths, swap))) {
      return shownPath + " is in use: " + swap + " is used as swap space.";
    }
  }
  return {};
}

std::string DeviceRefusal(const SystemPaths& paths, const std::string& disk, const std::string& shownPath) {
  if (!fs::exists(DiskDir(paths, disk))) {
    return shownPath + " is not a whole disk. Choose the drive itself, not one of its partitions.";
  }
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
  return DeviceInUse(paths, disk, shownPath);
}

}  // namespace brevane
