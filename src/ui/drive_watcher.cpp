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
  // Every kind counts: a card reader's new medium is a drive that was not listed.
  if (!monitor_->poll().empty()) emit drivesChanged();
}

}  // namespace brevane
