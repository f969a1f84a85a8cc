#pragma once

#include <memory>
#include <string>

#include "platform/linux/system_paths.h"
#include "platform/target.h"

namespace brevane {

// Opens image files as they are and whole-disk devices through LinuxBlockDevice,
// with its safety checks against the given system paths.
class LinuxTargetOpener final : public TargetOpener {
 public:
  explicit LinuxTargetOpener(SystemPaths paths = {}) : paths_(std::move(paths)) {}
  int open(const std::string& root, std::unique_ptr<Target>& target, std::string& why) override;
  const SystemPaths& paths() const { return paths_; }

 private:
  SystemPaths paths_;
};

// One target opened once for a whole job and handed to every stage, so that the
// device stays open exclusively from the first stage to the last: between stages
// neither a desktop's automounter nor another program can take it. A stage gets a
// view: letting it go closes the stage's volume, never the device.
class HeldTargetOpener final : public TargetOpener {
 public:
  explicit HeldTargetOpener(std::unique_ptr<Target> target) : target_(std::move(target)) {}
  // Only the held target's own path opens; anything else is refused (ENODEV).
  int open(const std::string& root, std::unique_ptr<Target>& target, std::string& why) override;

 private:
  std::unique_ptr<Target> target_;
};

// A target over any block device, without checks: image files and tests.
std::unique_ptr<Target> MakeTarget(std::unique_ptr<BlockDevice> device, DeviceIdentity identity);

// The end of a job: reopens the target, writes everything through, drops the
// kernel's cache and ejects a stick. A target that is now in use (mounted meanwhile)
// is left alone; every failure is ignored, as the job is done either way.
class LinuxVolumeFinisher final : public VolumeFinisher {
 public:
  explicit LinuxVolumeFinisher(TargetOpener& opener) : opener_(opener) {}
  void FinishVolume(const std::string& targetRoot) override;

 private:
  TargetOpener& opener_;
};

}  // namespace brevane
