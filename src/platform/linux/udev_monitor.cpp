#include "platform/linux/udev_monitor.h"

#include <libudev.h>

#include <cerrno>
#include <cstring>

namespace brevane {

struct UdevMonitor::Impl {
  udev* context = nullptr;
  udev_monitor* monitor = nullptr;
  ~Impl() {
    if (monitor) udev_monitor_unref(monitor);
    if (context) udev_unref(context);
  }
};

UdevMonitor::UdevMonitor(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
UdevMonitor::~UdevMonitor() = default;

int UdevMonitor::Open(std::unique_ptr<UdevMonitor>& monitor, const std::string& source) {
  auto impl = std::make_unique<Impl>();
  impl->context = udev_new();
  if (!impl->context) return errno ? errno : ENOMEM;
  impl->monitor = udev_monitor_new_from_netlink(impl->context, source.c_str());
  if (!impl->monitor) return errno ? errno : EINVAL;
  if (int r = udev_monitor_filter_add_match_subsystem_devtype(impl->monitor, "block", "disk"); r < 0) return -r;
  if (int r = udev_monitor_enable_receiving(impl->monitor); r < 0) return -r;
  monitor.reset(new UdevMonitor(std::move(impl)));
  return 0;
}

int UdevMonitor::descriptor() const {
  return udev_monitor_get_fd(impl_->monitor);
}

std::vector<DriveEvent> UdevMonitor::poll() {
  std::vector<DriveEvent> events;
  // The monitor's socket does not block: it answers nullptr when nothing waits.
  while (udev_device* device = udev_monitor_receive_device(impl_->monitor)) {
    const char* action = udev_device_get_action(device);
    const char* node = udev_device_get_devnode(device);
    const char* sysname = udev_device_get_sysname(device);
    // A raw kernel event may come before the node exists; its name gives the path.
    std::string path = node ? node : sysname ? std::string("/dev/") + sysname : std::string();
    if (action && !path.empty()) {
      // udev marks a change of the medium itself; every other change (a partition
      // table read again, a probe) leaves the disk what it was.
      const char* media = udev_device_get_property_value(device, "DISK_MEDIA_CHANGE");
      const bool mediumChanged = media && std::strcmp(media, "1") == 0;
      DriveEvent::Kind kind = std::strcmp(action, "add") == 0      ? DriveEvent::Kind::Arrived
                              : std::strcmp(action, "remove") == 0 ? DriveEvent::Kind::Removed
                              : mediumChanged                      ? DriveEvent::Kind::MediumChanged
                                                                   : DriveEvent::Kind::Changed;
      events.push_back({kind, std::move(path)});
    }
    udev_device_unref(device);
  }
  return events;
}

}  // namespace brevane
