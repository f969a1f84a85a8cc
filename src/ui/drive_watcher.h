#pragma once

#include <QObject>
#include <memory>

class QSocketNotifier;

namespace brevane {

class UdevMonitor;

// Hears disks arrive, leave or change their medium through the udev monitor, whose
// descriptor the event loop watches, and says so with drivesChanged().
class DriveWatcher final : public QObject {
  Q_OBJECT
 public:
  explicit DriveWatcher(QObject* parent = nullptr);
  ~DriveWatcher() override;
  // 0, or the errno value of a monitor that could not be opened (the drive list is
  // then read only when the window opens).
  int start();

 signals:
  void drivesChanged();

 private:
  void onReadable();

  std::unique_ptr<UdevMonitor> monitor_;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace brevane
