#pragma once

#include <QObject>
#include <memory>
#include <vector>

#include "platform/drive_list.h"

class QSocketNotifier;

namespace brevane {

class UdevMonitor;

// Hears what happens to disks through the udev monitor, whose descriptor the event
// loop watches, and passes it on with drivesChanged(); the main window's model
// decides what matters.
class DriveWatcher final : public QObject {
  Q_OBJECT
 public:
  explicit DriveWatcher(QObject* parent = nullptr);
  ~DriveWatcher() override;
  // 0, or the errno value of a monitor that could not be opened (the drive list is
  // then read only when the window opens).
  int start();

 signals:
  void drivesChanged(const std::vector<brevane::DriveEvent>& events);

 private:
  void onReadable();

  std::unique_ptr<UdevMonitor> monitor_;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace brevane
