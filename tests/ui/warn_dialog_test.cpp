// The pre-write warning windows, opened by the main window's "Go!".
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <algorithm>

#include "app/warn_dialog_model.h"
#include "ui_fixtures.h"

namespace brevane::test {
namespace {

// The text of the message box that a boot entry carrying the reboot warning brings up. It is
// compared with the last shown message, once after the check box is ticked and once after the PCI
// menu's entry is picked.
constexpr const char* kStuckReboot =
    "The post-installation reboot is stuck while the Brevane USB is still plugged in and OS cannot be loaded.\n"
    "Make sure to remove the USB before rebooting the machine";

// Each test opens the main window on one ISO, presses "Go!" and drives the modal warning window
// through a callback. The callback must be registered before the click, because the click only
// returns once the window is closed.
class WarnDialogTest : public ::testing::Test {
 protected:
  // Opens the main window with this ISO and the first drive chosen.
  void OpenWith(const std::string& iso) {
    // ASSERT_TRUE below returns from this helper only, so a test that calls it goes on after a
    // disabled "Go!".
    h.open();
    h.window->takeIso(QString::fromStdString(iso));
    PickFromPopup(h.find<QComboBox>("IDC_DESTINATION"), 0);
    ASSERT_TRUE(h.find<QPushButton>("ID_GO")->isEnabled());
  }
  // Presses "Go!"; `drive` works the warning window that opens.
  void Go(std::function<void(QWidget*)> drive) {
    // mouseClick blocks inside the warning window's own event loop, so `drive` is queued first to
    // run there.
    WhenModal(std::move(drive));
    QTest::mouseClick(h.find<QPushButton>("ID_GO"), Qt::LeftButton);
  }
  // findChildren searches recursively, so labels inside nested layouts or group boxes are
  // collected too.
  static QStringList Labels(const QWidget* window) {
    QStringList texts;
    for (const QLabel* label : window->findChildren<QLabel*>()) texts.append(label->text());
    return texts;
  }
  // An absent line yields the list's length. With one string per generic event, EXPECT_LT against
  // EventCount then passes only for lines that were recorded.
  std::size_t IndexOf(const std::string& line) const {
    const std::vector<std::string> events = GenericEvents(h.state);
    return static_cast<std::size_t>(std::find(events.begin(), events.end(), line) - events.begin());
  }
  std::size_t EventCount() const { return h.state.usage.generic().size(); }

  WindowHarness h;
};

TEST_F(WarnDialogTest, TypingYesChoosingTheBootEntryAndYesStartTheWrite) {
  // Without the PCI flag: the three-entry menu, whose warning waits behind the check box.
  OpenWith(h.levelIso(2, false));
  // The fake runner returns 1, which comes back as the detail "1" of the "progress dialog return"
  // event checked at the end.
  h.runner.result = 1;
  Go([this](QWidget* w) {
    EXPECT_EQ(w->objectName(), "IDD_WARN");
    EXPECT_EQ(w->windowTitle(), "Warning");
    const QStringList labels = Labels(w);
    for (const char* text :
         {"Confirmation after device boot:",
          "This will completely erase the USB device, and replace its contents with a Strelon bootable ISO.",
          "Do you want to continue and overwrite?", "&Confirm by typing 'yes' below:"}) {
      EXPECT_TRUE(labels.contains(QString::fromUtf8(text))) << text;
    }
    ASSERT_NE(w->findChild<QLabel*>("IDI_warn"), nullptr);
    EXPECT_FALSE(w->findChild<QLabel*>("IDI_warn")->pixmap().isNull());
    auto* confirmRadio = w->findChild<QRadioButton*>("IDC_CONFIRM_BEFORE_INSTALL_RADIO");
    auto* installRadio = w->findChild<QRadioButton*>("IDC_INSTALL_ON_BOOT_RADIO");
    auto* options = w->findChild<QComboBox*>("IDC_DEFAULT_BOOT_LISTBOX");
    auto* keel = w->findChild<QCheckBox*>("IDC_KEEL_1_WARNING");
    auto* confirm = w->findChild<QLineEdit*>("IDC_CONFIRM");
    auto* yes = w->findChild<QPushButton*>("IDOK");
    auto* no = w->findChild<QPushButton*>("IDCANCEL");
    ASSERT_TRUE(confirmRadio && installRadio && options && keel && confirm && yes && no);
    EXPECT_EQ(confirmRadio->text(), "Show confirmation before installation begins");
    EXPECT_EQ(installRadio->text(), "Install automatically without confirmation");
    EXPECT_EQ(keel->text(), "Keel-1 appliance");
    EXPECT_EQ(yes->text(), "&Yes");
    EXPECT_EQ(no->text(), "&No");
    // The window starts locked: confirmation is chosen, the menu and check box are disabled, and
    // Yes waits for the typed word.
    EXPECT_TRUE(yes->isDefault());
    EXPECT_TRUE(confirmRadio->isChecked());
    EXPECT_FALSE(options->isEnabled());
    EXPECT_EQ(ItemTexts(options),
              (QStringList{"Halvern appliance (any model)", "Ruvo Zavido with console", "Ruvo Zavido with VGA"}));
    EXPECT_TRUE(keel->isVisible());
    EXPECT_FALSE(keel->isEnabled());
    EXPECT_FALSE(yes->isEnabled());

    // The automatic install asks first; Cancel (the default) keeps the confirmation.
    QTest::mouseClick(installRadio, Qt::LeftButton);
    EXPECT_EQ(h.messages.shown.back().text, warn_text::kAutoInstallQuestion);
    EXPECT_TRUE(confirmRadio->isChecked());
    EXPECT_FALSE(options->isEnabled());
    // The first click found no queued answer, so it got the default. Queueing Ok makes this second
    // click accept the automatic install.
    h.messages.answers.push_back(MessageAnswer::Ok);
    QTest::mouseClick(installRadio, Qt::LeftButton);
    EXPECT_TRUE(installRadio->isChecked());
    EXPECT_TRUE(options->isEnabled());
    EXPECT_TRUE(keel->isEnabled());  // the first entry carries the warning

    // Entry 1 carries no warning, so the check box turns off. Going back to entry 0 turns it on
    // again.
    PickFromPopup(options, 1);
    EXPECT_FALSE(keel->isEnabled());
    PickFromPopup(options, 0);
    ASSERT_TRUE(keel->isEnabled());
    const std::size_t before = h.messages.shown.size();
    QTest::mouseClick(keel, Qt::LeftButton);
    EXPECT_TRUE(keel->isChecked());
    // Ticking the box adds exactly one message, the stuck-reboot text.
    ASSERT_EQ(h.messages.shown.size(), before + 1);
    EXPECT_EQ(h.messages.shown.back().text, kStuckReboot);

    // "ye" leaves Yes disabled, and only the full "yes" enables it.
    QTest::keyClicks(confirm, "ye");
    EXPECT_FALSE(yes->isEnabled());
    QTest::keyClicks(confirm, "s");
    EXPECT_TRUE(yes->isEnabled());
    QTest::mouseClick(yes, Qt::LeftButton);
  });
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  // The run happens once, with the main window hidden. Entry 0 of this menu gives boot option 2,
  // while entry 2 of the PCI menu gives 4.
  EXPECT_EQ(h.runner.runs, 1);
  EXPECT_FALSE(h.runner.windowVisibleDuringRun);
  EXPECT_EQ(h.runner.bootOptionDuringRun, 2);
  EXPECT_TRUE(h.window->isVisible());
  ASSERT_FALSE(h.state.usage.specific().empty());
  EXPECT_EQ(h.state.usage.specific().back().item, "progress dialog return");
  EXPECT_EQ(h.state.usage.specific().back().detail, "1");
  // The written ISO is put at the front of the recent list.
  EXPECT_EQ(h.recent.isos().front(), h.state.iso.isoPath);

  // The hook records "Go!" before the window it opens records anything.
  EXPECT_LT(IndexOf("Halvern Brevane|ID_GO|button pressed"), IndexOf("Warning||init dialog"));
  EXPECT_LT(IndexOf("Warning||init dialog"), IndexOf("Warning|IDC_INSTALL_ON_BOOT_RADIO|button pressed"));
  EXPECT_LT(IndexOf("Warning|IDC_DEFAULT_BOOT_LISTBOX|combobox selection changed"), EventCount());
  EXPECT_LT(IndexOf("Warning|IDC_KEEL_1_WARNING|button pressed"), EventCount());
  // "&Yes" is the dialog's OK button, which the symbol table does not name.
  EXPECT_LT(IndexOf("Warning|1|button pressed"), EventCount());
}

// Without the flag argument the ISO gets the eleven-entry PCI menu. Here the stuck-reboot text
// comes as soon as the entry is picked, since no check box is shown.
TEST_F(WarnDialogTest, ThePciMenuWarnsAtOnceAndHidesTheCheckBox) {
  OpenWith(h.levelIso(2));
  // Accepts the automatic-install question that the radio click raises.
  h.messages.answers.push_back(MessageAnswer::Ok);
  Go([this](QWidget* w) {
    auto* options = w->findChild<QComboBox*>("IDC_DEFAULT_BOOT_LISTBOX");
    EXPECT_EQ(options->count(), 11);
    EXPECT_FALSE(w->findChild<QCheckBox*>("IDC_KEEL_1_WARNING")->isVisible());
    QTest::mouseClick(w->findChild<QRadioButton*>("IDC_INSTALL_ON_BOOT_RADIO"), Qt::LeftButton);
    PickFromPopup(options, 2);  // "Keel-1 appliances"
    EXPECT_EQ(h.messages.shown.back().text, kStuckReboot);
    QTest::keyClicks(w->findChild<QLineEdit*>("IDC_CONFIRM"), "yes");
    // Return in the text box presses the default Yes button.
    QTest::keyClick(w->findChild<QLineEdit*>("IDC_CONFIRM"), Qt::Key_Return);
  });
  EXPECT_EQ(h.runner.runs, 1);
  EXPECT_EQ(h.runner.bootOptionDuringRun, 4);
}

// Both windows are declined, the first with "yes" already typed and the second with Escape. The
// main window comes back each time and nothing is stored in the settings.
TEST_F(WarnDialogTest, NoAndEscapeWriteNothing) {
  OpenWith(h.levelIso(1));
  Go([](QWidget* w) {
    QTest::keyClicks(w->findChild<QLineEdit*>("IDC_CONFIRM"), "yes");
    QTest::mouseClick(w->findChild<QPushButton*>("IDCANCEL"), Qt::LeftButton);
  });
  Go([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
  EXPECT_EQ(h.runner.runs, 0);
  EXPECT_TRUE(h.window->isVisible());
  EXPECT_EQ(h.state.writeCount, 1);
  EXPECT_EQ(h.state.driveSizeText, "16.00 GB");  // set whether or not the write goes on
  EXPECT_TRUE(h.settings.values.empty());
}

// The diagnostics window has no radios, menu or check box, only the typed confirmation.
TEST_F(WarnDialogTest, TheDiagnosticsImageOnlyAsksForTheTypedYes) {
  OpenWith(h.diagIso());
  Go([](QWidget* w) {
    EXPECT_EQ(w->objectName(), "IDD_WARN_DIAG");
    EXPECT_EQ(w->findChild<QRadioButton*>(), nullptr);
    EXPECT_EQ(w->findChild<QComboBox*>(), nullptr);
    EXPECT_EQ(w->findChild<QCheckBox*>(), nullptr);
    EXPECT_TRUE(Labels(w).contains(
        "This will completely erase the USB device, and replace its contents with a diagnostic bootable ISO."));
    QTest::keyClicks(w->findChild<QLineEdit*>("IDC_CONFIRM"), "yes");
    QTest::mouseClick(w->findChild<QPushButton*>("IDOK"), Qt::LeftButton);
  });
  EXPECT_EQ(h.runner.runs, 1);
  // The diagnostics write sets this volume label, and the write count reaches 2 across the two
  // windows.
  EXPECT_EQ(h.state.volumeLabel, "DIAGLIVE");
  EXPECT_EQ(h.state.writeCount, 2);
}

}  // namespace
}  // namespace brevane::test
