#pragma once

#include <string>

#include "platform/linux/system_paths.h"

namespace brevane {

// Why Brevane must not write to whole disk `disk` (a name under <sysfs>/block), or
// empty when it may: the disk must be removable (or, with allowFixedUsb, on USB),
// and neither it, its partitions nor anything stacked on them (device mapper, RAID)
// may be mounted or used as swap. `shownPath` is the path the operator chose, for
// the message.
std::string DeviceRefusal(const SystemPaths& paths, const std::string& disk, const std::string& shownPath);

// The part of the check that concerns use, for operations that must not disturb a
// mounted disk but may touch a fixed one.
std::string DeviceInUse(const SystemPaths& paths, const std::string& disk, const std::string& shownPath);

}  // namespace brevane
