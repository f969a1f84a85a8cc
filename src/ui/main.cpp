// brevane: the window. Runs as the logged-in user; writing a device is the writer
// process's business, which asks for the rights it needs itself.
#include <QApplication>
#include <QFile>
#include <QStyle>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "app/about_model.h"
#include "app/app_state.h"
#include "app/entry.h"
#include "app/main_window_model.h"
#include "app/recent_files.h"
#include "app/version_text.h"
#include "brevane_resources.h"
#include "platform/clock.h"
#include "platform/host_file_system.h"
#include "platform/linux/sysfs_drive_list.h"
#include "platform/messages.h"
#include "platform/process.h"
#include "platform/resources.h"
#include "platform/services.h"
#include "platform/system_error.h"
#include "ui/drive_watcher.h"
#include "ui/icons.h"
#include "ui/job_runner.h"
#include "ui/main_window.h"
#include "ui/qt_dialog_launcher.h"
#include "ui/qt_file_chooser.h"
#include "ui/qt_messages.h"
#include "ui/qt_settings.h"
#include "ui/single_instance.h"
#include "ui/usage_event_filter.h"
#include "ui/writer_job_runner.h"

namespace brevane {
namespace {

// The ISO argument: the first one that is no option, made absolute so that the
// running instance, whose folder may differ, finds it too.
QString IsoArgument(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.empty() || arg[0] == '-') continue;
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(arg, error);
    if (error) path = arg;
    return QFile::decodeName(QByteArray::fromStdString(path.lexically_normal().string()));
  }
  return {};
}

// Where the drive list reads the kernel's description of the disks. A test build
// takes it from the environment, so that an end-to-end test can show the window a
// loop device as a USB stick; the writer, started through pkexec with a cleared
// environment, still judges the device by the real tree.
SystemPaths DriveListPaths() {
  SystemPaths paths;
#ifdef BREVANE_TEST_SWITCHES
  if (const char* sysfs = std::getenv("BREVANE_TEST_SYSFS_ROOT"); sysfs && *sysfs) paths.sysfs = sysfs;
  if (const char* dev = std::getenv("BREVANE_TEST_DEV_ROOT"); dev && *dev) paths.dev = dev;
#endif
  return paths;
}

// The entry's outside world for the window.
class WindowHooks final : public EntryHooks {
 public:
  WindowHooks(QApplication& app, Services& services, QtMessages& messages, QString iso)
      : app_(app),
        services_(services),
        messages_(messages),
        iso_(std::move(iso)),
        instance_(SingleInstance::DefaultSocketPath()) {}

  bool acquireSingleInstance() override {
    switch (instance_.start()) {
      case SingleInstance::Start::First: return true;
      case SingleInstance::Start::Running: return false;
      case SingleInstance::Start::Unguarded:
        std::cerr << "brevane: cannot listen on " << instance_.socketPath().toStdString()
                  << "; a second start will open a second window\n";
        return true;
    }
    return false;
  }
  void releaseSingleInstance() override { instance_.release(); }
  void raiseRunningInstance() override {
    const std::optional<QString> reply = instance_.handOver(iso_, qgetenv("XDG_ACTIVATION_TOKEN"));
    if (reply && !reply->isEmpty()) std::cout << reply->toStdString() << '\n';
  }
  // The window needs no rights of its own.
  bool isAdministrator() override { return true; }
  void runMainWindow(AppState& state) override;

 private:
  QApplication& app_;
  Services& services_;
  QtMessages& messages_;
  QString iso_;
  SingleInstance instance_;
};

void WindowHooks::runMainWindow(AppState& state) {
  UsageEventFilter usage(state.usage, services_.clock);
  app_.installEventFilter(&usage);
  QtSettings settings;
  RecentFiles recent(settings);
  SysfsDriveList drives(DriveListPaths());
  MainWindowModel model(state, services_, drives, recent);
  QtFileChooser files;
  WriterJobRunner runner(services_, messages_, [&model] { return model.writeTarget(); },
                         {.writerProgram = {}, .userIsRoot = {}});
  QtDialogLauncher dialogs({state.config, services_, files, recent, state.usage, &usage});
  AboutTextCache aboutText(services_.resources);
  MainWindow window(model, {state, files, runner, dialogs, aboutText, ConfiguredProductVersion(), &usage});
  messages_.setMainWindow(&window);
  files.setMainWindow(&window);
  dialogs.setOwner(&window);

  DriveWatcher watcher;
  QObject::connect(&watcher, &DriveWatcher::drivesChanged, &window, &MainWindow::onDevicesChanged);
  if (int error = watcher.start()) {
    std::cerr << "brevane: no device notifications (" << SystemErrorText(error)
              << "); the drive list is read when the window opens\n";
  }
  instance_.setHandler([&window](const QString& iso, const QByteArray& token) -> QString {
    window.bringToFront(token);
    if (iso.isEmpty()) return {};
    if (!window.takeIso(iso)) return QStringLiteral("Brevane is running and busy; it did not take %1").arg(iso);
    return QStringLiteral("Brevane is running and took %1").arg(iso);
  });

  window.start();
  if (!iso_.isEmpty()) window.takeIso(iso_);
  QObject::connect(&window, &QDialog::finished, &app_, &QCoreApplication::quit);
  window.show();
  app_.exec();
  instance_.setHandler({});
  app_.removeEventFilter(&usage);
}

}  // namespace
}  // namespace brevane

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv, argv + argc);
  if (std::find(args.begin() + 1, args.end(), "--version") != args.end()) {
    std::cout << brevane::VersionText("brevane", brevane::ConfiguredProductVersion()) << '\n';
    return 0;
  }

  QApplication app(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("Halvern"));
  QApplication::setApplicationName(QStringLiteral("Brevane"));
  QApplication::setApplicationVersion(QStringLiteral(BREVANE_VERSION));
  QApplication::setDesktopFileName(QStringLiteral("com.halvern.Brevane"));
  QApplication::setWindowIcon(brevane::ApplicationIcon());
  // The main window hides itself while a write runs; the last box closing then
  // must not end the program.
  QApplication::setQuitOnLastWindowClosed(false);

  brevane::QtMessages messages;
  brevane::ScratchFolder folder;
  if (int error = brevane::ScratchFolder::Private(folder)) {
    messages.show(
        brevane::ErrorBox("Brevane cannot use its private temporary folder.\n" + brevane::SystemErrorText(error),
                          brevane::kProgramCaption));
    return 1;
  }
  const std::string& scratchDir = folder.path();
  brevane::SystemClock clock;
  brevane::EmbeddedResources resources(brevane::embedded::brevane_resources());
  brevane::HostFileSystem scratch(scratchDir);
  brevane::Services services{messages, clock, resources, scratch, scratchDir};
  brevane::AppState state;
  brevane::WindowHooks hooks(app, services, messages, brevane::IsoArgument(argc, argv));
  return brevane::RunEntry(args, state, hooks, messages, scratch);
}
