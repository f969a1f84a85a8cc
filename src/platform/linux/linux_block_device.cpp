/*
 * Opens whole disks for writing and describes them, building on DeviceRefusal and DeviceInUse for
 * safety and on sysfs attributes for the facts about a disk. Open checks the disk before any write
 * open, then opens it with O_EXCL. It confirms the descriptor is the device that sysfs names,
 * takes a BSD lock, repeats the in-use check and requires 512-byte sectors. Only then does it
 * build the device and record its identity. identityChange later compares the open device with
 * that record; the other methods are single ioctls or SCSI commands on the same descriptor.
 */
#include "platform/linux/linux_block_device.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <scsi/sg.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/linux/device_safety.h"
#include "platform/linux/sysfs.h"
#include "platform/system_error.h"

namespace brevane {

namespace fs = std::filesystem;

namespace {

// Formats the device number as "major:minor", such as "8:16", the form compared against the disk's
// sysfs dev attribute.
std::string DeviceNumber(dev_t rdev) {
  return std::to_string(major(rdev)) + ":" + std::to_string(minor(rdev));
}

// udev takes the disk's lock for a moment while it probes; wait that out.
int LockDisk(int fd) {
  // The lock is tried without blocking every 50 ms for at most 3 s, about 60 tries. When the time
  // runs out the result is EBUSY; any error other than EWOULDBLOCK or EINTR is returned at once.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
    if (errno != EWOULDBLOCK && errno != EINTR) return errno;
    if (std::chrono::steady_clock::now() >= deadline) return EBUSY;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// Sends a command that moves no data, with a timeout in milliseconds (10 s). Any status outside
// SG_INFO_OK, such as a check condition or a transport error, becomes EIO; the sense bytes are
// collected but not inspected.
int ScsiCommand(int fd, unsigned char* cdb, unsigned char length) {
  unsigned char sense[32] = {};
  sg_io_hdr_t io{};
  io.interface_id = 'S';
  io.cmd_len = length;
  io.cmdp = cdb;
  io.dxfer_direction = SG_DXFER_NONE;
  io.sbp = sense;
  io.mx_sb_len = sizeof sense;
  io.timeout = 10000;
  if (ioctl(fd, SG_IO, &io) != 0) return errno;
  if ((io.info & SG_INFO_OK_MASK) != SG_INFO_OK) return EIO;
  return 0;
}

}  // namespace

std::string DiskNameOf(const std::string& path) {
  std::error_code ec;
  // canonical resolves links such as /dev/disk/by-id entries to the real node; if resolving fails,
  // the last component of the path as given is used.
  fs::path real = fs::canonical(path, ec);
  return (ec ? fs::path(path) : real).filename().string();
}

namespace {

// The checks before a whole disk is touched: it exists, is a block device, and may
// be written (see DeviceRefusal). 0 with its kernel name, or an errno value with
// the operator's explanation.
int CheckDisk(const std::string& path, const SystemPaths& paths, bool ownMountsAllowed, std::string& name,
              std::string& why) {
  struct stat st {};
  // stat follows links, so a by-id path is checked as the device it points to.
  if (::stat(path.c_str(), &st) != 0) {
    int error = errno;
    why = "Can't open " + path + ".\n" + SystemErrorText(error);
    return error;
  }
  if (!S_ISBLK(st.st_mode)) {
    why = path + " is neither a disk nor a disk image file.";
    return EINVAL;
  }
  name = DiskNameOf(path);
  if (std::string refusal = DeviceRefusal(paths, name, path, ownMountsAllowed); !refusal.empty()) {
    why = refusal;
    // A distinct errno value (EMEDIUMTYPE) marks a refusal by the safety rules, as opposed to a
    // system error.
    return EMEDIUMTYPE;
  }
  return 0;
}

}  // namespace

int InspectDisk(const std::string& path, const SystemPaths& paths, DeviceIdentity& identity, std::string& why) {
  std::string name;
  if (int error = CheckDisk(path, paths, /*ownMountsAllowed=*/true, name, why)) return error;
  // The kernel counts a disk's size in 512-byte units whatever its sectors are.
  const std::uint64_t sectors = ReadNumberAttribute(DiskDir(paths, name) + "/size").value_or(0);
  const DiskDescription d = DescribeDisk(paths, name);
  identity = {path, sectors * 512, d.vendor, d.model, d.serial};
  return 0;
}

int LinuxBlockDevice::Open(const std::string& path, const SystemPaths& paths, std::unique_ptr<LinuxBlockDevice>& device,
                           std::string& why) {
  std::string name;
  // Checked before opening for writing: even an unwritten close wakes udev.
  if (int error = CheckDisk(path, paths, /*ownMountsAllowed=*/false, name, why)) return error;
  struct stat st {};
  // On Linux, O_EXCL on a block device fails with EBUSY while the device is mounted or held
  // exclusively elsewhere.
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_EXCL | O_CLOEXEC));
  if (!fd) {
    int error = errno;
    why = error == EBUSY ? path + " is in use by another program.\n" + SystemErrorText(error)
                         : "Can't open " + path + ".\n" + SystemErrorText(error);
    return error;
  }
  // The device number of the opened node must equal the one sysfs gives for the name found by
  // CheckDisk. This refuses the open if the path began naming a different disk between the check
  // and the open.
  if (fstat(fd.get(), &st) != 0 ||
      ReadAttribute(DiskDir(paths, name) + "/dev").value_or("") != DeviceNumber(st.st_rdev)) {
    why = path + " does not match the system's description of " + name + ".";
    return ENODEV;
  }
  if (int error = LockDisk(fd.get())) {
    why = path + " is in use by another program.\n" + SystemErrorText(error);
    return error;
  }
  // The exclusive open now keeps it from being mounted; look once more.
  if (std::string refusal = DeviceInUse(paths, name, path); !refusal.empty()) {
    why = refusal;
    return EBUSY;
  }
  int sectorSize = 0;
  // If the sector size cannot be read, this check is skipped and the open continues.
  if (ioctl(fd.get(), BLKSSZGET, &sectorSize) == 0 && sectorSize != static_cast<int>(kSectorSize)) {
    why = path + " has " + std::to_string(sectorSize) +
          "-byte sectors; Brevane can only write drives with 512-byte sectors.";
    return EINVAL;
  }
  std::uint64_t size = 0;
  if (ioctl(fd.get(), BLKGETSIZE64, &size) != 0) {
    int error = errno;
    why = "Can't read the size of " + path + ".\n" + SystemErrorText(error);
    return error;
  }
  device.reset(new LinuxBlockDevice(std::move(fd), path, size, name, paths));
  // The identity is read only after construction because readIdentity uses the new device's paths_
  // and name_.
  device->identity_ = device->readIdentity(size);
  return 0;
}

DeviceIdentity LinuxBlockDevice::readIdentity(std::uint64_t size) const {
  DiskDescription d = DescribeDisk(paths_, name_);
  return {path(), size, d.vendor, d.model, d.serial};
}

std::string LinuxBlockDevice::identityChange() {
  struct stat byFd {
  }, byPath{};
  std::uint64_t size = 0;
  // A descriptor that can no longer be queried, or a size of 0 (a reader with its medium gone),
  // both count as removal.
  if (fstat(fd_.get(), &byFd) != 0 || ioctl(fd_.get(), BLKGETSIZE64, &size) != 0 || size == 0) {
    return "it was removed";
  }
  // Comparing device numbers through the path catches a different device that took over the same
  // name.
  if (::stat(path().c_str(), &byPath) != 0 || byPath.st_rdev != byFd.st_rdev) {
    return "its device name now belongs to another device";
  }
  const std::vector<IdentityDifference> differences = IdentityDifferences(identity_, readIdentity(size));
  if (differences.empty()) return {};
  const IdentityDifference& first = differences.front();
  // Only the first difference is reported, for example: its serial changed from "A1" to "B2".
  return "its " + std::string(first.what) + " changed from \"" + first.chosen + "\" to \"" + first.now + "\"";
}

int LinuxBlockDevice::dropCaches() {
  return ioctl(fd_.get(), BLKFLSBUF, 0) == 0 ? 0 : errno;
}

int LinuxBlockDevice::rereadPartitions() {
  return ioctl(fd_.get(), BLKRRPART, 0) == 0 ? 0 : errno;
}

int LinuxBlockDevice::eject() {
  unsigned char allow[6] = {0x1E, 0, 0, 0, 0, 0};    // PREVENT ALLOW MEDIUM REMOVAL: allow
  unsigned char stop[6] = {0x1B, 0, 0, 0, 0x02, 0};  // START STOP UNIT: LoEj, stop
  if (int error = ScsiCommand(fd_.get(), allow, sizeof allow)) return error;
  return ScsiCommand(fd_.get(), stop, sizeof stop);
}

}  // namespace brevane
