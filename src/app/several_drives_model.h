#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "app/list_column.h"
#include "app/list_window_model.h"
#include "app/window_texts.h"
#include "platform/drive_list.h"

namespace brevane {

// The same stick as before: the same name and what the writer compares to tell a
// stick from another under that name.
bool SameDrive(const DriveRecord& a, const DriveRecord& b);
// The chosen drives that are still in the list as read again after `events`: a
// drive that left is gone, and so is one whose medium changed (another card in the
// same reader is another stick).
std::vector<DriveRecord> DrivesStillThere(const std::vector<DriveRecord>& chosen,
                                          const std::vector<DriveRecord>& listed,
                                          const std::vector<DriveEvent>& events);
// The short name of a drive, "sdb" for /dev/sdb.
std::string DriveName(const DriveRecord& drive);
// A drive as the operator tells it from the others: "/dev/sdb: Kingston DataTraveler, 16.00 GB".
std::string DriveSummary(const DriveRecord& drive);
// The destination of a write to several drives: "3 drives (sdb, sdc, sdd)".
std::string SeveralDrivesText(const std::vector<DriveRecord>& drives);

// The list that chooses several drives to write at once, without its widgets: the
// removable drives, each with a check box. OK takes at least two; the list follows
// the drives as they come and go while it is open.
class SeveralDrivesModel final : public ListWindowModel {
 public:
  struct Row {
    DriveRecord drive;
    bool checked = false;
    // The columns' texts: the drive, its vendor and model, its size.
    std::vector<std::string> texts() const;
  };

  // `drives`: the list as read; those of `checked` still in it start checked.
  SeveralDrivesModel(const std::vector<DriveRecord>& drives, const std::vector<DriveRecord>& checked);

  void open();
  bool isOpen() const override { return open_; }
  int result() const override { return result_; }

  // "Drive", "Device", which fills the rest, and "Size" (right-aligned).
  static std::vector<ListColumn> Columns(int clientWidth);
  const std::vector<Row>& rows() const { return rows_; }
  bool okEnabled() const;
  // The checked drives, in list order.
  std::vector<DriveRecord> checkedDrives() const;

  // The operator's actions.
  void setChecked(std::size_t row, bool checked);
  // The list was read again after `events`: the drives still there keep their
  // check, new ones come unchecked, and the others go.
  void drivesChanged(const std::vector<DriveRecord>& drives, const std::vector<DriveEvent>& events);
  // OK: closes with 1 while at least two are checked; nothing happens otherwise.
  void pressOk() override;
  // Cancel or the close box: the earlier choice stays.
  void pressCancel() override;

 private:
  void fill(const std::vector<DriveRecord>& drives, const std::vector<DriveRecord>& checked);

  std::vector<Row> rows_;
  bool open_ = false;
  int result_ = -1;
};

}  // namespace brevane
