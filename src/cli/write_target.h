#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/drive_list.h"
#include "platform/process.h"
#include "platform/target.h"

namespace brevane {

// A target a writer holds for its whole run.
struct HeldTarget {
  DriveRecord record;       // what the window's drive list would show for it
  DeviceIdentity identity;  // as the target reports itself
  std::unique_ptr<FileLock> lock;
  bool createdImage = false;  // the image file did not exist before
};

// Takes the target for a write: first its writer lock (a second writer of the
// same target, by any name, is refused before it touches anything), then the
// image file is made (`imageSize` bytes; an existing one keeps its size) or the
// device is opened with its safety checks (mounted, fixed, the running system).
// 0, or 1 with the operator's explanation in `why`.
// With allowFixedUsb a USB disk that reports itself fixed is accepted too.
int HoldWriteTarget(const std::string& root, bool imageFile, std::uint64_t imageSize, bool allowFixedUsb,
                    HeldTarget& held, std::string& why);

// Removes an image file the writer made itself, after a refusal.
void RemoveCreatedImage(HeldTarget& held);

}  // namespace brevane
