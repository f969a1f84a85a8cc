// Renders every window of this folder to PNG files for people to look at
// (scripts/screenshots.sh). Skipped unless BREVANE_SCREENSHOT_DIR names a folder.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QTest>

#include "app/completion_model.h"
#include "app/progress_window_model.h"
#include "app/warn_dialog_model.h"
#include "brevane_resources.h"
#include "iso/iso_fixtures.h"
#include "ui/about_dialog.h"
#include "ui/completion_dialog.h"
#include "ui/progress_window.h"
#include "ui/warn_dialog.h"
#include "ui_fixtures.h"

namespace brevane::test {
namespace {

// Each test writes its PNGs into the folder that SetUp reads, so the fixture keeps no state but
// that path.
class Screenshots : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = qEnvironmentVariable("BREVANE_SCREENSHOT_DIR");
    // A skip in SetUp also skips the test body, so no window is built when the variable is empty.
    if (folder.isEmpty()) GTEST_SKIP() << "BREVANE_SCREENSHOT_DIR is not set";
    // mkpath also creates missing parent folders, and succeeds when the folder already exists.
    QDir().mkpath(folder);
  }
  void save(QWidget* window, const char* name) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // After exposure the window gets another 100 ms of event processing before grab() paints it
    // into a pixmap.
    QTest::qWait(100);
    const QString file = folder + "/" + name + ".png";
    ASSERT_TRUE(window->grab().save(file)) << file.toStdString();
  }
  // A warning window as "Go!" opens it for an ISO with these properties.
  void saveWarning(ReleaseKind kind, bool pci, const char* name, bool automatic = false) {
    AppState state;
    state.iso.kind = kind;
    state.iso.flags.pci = pci;
    RecordingMessages messages;
    FakeClock clock;
    WarnDialogModel model(state, messages, clock);
    model.open();
    // The automatic variant queues an Ok answer before the click, so it is already waiting when
    // the click asks the messages fake for one.
    if (automatic) {
      messages.answers.push_back(MessageAnswer::Ok);
      model.clickInstallOnBoot();
    }
    // The dialog is built after the model calls, so it shows the model as open() and the click
    // left it.
    WarnDialog dialog(model, nullptr);
    save(&dialog, name);
  }

  QString folder;
};

TEST_F(Screenshots, MainWindow) {
  WindowHarness h;
  const std::string level2 = h.levelIso(2);
  // The longest release text the status line gets.
  const std::string longName = h.dir / "long.iso";
  // The version file holds a 99-character line, eight characters then 91 'W', and the SETUP file
  // below marks the image auto-configured at version 3.
  WriteFile(h.dir / "tree-long/system/base/VERSION", "Halvern " + std::string(91, 'W') + "\n");
  WriteFile(h.dir / "tree-long/system/base/SETUP", "AUTO_CONFIG=yes\nAUTO_CONFIG_VERSION=3\n");
  MakeIso(h.dir / "tree-long", longName, IsoFlavour::RockRidge);
  // The recent list is set before open(), so the window is built with it in place.
  h.settings.values[kRecentIsosValue] = std::vector<std::string>{level2};
  h.open();
  save(h.window.get(), "main_start");
  h.window->takeIso(QString::fromStdString(level2));
  // The destination is chosen through the real drop-down, at row 0, so the screenshot shows the
  // state that a mouse pick leaves.
  PickFromPopup(h.find<QComboBox>("IDC_DESTINATION"), 0);
  save(h.window.get(), "main_level2_drive");
  // Nothing creates images/missing-release.iso, so this take captures the error state.
  h.window->takeIso(QString::fromStdString(h.dir / "images/missing-release.iso"));
  save(h.window.get(), "main_error");
  h.window->takeIso(QString::fromStdString(longName));
  save(h.window.get(), "main_long_release");
}

TEST_F(Screenshots, WarningWindows) {
  saveWarning(ReleaseKind::System, false, "warn");
  saveWarning(ReleaseKind::System, false, "warn_automatic", true);
  saveWarning(ReleaseKind::System, true, "warn_pci");
  saveWarning(ReleaseKind::Diag, true, "warn_diag");
}

TEST_F(Screenshots, AboutBox) {
  EmbeddedResources resources(embedded::brevane_resources());
  AboutTextCache text(resources);
  AboutModel model(text, std::string("000000201"));
  AboutDialog dialog(model, nullptr);
  save(&dialog, "about");
}

// A job with hotfixes half way: formatting done, the stick made bootable, the
// hotfixes at 42 % and the ISO copy just started.
TEST_F(Screenshots, ProgressWindow) {
  RecordingMessages messages;
  ProgressWindowModel model(messages, "/home/operator/isos/Halvern_R82.10_System_T512.iso", "3.21 GB", "/dev/sdb",
                            "16.00 GB", 2);
  ProgressWindow window(model, CompletionModel(JobStage::Done, ReleaseKind::System, 1), nullptr);
  window.setStepsText("0 of 4 steps have completed successfully");
  // addStepRow counts steps from 1, while markRowCompleted and setStepRow count rows from 0: step
  // 3 is row 2.
  window.addStepRow(1, "Formatting");
  window.markRowCompleted(0);
  window.addStepRow(2, "Making bootable");
  window.markRowCompleted(1);
  window.setStepsText("2 out of 4 steps have completed successfully");
  window.addStepRow(3, "Copy Hotfixes");
  window.setStepRow(2, "42", "00:00:12");
  window.addStepRow(4, "Copying ISO file");
  window.setStepRow(3, "0", "Calculating");
  window.setOverallBar(23);
  window.setElapsedText("00:01:47");
  save(&window, "progress");
}

TEST_F(Screenshots, CompletionDialogs) {
  // The two models differ only in their third argument; each is opened before its dialog is built
  // from it.
  CompletionModel plain(JobStage::Done, ReleaseKind::System, 1);
  plain.open();
  // The name ends in an underscore because short is a C++ keyword.
  CompletionDialog short_(plain, nullptr);
  save(&short_, "completed");
  CompletionModel warned(JobStage::Done, ReleaseKind::System, 3);
  warned.open();
  CompletionDialog full(warned, nullptr);
  save(&full, "completed_warning");
}

}  // namespace
}  // namespace brevane::test
