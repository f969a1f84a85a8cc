#pragma once

#include <string>
#include <vector>

#include "app/app_state.h"

namespace brevane {

class Messages;

// The drive combo box's text of a record: "%s    (%s %s)" with root, vendor and
// product (four blanks before the parenthesis).
std::string DriveComboText(const DriveRecord& record);

// Lists the drives the operator may write to.
class DriveList {
 public:
  virtual ~DriveList() = default;
  // Rewrites `drives` with the removable drives, at most kMaxDrives, in a stable
  // order; shows its own messages and returns the number of records.
  virtual int EnumerateRemovableDrives(std::vector<DriveRecord>& drives, Messages& messages) = 0;
};

}  // namespace brevane
