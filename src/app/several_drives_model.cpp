/*
 * Keeps the several-drives list's rows and their checks, and the texts that name drives. fill()
 * rebuilds the rows from a fresh drive list and the drives to keep checked, matching them with
 * SameDrive. drivesChanged() passes it the current checks filtered through DrivesStillThere, so a
 * check survives a re-read only for the same stick. open(), pressOk() and pressCancel() move
 * result() from -1 to 1 or 0.
 */
#include "app/several_drives_model.h"

#include <algorithm>

#include "base/format_size.h"

namespace brevane {

namespace text = several_drives_text;

bool SameDrive(const DriveRecord& a, const DriveRecord& b) {
  return a.root == b.root && a.diskSize == b.diskSize && a.vendor == b.vendor && a.product == b.product &&
         a.serial == b.serial;
}

std::vector<DriveRecord> DrivesStillThere(const std::vector<DriveRecord>& chosen,
                                          const std::vector<DriveRecord>& listed,
                                          const std::vector<DriveEvent>& events) {
  std::vector<DriveRecord> kept;
  for (const DriveRecord& drive : chosen) {
    // A MediumChanged event on the drive's node drops the drive even when an identical record is
    // listed again, e.g. a card swapped in a reader at /dev/sdb.
    const bool swapped = std::any_of(events.begin(), events.end(), [&](const DriveEvent& e) {
      return e.kind == DriveEvent::Kind::MediumChanged && e.devnode == drive.root;
    });
    const auto now =
        std::find_if(listed.begin(), listed.end(), [&](const DriveRecord& d) { return SameDrive(d, drive); });
    // The record as listed now: a label or partition read again is the same stick's.
    if (!swapped && now != listed.end()) kept.push_back(*now);
  }
  return kept;
}

std::string DriveName(const DriveRecord& drive) {
  // With no slash the whole root is the name; "/dev/sdc" gives "sdc".
  const std::size_t slash = drive.root.rfind('/');
  return slash == std::string::npos ? drive.root : drive.root.substr(slash + 1);
}

namespace {
std::string DeviceText(const DriveRecord& drive) {
  // With one part empty the other stands alone, and with both empty the result is empty, which
  // DriveSummary then leaves out.
  if (drive.vendor.empty() || drive.product.empty()) return drive.vendor + drive.product;
  return drive.vendor + " " + drive.product;
}
}  // namespace

std::string DriveSummary(const DriveRecord& drive) {
  const std::string device = DeviceText(drive);
  return drive.root + ": " + (device.empty() ? "" : device + ", ") + FormatSize(drive.diskSize);
}

std::string SeveralDrivesText(const std::vector<DriveRecord>& drives) {
  std::string names;
  // Names are joined with ", " in list order, e.g. two drives give "2 drives (sdb, sdc)".
  for (const DriveRecord& drive : drives) names += (names.empty() ? "" : ", ") + DriveName(drive);
  return std::to_string(drives.size()) + " drives (" + names + ")";
}

std::vector<std::string> SeveralDrivesModel::Row::texts() const {
  return {drive.root, DeviceText(drive), FormatSize(drive.diskSize)};
}

SeveralDrivesModel::SeveralDrivesModel(const std::vector<DriveRecord>& drives,
                                       const std::vector<DriveRecord>& checked) {
  fill(drives, checked);
}

void SeveralDrivesModel::fill(const std::vector<DriveRecord>& drives, const std::vector<DriveRecord>& checked) {
  rows_.clear();
  for (const DriveRecord& drive : drives) {
    const bool wasChecked =
        std::any_of(checked.begin(), checked.end(), [&](const DriveRecord& c) { return SameDrive(c, drive); });
    rows_.push_back({drive, wasChecked});
  }
}

void SeveralDrivesModel::open() {
  open_ = true;
  result_ = -1;
}

std::vector<ListColumn> SeveralDrivesModel::Columns(int clientWidth) {
  // The device column takes what the two fixed columns leave: a client 400 wide gives it 400 - 90
  // - 80 = 230.
  const int drive = 90;
  const int size = 80;
  return {{text::kDriveHeader, drive},
          {text::kDeviceHeader, clientWidth - drive - size, false, /*fills=*/true},
          {text::kSizeHeader, size, /*rightAligned=*/true}};
}

bool SeveralDrivesModel::okEnabled() const {
  return checkedDrives().size() >= 2;
}

std::vector<DriveRecord> SeveralDrivesModel::checkedDrives() const {
  std::vector<DriveRecord> drives;
  for (const Row& row : rows_) {
    if (row.checked) drives.push_back(row.drive);
  }
  return drives;
}

void SeveralDrivesModel::setChecked(std::size_t row, bool checked) {
  // An index past the last row is ignored.
  if (row < rows_.size()) rows_[row].checked = checked;
}

void SeveralDrivesModel::drivesChanged(const std::vector<DriveRecord>& drives, const std::vector<DriveEvent>& events) {
  fill(drives, DrivesStillThere(checkedDrives(), drives, events));
}

void SeveralDrivesModel::pressOk() {
  // With fewer than two checked, or with the list closed, the result stays as it is.
  if (!open_ || !okEnabled()) return;
  open_ = false;
  result_ = 1;
}

void SeveralDrivesModel::pressCancel() {
  if (!open_) return;
  open_ = false;
  result_ = 0;
}

}  // namespace brevane
