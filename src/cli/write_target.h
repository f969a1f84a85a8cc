#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/drive_list.h"
#include "platform/linux/system_paths.h"
#include "platform/process.h"
#include "platform/target.h"

namespace brevane {

// A target a writer holds for its whole run.
struct HeldTarget {
  DriveRecord record;       // what the window's drive list would show for it
  DeviceIdentity identity;  // as the target reports itself
  std::unique_ptr<FileLock> lock;
  bool createdImage = false;       // the image file did not exist before
  SystemPaths paths;               // where the device's checks look (and whether a fixed USB disk is allowed)
  std::unique_ptr<Target> target;  // open from TakeWriteTarget on
};

// Takes the target for a write: first its writer lock (a second writer of the
// same target, by any name, is refused before it touches anything), then the
// image file is made (`imageSize` bytes; an existing one keeps its size when it
// is larger) or the device is looked at without opening it: its safety checks
// (fixed, the running system, swap, stacked devices; its own mounted partitions
// are let through) and its identity, recorded. 0, or 1 with the operator's explanation in `why`.
// `paths` says where the checks look and whether a USB disk that reports itself
// fixed is accepted.
int HoldWriteTarget(const std::string& root, bool imageFile, std::uint64_t imageSize, const SystemPaths& paths,
                    HeldTarget& held, std::string& why);

// Once the erase is confirmed: unmounts the device's own partitions, opens it
// exclusively for the whole job (with every check again) and refuses a device
// that is not the one recorded (another stick under the same name). 0, or 1 with
// the explanation; `held.target` is then the job's target.
int TakeWriteTarget(HeldTarget& held, std::string& why);

// For a writer working for another user: the target must be a drive named by its
// kernel name as /dev/NAME (no link, no other spelling of the path), never a file.
// Looks at the path without opening it. True, or false with the explanation.
bool IsDriveName(const std::string& path, bool imageFile, std::string& why);

// Removes an image file the writer made itself, after a refusal.
void RemoveCreatedImage(HeldTarget& held);

}  // namespace brevane
