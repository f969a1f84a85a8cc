#pragma once

#include <QDialog>
#include <QString>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

#include "platform/drive_list.h"
#include "ui/center_window.h"

namespace brevane {

struct AppState;
class AboutTextCache;
class DialogLauncher;
class FileChooser;
class JobRunner;
class MainWindowModel;
class StatusLineWidget;
class UsageEventFilter;

// What the main window works with besides its model.
struct MainWindowParts {
  AppState& state;  // handed to the job runner, nothing else
  FileChooser& files;
  JobRunner& runner;
  DialogLauncher& dialogs;
  AboutTextCache& aboutText;
  std::optional<std::string> productVersion;  // for the about box
  UsageEventFilter* usage = nullptr;
};

// The main window IDD_CONFIG: the four steps, the ISO status line and "Go!". It
// binds its controls to a MainWindowModel: each refresh reads the model's getters,
// each operator action is one call to the model.
class MainWindow final : public CenteredDialog {
  Q_OBJECT
 public:
  MainWindow(MainWindowModel& model, MainWindowParts parts, QWidget* parent = nullptr);

  // The window opens: the model reads the drives, the recent list and detects no ISO.
  void start();

  // A path from the command line or from a second start: put into the ISO box and
  // detected as if typed and left. False, with nothing changed, while the window is
  // busy (one of its dialogs is open or a write runs).
  bool takeIso(const QString& path);
  bool busy() const;
  // Comes to the front, or brings the dialog that is open in front of it. On
  // Wayland the activation token of the start that asked lets it take the focus.
  void bringToFront(const QByteArray& activationToken = {});

 public slots:
  // What the udev monitor heard: when the model reads the list again (a disk came or
  // went, a medium changed), the drive list's drop-down closes and shows it.
  void onDevicesChanged(const std::vector<brevane::DriveEvent>& events);

 protected:
  void reject() override;  // "Exit", Esc and the close box ask first
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* buildHeader();
  QWidget* buildSteps();
  QWidget* buildButtons();
  void bind();
  void refresh();
  void refreshIsoChoices();
  void refreshDestinations();
  QString isoText() const;
  void commitIsoText();
  void onIsoActivated(int index);
  void onBrowse();
  void onConfigure();
  void onHotfixes();
  void onDestinationActivated(int index);
  void onAbout();
  void onGo();
  void runJob();

  MainWindowModel& model_;
  MainWindowParts parts_;
  QComboBox* iso_ = nullptr;
  QPushButton* browse_ = nullptr;
  StatusLineWidget* status_ = nullptr;
  QPushButton* configure_ = nullptr;
  QLabel* configured_ = nullptr;
  QPushButton* hotfix_ = nullptr;
  QLabel* hotfixText_ = nullptr;
  QComboBox* destination_ = nullptr;
  QCheckBox* verify_ = nullptr;
  QPushButton* about_ = nullptr;
  QPushButton* go_ = nullptr;
  QPushButton* exit_ = nullptr;
  bool jobRunning_ = false;
};

}  // namespace brevane
