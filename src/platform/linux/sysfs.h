#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/system_paths.h"

namespace brevane {

// Reading the kernel's description of block devices under a (possibly fake) sysfs.

// The first line of a sysfs attribute without its line feed; nullopt when missing.
std::optional<std::string> ReadAttribute(const std::string& path);
std::optional<std::uint64_t> ReadNumberAttribute(const std::string& path);

// <sysfs>/block/<disk>
std::string DiskDir(const SystemPaths& paths, const std::string& disk);

// The partitions of a whole disk: the names of its subfolders that have a
// "partition" attribute, ordered by partition number.
std::vector<std::string> DiskPartitions(const SystemPaths& paths, const std::string& disk);

// True when the disk is attached through USB: a "usbN" bus lies on its device path.
bool DiskIsOnUsb(const SystemPaths& paths, const std::string& disk);
bool DiskIsRemovable(const SystemPaths& paths, const std::string& disk);
// The kind of disk Brevane lists and writes: one whose removable flag is set
// (sticks, card readers), or, with paths.allowFixedUsb, any disk on USB.
bool DiskIsTargetKind(const SystemPaths& paths, const std::string& disk);

// What the disk reports about itself (SCSI vendor/model texts as read, the USB
// device's serial number).
struct DiskDescription {
  std::string vendor;
  std::string model;
  std::string serial;
};
DiskDescription DescribeDisk(const SystemPaths& paths, const std::string& disk);

// One line of the mount table.
struct MountEntry {
  std::string device;  // "major:minor"
  std::string mountPoint;
  std::string source;
};
std::vector<MountEntry> ReadMountInfo(const std::string& path);

// The devices of the swap table (first column of /proc/swaps).
std::vector<std::string> ReadSwapDevices(const std::string& path);

}  // namespace brevane
