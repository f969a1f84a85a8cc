#pragma once

#include <string>
#include <vector>

#include "platform/linux/sysfs.h"
#include "platform/linux/system_paths.h"

namespace brevane {

// Why Brevane must not write to whole disk `disk` (a name under <sysfs>/block), or
// empty when it may: the disk must be removable (or, with allowFixedUsb, on USB),
// and neither it, its partitions nor anything stacked on them (device mapper, RAID)
// may be mounted or used as swap. `shownPath` is the path the operator chose, for
// the message.
// With ownMountsAllowed, mounts of the disk's own partitions (not the running
// system's) are let through: they are unmounted once the erase is confirmed.
std::string DeviceRefusal(const SystemPaths& paths, const std::string& disk, const std::string& shownPath,
                          bool ownMountsAllowed = false);

// The part of the check that concerns use, for operations that must not disturb a
// mounted disk but may touch a fixed one.
std::string DeviceInUse(const SystemPaths& paths, const std::string& disk, const std::string& shownPath,
                        bool ownMountsAllowed = false);

// The mounts of the disk itself and of its own partitions.
std::vector<MountEntry> OwnMounts(const SystemPaths& paths, const std::string& disk);

// Unmounts the disk's own partitions (a desktop mounts them when the stick is
// plugged in) and checks that nothing holds the disk any more: 0, or an errno value
// with the operator's explanation naming what stays busy. The running system, swap
// and stacked devices are never touched, only refused.
int UnmountOwnMounts(const SystemPaths& paths, const std::string& disk, const std::string& shownPath, std::string& why);

}  // namespace brevane
