// The main window writing through the real writer process (brevane-cli write
// --protocol) to a disk image file, read back with the ntfs-3g tools.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "app/warn_dialog_model.h"
#include "ui/main_window.h"
#include "ui/qt_messages.h"
#include "ui/writer_job_runner.h"
#include "ui_fixtures.h"

namespace brevane::test {
namespace {

class WindowWriterTest : public ::testing::Test {
 protected:
  WindowWriterTest()
      : runner(h.services, boxes, [this] { return h.model.writeTarget(); },
               {QString::fromLatin1(BREVANE_CLI_PATH), true}),
        window(h.model, {h.state, h.files, runner, h.dialogs, h.aboutText, std::string("000000201"), &h.usage}) {}

  void SetUp() override {
    boxes.setMainWindow(&window);
    window.start();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  template <typename T>
  static T* Child(QWidget* window, const char* name) {
    return window->findChild<T*>(QString::fromLatin1(name));
  }
  // Presses "Go!"; `drive` works the warning window that opens.
  void Go(std::function<void(QWidget*)> drive) {
    WhenModal(std::move(drive));
    QTest::mouseClick(Child<QPushButton>(&window, "ID_GO"), Qt::LeftButton);
  }

  WindowHarness h;
  QtMessages boxes;
  WriterJobRunner runner;
  MainWindow window;
};

// "&No" keeps an automatic-install entry for the next window; the diagnostics
// write after it must still reach the stick, with no menu.
TEST_F(WindowWriterTest, ADiagnosticsWriteAfterAnAutomaticInstallChoiceIsWritten) {
  const std::string image = h.dir / "stick.img";
  ASSERT_TRUE(window.takeIso(QString::fromStdString(h.levelIso(2))));
  h.files.answers.push_back(image);
  PickFromPopup(Child<QComboBox>(&window, "IDC_DESTINATION"), static_cast<int>(h.state.drives.size()));
  ASSERT_TRUE(Child<QPushButton>(&window, "ID_GO")->isEnabled());

  h.messages.answers = {MessageAnswer::Ok};  // the automatic install's question
  Go([](QWidget* w) {
    EXPECT_EQ(w->objectName(), "IDD_WARN");
    QTest::mouseClick(Child<QRadioButton>(w, "IDC_INSTALL_ON_BOOT_RADIO"), Qt::LeftButton);
    EXPECT_TRUE(Child<QComboBox>(w, "IDC_DEFAULT_BOOT_LISTBOX")->isEnabled());
    QTest::mouseClick(Child<QPushButton>(w, "IDCANCEL"), Qt::LeftButton);  // "&No"
  });
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(h.state.bootOption, 2);
  EXPECT_FALSE(std::filesystem::exists(image));

  ASSERT_TRUE(window.takeIso(QString::fromStdString(h.diagIso())));
  // The completion dialog of the job, once it comes, is closed as the operator does.
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [] {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (top->isVisible() && top->objectName() == QLatin1String("IDD_COMPLETED_OK")) {
        Child<QPushButton>(top, "IDCANCEL")->click();  // the upper OK of the short window
      }
    }
  });
  closer.start(20);
  Go([](QWidget* w) {
    EXPECT_EQ(w->objectName(), "IDD_WARN_DIAG");
    QTest::keyClicks(Child<QLineEdit>(w, "IDC_CONFIRM"), "yes");
    QTest::mouseClick(Child<QPushButton>(w, "IDOK"), Qt::LeftButton);
  });
  closer.stop();

  std::vector<std::string> shown;
  for (const Message& m : h.messages.shown) shown.push_back(m.text);
  EXPECT_EQ(shown, std::vector<std::string>{warn_text::kAutoInstallQuestion});
  ASSERT_FALSE(h.state.usage.specific().empty());
  EXPECT_EQ(h.state.usage.specific().back().item, "progress dialog return");
  EXPECT_EQ(h.state.usage.specific().back().detail, "0");

  // The partition starts 1 MiB into the image: the diagnostics tree, and no menu.
  const std::string part = h.dir / "part.img";
  Shell("dd if=" + Quote(image) + " of=" + Quote(part) + " bs=1M skip=1 status=none");
  EXPECT_EQ(Shell("ntfscat " + Quote(part) + " diag/VERSION"), "Halvern System R81.20\n");
  EXPECT_EQ(Shell("ntfsls " + Quote(part) + " | grep -c syslinux.cfg", 1), "0\n");
}

}  // namespace
}  // namespace brevane::test
