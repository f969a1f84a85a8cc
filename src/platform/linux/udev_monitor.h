#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/drive_list.h"

namespace brevane {

// Arrivals and removals of disks from libudev. The GUI watches descriptor() in its
// event loop and enumerates the drives again when events come; poll() never blocks.
class UdevMonitor {
 public:
  // "udev" hears events after udev has handled them (device nodes exist);
  // "kernel" hears the kernel's raw events. 0 or an errno value.
  static int Open(std::unique_ptr<UdevMonitor>& monitor, const std::string& source = "udev");
  ~UdevMonitor();

  int descriptor() const;
  std::vector<DriveEvent> poll();

  struct Impl;

 private:
  explicit UdevMonitor(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace brevane
