#pragma once

#include <string>

namespace brevane {

// Where the kernel describes disks, mounts and swap. Tests point these at fake
// trees so that enumeration and the safety checks run without real sticks.
struct SystemPaths {
  std::string sysfs = "/sys";
  std::string dev = "/dev";
  std::string mountInfo = "/proc/self/mountinfo";
  std::string swaps = "/proc/swaps";
};

}  // namespace brevane
