#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/block_device.h"

namespace brevane {

class FileSystem;

// What tells one stick from another: recorded when a target is opened and checked
// again right before the first destructive write, so that a stick swapped for
// another under the same device name is never overwritten. An image file has only
// its path and size.
struct DeviceIdentity {
  std::string path;
  std::uint64_t size = 0;
  std::string vendor;
  std::string model;
  std::string serial;
  friend bool operator==(const DeviceIdentity&, const DeviceIdentity&) = default;
};

// One way in which a device is not the one chosen: what the operator calls the
// field ("size", "vendor", "model", "serial number") and its texts then and now, as
// the identities hold them.
struct IdentityDifference {
  std::string_view what;
  std::string chosen;
  std::string now;
  friend bool operator==(const IdentityDifference&, const IdentityDifference&) = default;
};

// A vendor, model or serial text without the blanks sysfs pads it with: the drive
// list shows it so, and a window may have sent it so.
std::string_view WithoutPadding(std::string_view text);

// Where `now` differs from the device `chosen` describes, size first, then vendor,
// model and serial number; empty when it is the same device. Texts are compared
// without their padding, and a text `chosen` left empty (not known when the device
// was chosen) is not compared. The path is not compared: it is how the device was
// found, not what it is.
std::vector<IdentityDifference> IdentityDifferences(const DeviceIdentity& chosen, const DeviceIdentity& now);
inline bool SameDevice(const DeviceIdentity& chosen, const DeviceIdentity& now) {
  return IdentityDifferences(chosen, now).empty();
}

// The one NTFS partition of a target starts at 1 MiB (sector 2048), the alignment
// every current partitioning tool uses: it keeps clusters on flash erase-block
// boundaries and leaves the gap after the MBR free for boot loaders.
inline constexpr std::uint64_t kPartitionStartSector = 2048;
inline constexpr std::uint64_t kPartitionOffset = kPartitionStartSector * BlockDevice::kSectorSize;
// An MBR entry counts sectors in 32 bits; a larger disk gets the largest partition
// the table can describe.
inline constexpr std::uint64_t kMaxPartitionSectors = 0xFFFFFFFFu;

// Bytes of the partition a disk of `diskSize` bytes gets: from 1 MiB to the last
// whole sector (0 when the disk is not larger than 1 MiB).
constexpr std::uint64_t PartitionSizeFor(std::uint64_t diskSize) {
  const std::uint64_t sectors = diskSize / BlockDevice::kSectorSize;
  if (sectors <= kPartitionStartSector) return 0;
  std::uint64_t partitionSectors = sectors - kPartitionStartSector;
  if (partitionSectors > kMaxPartitionSectors) partitionSectors = kMaxPartitionSectors;
  return partitionSectors * BlockDevice::kSectorSize;
}

// What the write job writes to: a stick or an image file with one NTFS partition
// at kPartitionOffset. One thread uses a target at a time.
class Target {
 public:
  virtual ~Target() = default;

  virtual BlockDevice& device() = 0;
  virtual const DeviceIdentity& identity() const = 0;
  virtual bool isImageFile() const = 0;
  std::uint64_t partitionOffset() const { return kPartitionOffset; }
  virtual std::uint64_t partitionSize() const = 0;

  // Empty while the device is still the one recorded when it was opened; else the
  // operator's explanation of what changed.
  virtual std::string identityChange() = 0;
  // The partition's NTFS volume, mounted on first use; 0 or an errno value. The
  // volume stays valid until closeVolume or the target's end.
  virtual int volume(FileSystem*& volume) = 0;
  // Unmounts the volume, writing everything back; 0 or the first error.
  virtual int closeVolume() = 0;
  // The end of a job: closes the volume and writes everything through; a stick
  // also has the kernel's cache dropped and its medium ejected. Failures are
  // reported but leave nothing half done that could harm the data.
  virtual int finish() = 0;
};

// Opens the target the operator chose, by its root: a whole-disk device path or
// an image file's path. Devices are checked before anything is written (mounted
// partitions, fixed disks, the running system); `why` then tells the operator.
class TargetOpener {
 public:
  virtual ~TargetOpener() = default;
  // 0, or an errno value with `why` set (EACCES/EPERM mean missing rights).
  virtual int open(const std::string& root, std::unique_ptr<Target>& target, std::string& why) = 0;
};

// Flushes and releases the target at the end of a job; failures are ignored.
class VolumeFinisher {
 public:
  virtual ~VolumeFinisher() = default;
  virtual void FinishVolume(const std::string& targetRoot) = 0;
};

}  // namespace brevane
