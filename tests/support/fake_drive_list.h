#pragma once

#include <vector>

#include "platform/drive_list.h"

namespace brevane::test {

// The drives a test plugs in; counts how often the list was read.
class FakeDriveList final : public DriveList {
 public:
  int EnumerateRemovableDrives(std::vector<DriveRecord>& drives, Messages&) override {
    ++enumerations;
    drives = plugged;
    return static_cast<int>(drives.size());
  }
  std::vector<DriveRecord> plugged;
  int enumerations = 0;
};

}  // namespace brevane::test
