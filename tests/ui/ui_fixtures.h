#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/about_model.h"
#include "app/app_state.h"
#include "app/main_window_model.h"
#include "app/recent_files.h"
#include "app/scripted_file_chooser.h"
#include "platform/drive_list.h"
#include "support/fake_drive_list.h"
#include "support/memory_settings.h"
#include "support/services_fixture.h"
#include "ui/dialog_launcher.h"
#include "ui/job_runner.h"
#include "ui/main_window.h"
#include "ui/usage_event_filter.h"

class QComboBox;

namespace brevane::test {

// Stands in for the progress window: notes what the main window looked like while
// the job ran and returns a chosen result.
class FakeRunner final : public JobRunner {
 public:
  int run(AppState& state) override;
  QPointer<QWidget> window;
  int result = 0;
  int runs = 0;
  bool windowVisibleDuringRun = true;
  int bootOptionDuringRun = 0;
  std::function<void(AppState&)> onRun;  // looks at what the job gets
};

// Stands in for the configuration list and hotfix windows.
class FakeDialogs final : public DialogLauncher {
 public:
  int configure() override { return onConfigure ? onConfigure() : 0; }
  void chooseHotfixes() override {
    if (onHotfixes) onHotfixes();
  }
  std::function<int()> onConfigure;
  std::function<void()> onHotfixes;
};

// Calls act with the modal window that the next action opens, from inside that
// window's own event loop. When none opens within five seconds the test fails and
// every modal window is closed, so that nothing hangs.
void WhenModal(std::function<void(QWidget*)> act);

// A removable drive of `size` bytes.
DriveRecord Drive(const std::string& root, std::uint64_t size, const std::string& vendor = "Kingston",
                  const std::string& product = "DataTraveler");

// The main window over its real model, with the world faked around it.
class WindowHarness : public ServicesFixture {
 public:
  WindowHarness();
  ~WindowHarness();
  WindowHarness(const WindowHarness&) = delete;
  WindowHarness& operator=(const WindowHarness&) = delete;

  // Builds, opens and shows the window.
  void open();
  template <typename T>
  T* find(const char* name) const {
    return window->findChild<T*>(QString::fromLatin1(name));
  }

  // ISO images made with xorriso in the test's folder: a release file and a
  // feature-flag file ("" for none).
  std::string iso(const std::string& name, const std::string& versionPath, const std::string& flags);
  // A System ISO of this auto-configuration level (0: no flag file).
  std::string levelIso(int level, bool pci = true);
  std::string diagIso();

  MemorySettings settings;
  RecentFiles recent;
  FakeDriveList drives;
  AppState state;
  MainWindowModel model;
  ScriptedFileChooser files;
  FakeRunner runner;
  FakeDialogs dialogs;
  AboutTextCache aboutText;
  UsageEventFilter usage;
  std::unique_ptr<MainWindow> window;
};

// The generic usage events as "dialog|item|detail" lines, for comparisons.
std::vector<std::string> GenericEvents(const UsageLog& usage);
std::vector<std::string> GenericEvents(const AppState& state);

// Opens the combo box's drop-down and clicks its entry `row`, as the operator does.
void PickFromPopup(QComboBox* combo, int row);
// The texts of a combo box's entries.
QStringList ItemTexts(const QComboBox* combo);

}  // namespace brevane::test
