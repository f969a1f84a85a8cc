#pragma once

#include <string>

#include "platform/drive_list.h"
#include "platform/linux/system_paths.h"

namespace brevane {

// Drive enumeration on sysfs: every whole disk under <sysfs>/block whose removable
// flag is set (or, with allowFixedUsb, that is on USB) and that holds a medium,
// optical drives excepted, in name order (sdb before sdc before sdaa). Labels come
// from libblkid reading the disk's first partition, when the disk can be read.
class SysfsDriveList final : public DriveList {
 public:
  explicit SysfsDriveList(SystemPaths paths = {}) : paths_(std::move(paths)) {}
  int EnumerateRemovableDrives(std::vector<DriveRecord>& drives, Messages& messages) override;

 private:
  SystemPaths paths_;
};

// The record of a disk image file the operator chose: its size and, when it is
// already formatted, its label. 0 or an errno value (EINVAL: not a regular file).
int ImageFileRecord(const std::string& path, DriveRecord& record);

}  // namespace brevane
