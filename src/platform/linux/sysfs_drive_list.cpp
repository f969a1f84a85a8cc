/*
 * Lists the writable whole disks under the sysfs block folder, and builds the same kind of record
 * for an image file the operator picked. EnumerateRemovableDrives reads the folder's names, sorts
 * them, and filters each one through the sysfs helpers. For each disk it keeps, it fills one
 * DriveRecord with its size, partition size, identity texts and first-partition label.
 * ImageFileRecord takes the size and label from a regular file instead.
 */
#include "platform/linux/sysfs_drive_list.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "platform/linux/blkid_probe.h"
#include "platform/linux/sysfs.h"
#include "platform/messages.h"
#include "platform/system_error.h"
#include "platform/target.h"
#include "platform/unique_fd.h"

namespace brevane {

namespace fs = std::filesystem;

namespace {

// The SCSI device type an optical drive reports in device/type; such drives are skipped.
constexpr int kScsiTypeOptical = 5;

std::string ReadLabel(const std::string& devicePath) {
  // Read-only and non-blocking: an unreadable or empty drive just has no label.
  UniqueFd fd(::open(devicePath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  return fd ? FirstPartitionLabel(fd.get()) : std::string();
}

}  // namespace

// Returns the number of records kept, at most kMaxDrives; when the block folder cannot be read it
// shows an error box and returns 0 with the list empty.
int SysfsDriveList::EnumerateRemovableDrives(std::vector<DriveRecord>& drives, Messages& messages) {
  drives.clear();
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(paths_.sysfs + "/block", ec);
  if (ec) {
    messages.show(
        ErrorBox("Can't load USB drive list\nError code " + std::to_string(ec.value()) + "\n", kProgramCaption, true));
    return 0;
  }
  for (const fs::directory_entry& e : it) names.push_back(e.path().filename().string());
  // Shorter names sort first, then alphabetically, so "sdc" (3 characters) comes before "sdaa"
  // (4).
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });

  for (const std::string& name : names) {
    if (!DiskIsTargetKind(paths_, name)) continue;
    const std::string dir = DiskDir(paths_, name);
    // A missing or unreadable type attribute gives nullopt, which never equals the optical type,
    // so that disk stays in the list.
    if (ReadNumberAttribute(dir + "/device/type") == std::uint64_t{kScsiTypeOptical}) continue;
    DriveRecord record;
    record.root = paths_.dev + "/" + name;
    // Cleared so that the message below reports only an error set during the read; when nothing
    // sets one, ENOENT is shown.
    errno = 0;
    std::optional<std::uint64_t> sectors = ReadNumberAttribute(dir + "/size");
    if (sectors && *sectors == 0) continue;  // a reader without a card
    // A size that cannot be read is reported, but the disk is still listed with its sizes left as
    // the record started.
    if (!sectors) {
      messages.show(
          ErrorBox("Failed to get partition size on " + record.root + ".\n" + SystemErrorText(errno ? errno : ENOENT),
                   {}, true));
    } else {
      record.diskSize = *sectors * BlockDevice::kSectorSize;
      record.partitionSize = PartitionSizeFor(record.diskSize);
    }
    const DiskDescription d = DescribeDisk(paths_, name);
    record.vendor = d.vendor;
    record.product = WithoutPadding(d.model);
    record.serial = d.serial;
    record.label = ReadLabel(record.root);
    // Disks past kMaxDrives are still probed, including the label read, but they are dropped here.
    if (drives.size() < kMaxDrives) drives.push_back(std::move(record));
  }
  return static_cast<int>(drives.size());
}

int ImageFileRecord(const std::string& path, DriveRecord& record) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return errno;
  struct stat st {};
  if (fstat(fd.get(), &st) != 0) return errno;
  // Every failure returns before the reset below, so the caller's record is changed only on
  // success.
  if (!S_ISREG(st.st_mode)) return EINVAL;
  record = {};
  record.root = path;
  record.diskSize = static_cast<std::uint64_t>(st.st_size);
  record.partitionSize = PartitionSizeFor(record.diskSize);
  record.label = FirstPartitionLabel(fd.get());
  record.vendor = "Disk";
  record.product = "image file";
  return 0;
}

}  // namespace brevane
