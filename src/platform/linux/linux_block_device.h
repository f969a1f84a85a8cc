#pragma once

#include <memory>
#include <string>

#include "platform/linux/fd_block_device.h"
#include "platform/linux/system_paths.h"
#include "platform/target.h"

namespace brevane {

// A whole-disk block device (/dev/sdX), opened for writing only after the safety
// checks pass, exclusively (O_EXCL keeps the kernel from mounting it meanwhile)
// and under a BSD lock, which tells udev to leave the disk alone until we close it.
class LinuxBlockDevice final : public FdBlockDevice {
 public:
  // 0 or an errno value; `why` is the operator's explanation when it fails.
  static int Open(const std::string& path, const SystemPaths& paths, std::unique_ptr<LinuxBlockDevice>& device,
                  std::string& why);

  const DeviceIdentity& identity() const { return identity_; }
  const std::string& kernelName() const { return name_; }
  // Compares the device with the identity recorded at open; empty when unchanged.
  std::string identityChange();

  // Drops the kernel's cached blocks of the disk, so nothing stale is read back.
  int dropCaches() override;
  // Asks the kernel to read the new partition table.
  int rereadPartitions();
  // SCSI START STOP UNIT with the eject bit, after allowing medium removal.
  int eject();

 private:
  LinuxBlockDevice(UniqueFd fd, std::string path, std::uint64_t size, std::string name, SystemPaths paths)
      : FdBlockDevice(std::move(fd), std::move(path), size), name_(std::move(name)), paths_(std::move(paths)) {}

  DeviceIdentity readIdentity(std::uint64_t size) const;

  std::string name_;
  SystemPaths paths_;
  DeviceIdentity identity_;
};

// What a whole disk is, without opening it (a desktop may still have its
// partitions mounted; they are unmounted once the erase is confirmed): Open's
// checks with the disk's own mounts let through, and its identity as the kernel
// describes it. 0, or an errno value with the operator's explanation.
int InspectDisk(const std::string& path, const SystemPaths& paths, DeviceIdentity& identity, std::string& why);

// The kernel name of the whole disk a path names ("/dev/disk/by-id/usb-…" → "sdb").
std::string DiskNameOf(const std::string& path);

}  // namespace brevane
