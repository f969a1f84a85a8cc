/*
 * start() opens the udev monitor and hooks its descriptor into the Qt event loop. Each time the
 * descriptor is readable, onReadable takes the pending events and emits drivesChanged only when
 * there are any.
 */
#include "ui/drive_watcher.h"

#include <QSocketNotifier>

#include "platform/linux/udev_monitor.h"

namespace brevane {

DriveWatcher::DriveWatcher(QObject* parent) : QObject(parent) {}

DriveWatcher::~DriveWatcher() = default;

int DriveWatcher::start() {
  if (int error = UdevMonitor::Open(monitor_)) return error;
  notifier_ = new QSocketNotifier(monitor_->descriptor(), QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &DriveWatcher::onReadable);
  return 0;
}

void DriveWatcher::onReadable() {
  const std::vector<DriveEvent> events = monitor_->poll();
  if (!events.empty()) emit drivesChanged(events);
}

}  // namespace brevane
