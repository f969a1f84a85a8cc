#pragma once

#include <string>

namespace brevane {

// Where the kernel describes disks, mounts and swap. Tests point these at fake
// trees so that enumeration and the safety checks run without real sticks. It also
// carries the one choice the operator has about which disks count as targets, so
// that the drive list and every opening of a target judge alike.
struct SystemPaths {
  std::string sysfs = "/sys";
  std::string dev = "/dev";
  std::string mountInfo = "/proc/self/mountinfo";
  std::string swaps = "/proc/swaps";
  // A USB disk that reports itself fixed (an external hard disk, usually full of
  // its owner's files) is listed and written only when this is set; sticks and
  // card readers set the removable flag.
  bool allowFixedUsb = false;
};

}  // namespace brevane
