// The main window driven as the operator drives it, over its real model.
#include <QtTest/qtestspontaneevent.h>
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <filesystem>

#include "app/image_size.h"
#include "app/remote_write_job.h"
#include "app/writer_protocol.h"
#include "autoconf/appliance_config.h"
#include "iso/iso_fixtures.h"
#include "ui/status_line_widget.h"
#include "ui_fixtures.h"

namespace brevane::test {
namespace {

class MainWindowTest : public ::testing::Test {
 protected:
  // Each accessor finds a control of the main window by its object name through the harness.
  QComboBox* Iso() const { return h.find<QComboBox>("IDC_ISO_FILENAME"); }
  QComboBox* Destination() const { return h.find<QComboBox>("IDC_DESTINATION"); }
  QPushButton* Button(const char* name) const { return h.find<QPushButton>(name); }
  StatusLineWidget* Status() const { return h.find<StatusLineWidget>("IDC_ISO_MSG"); }
  QLabel* Label(const char* name) const { return h.find<QLabel>(name); }
  std::string StatusText() const {
    // Joins the icon symbol, title and message with "|". An info line reads "IDI_INFO||System
    // R81.20 release was detected" with an empty title, and an absent line reads "||".
    return (Status()->iconSymbol() + "|" + Status()->title() + "|" + Status()->message()).toStdString();
  }
  // Types a path into the ISO box and leaves it with Tab.
  void TypeIso(const std::string& path) {
    QComboBox* iso = Iso();
    iso->setFocus();
    // Selecting all first makes the typed path replace the box's text instead of extending it. The
    // Tab then leaves the box, which is when a typed path is detected.
    iso->lineEdit()->selectAll();
    QTest::keyClicks(iso, QString::fromStdString(path));
    QTest::keyClick(iso, Qt::Key_Tab);
  }
  bool HasEvent(const std::string& line) const {
    // Matches a whole "window|control|event" line among the generic usage events of the harness
    // state.
    const std::vector<std::string> events = GenericEvents(h.state);
    return std::find(events.begin(), events.end(), line) != events.end();
  }
  std::vector<std::string> ShownTexts() const {
    std::vector<std::string> texts;
    for (const Message& m : h.messages.shown) texts.push_back(m.text);
    return texts;
  }

  WindowHarness h;
};

TEST_F(MainWindowTest, OpensWithItsStepsAndNothingChosen) {
  // Seeded before open, so the ISO box lists these two paths in the stored order with none chosen.
  h.settings.values[kRecentIsosValue] = std::vector<std::string>{"/isos/b.iso", "/isos/a.iso"};
  h.open();
  MainWindow& window = *h.window;
  EXPECT_EQ(window.windowTitle(), "Halvern Brevane");
  EXPECT_FALSE(window.windowIcon().isNull());

  // Each button's object name, caption and enabled state at start: only Browse, About and Exit can
  // be pressed before an ISO is named.
  const struct {
    const char* name;
    const char* text;
    bool enabled;
  } buttons[] = {{"IDC_BROWSE", "Browse...", true},
                 {"ID_DO_CONFIGURE", "Configure...", false},
                 {"ID_ADD_HOTFIX", "Select...", false},
                 {"ID_HELPME", "About", true},
                 {"ID_GO", "Go!", false},
                 {"ID_EXIT", "Exit", true}};
  for (const auto& b : buttons) {
    SCOPED_TRACE(b.name);
    ASSERT_NE(Button(b.name), nullptr);
    EXPECT_EQ(Button(b.name)->text(), b.text);
    EXPECT_EQ(Button(b.name)->isEnabled(), b.enabled);
  }
  // As the default button, Go is what Enter presses when no other button takes the key.
  EXPECT_TRUE(Button("ID_GO")->isDefault());

  // The step labels, with the mnemonics that take the focus to their boxes.
  QStringList labels;
  // Collects every label's text and checks for the five step captions; the & marks each Alt
  // mnemonic.
  for (const QLabel* label : window.findChildren<QLabel*>()) labels.append(label->text());
  for (const char* text :
       {"Select &source ISO file:", "Device configuration", "Select hotfixes:", "Select &destination drive:",
        "Halvern installation ISO will be transferred to a USB flash device"}) {
    EXPECT_TRUE(labels.contains(QString::fromUtf8(text))) << text;
  }
  // Alt+D and Alt+S move the focus to the destination and ISO boxes through their labels'
  // mnemonics.
  QTest::keyClick(&window, Qt::Key_D, Qt::AltModifier);
  EXPECT_EQ(QApplication::focusWidget(), Destination());
  QTest::keyClick(&window, Qt::Key_S, Qt::AltModifier);
  EXPECT_EQ(QApplication::focusWidget(), Iso());  // its edit field passes the focus and the keys to it

  EXPECT_EQ(Label("IDC_MSG_CONFIGURED")->text(), "Default configuration");
  EXPECT_TRUE(Label("IDC_MSG_CONFIGURED")->isVisible());
  EXPECT_EQ(Label("IDC_MSG_HOTFIX")->text(), "No hotfixes were selected");
  EXPECT_EQ(StatusText(), "||");  // no status line before an ISO is named

  EXPECT_TRUE(Iso()->isEditable());
  EXPECT_EQ(ItemTexts(Iso()), (QStringList{"/isos/b.iso", "/isos/a.iso"}));
  EXPECT_EQ(Iso()->currentText(), "");
  // The plugged drives, each shown as the device and then the model in parentheses, followed by
  // the entry that asks for an image file.
  EXPECT_EQ(ItemTexts(Destination()),
            (QStringList{"/dev/sdb    (Kingston DataTraveler)", "/dev/sdc    (Tiny Stick)", "Disk image file..."}));
  // Index -1 means that no drive is chosen.
  EXPECT_EQ(Destination()->currentIndex(), -1);

  // Each icon is a label with a non-null pixmap.
  for (const char* icon :
       {"IDI_DOK", "IDI_NUM_1_WHITE_BG", "IDI_NUM_2_WHITE_BG", "IDI_NUM_3_WHITE_BG", "IDI_NUM_4_WHITE_BG"}) {
    SCOPED_TRACE(icon);
    ASSERT_NE(Label(icon), nullptr);
    EXPECT_FALSE(Label(icon)->pixmap().isNull());
  }
  ASSERT_FALSE(GenericEvents(h.state).empty());
  // Opening the window records its init event before any other generic event.
  EXPECT_EQ(GenericEvents(h.state).front(), "Halvern Brevane||init dialog");
}

// Switching to another window (another application's alike) is leaving the box:
// the window loses the focus with the active-window reason.
TEST_F(MainWindowTest, ATypedPathIsDetectedWhenTheOperatorSwitchesAway) {
  const std::string iso = h.levelIso(2);
  h.open();
  // The main window has to be active first, or activating another window would not take its focus
  // away.
  h.window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(h.window.get()));
  Iso()->setFocus();
  QTest::keyClicks(Iso(), QString::fromStdString(iso));
  EXPECT_EQ(StatusText(), "||");
  // A second top-level window takes the activation; it is destroyed when the test ends.
  QWidget elsewhere;
  elsewhere.setWindowTitle("Another program");
  elsewhere.show();
  elsewhere.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
  // Activation changes arrive through the window system, so the test waits for the status line
  // instead of reading it at once.
  EXPECT_TRUE(QTest::qWaitFor([this] { return StatusText() == "IDI_INFO||System R81.20 release was detected"; }))
      << StatusText();
  EXPECT_TRUE(Button("ID_DO_CONFIGURE")->isEnabled());
}

TEST_F(MainWindowTest, ATypedPathIsDetectedWhenTheBoxIsLeft) {
  const std::string iso = h.levelIso(2);
  h.open();
  Iso()->setFocus();
  QTest::keyClicks(Iso(), QString::fromStdString(iso));
  EXPECT_EQ(StatusText(), "||");  // typing alone detects nothing
  // Tab leaves the box, which detects the release and enables both the Configure and Select steps.
  QTest::keyClick(Iso(), Qt::Key_Tab);
  EXPECT_EQ(StatusText(), "IDI_INFO||System R81.20 release was detected");
  EXPECT_TRUE(Button("ID_DO_CONFIGURE")->isEnabled());
  EXPECT_TRUE(Button("ID_ADD_HOTFIX")->isEnabled());
  // The filter logged the box getting and losing the focus.
  EXPECT_TRUE(HasEvent("Halvern Brevane|IDC_ISO_FILENAME|combobox get focus"));
  EXPECT_TRUE(HasEvent("Halvern Brevane|IDC_ISO_FILENAME|combobox lost focus"));

  // Enter takes a newly typed path too, before "Go!" could act on the old one.
  Iso()->setFocus();
  Iso()->lineEdit()->selectAll();
  // The folder holds no gone.iso, so Enter yields the file-not-found line.
  QTest::keyClicks(Iso(), QString::fromStdString(h.dir / "gone.iso"));
  QTest::keyClick(Iso(), Qt::Key_Return);
  EXPECT_EQ(StatusText(), "IDI_ERROR_I|Error:|file not found");
}

TEST_F(MainWindowTest, ALongPathIsKeptWholeAndRefusedOnTheStatusLine) {
  const std::string kTooLong =
      "IDI_ERROR_I|Error:|The path of the ISO file is longer than 259 characters. Move the file to a shorter path.";
  // An image at a path of exactly 259 characters: one more and the box used to cut
  // the text back to it, taking the longer path for this image.
  const std::string folder = h.dir / std::string(120, 'd');
  std::filesystem::create_directories(folder);
  // With a 150-character folder this is 259 - 150 - 5 = 104 'a's, and 150 + 1 + 104 + 4 = 259
  // characters in all.
  const std::string longest = folder + "/" + std::string(259 - folder.size() - 5, 'a') + ".iso";
  ASSERT_EQ(longest.size(), 259u);
  // The copy is a detectable level 2 image, so the longest allowed path must pass.
  std::filesystem::copy_file(h.levelIso(2), longest);
  // One character over the limit: 260.
  const std::string tooLong = longest + "x";
  h.open();

  TypeIso(longest);
  EXPECT_EQ(StatusText(), "IDI_INFO||System R81.20 release was detected");

  // Pasted, then typed: the box holds every character and the line says why not.
  Iso()->setFocus();
  Iso()->lineEdit()->selectAll();
  QApplication::clipboard()->setText(QString::fromStdString(tooLong));
  // Pasting with Ctrl+V from the clipboard enters all 260 characters at once.
  QTest::keyClick(Iso()->lineEdit(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(Iso()->currentText().toStdString(), tooLong);
  QTest::keyClick(Iso(), Qt::Key_Tab);
  EXPECT_EQ(StatusText(), kTooLong);
  // A refused path also keeps Configure disabled.
  EXPECT_FALSE(Button("ID_DO_CONFIGURE")->isEnabled());

  TypeIso(longest);
  const std::string typed = std::string(300, 'p');
  // A 300-character path that names no file still gets the length error rather than file not
  // found, so length is judged first.
  TypeIso(typed);
  EXPECT_EQ(Iso()->currentText().toStdString(), typed);
  EXPECT_EQ(StatusText(), kTooLong);

  // Browse answered with the over-long path puts the path in the box whole and shows the same
  // refusal.
  h.files.answers.push_back(tooLong);
  QTest::mouseClick(Button("IDC_BROWSE"), Qt::LeftButton);
  EXPECT_EQ(Iso()->currentText().toStdString(), tooLong);
  EXPECT_EQ(StatusText(), kTooLong);
}

TEST_F(MainWindowTest, AnEntryOfTheRecentListIsDetected) {
  const std::string iso = h.levelIso(1);
  // Entry 0 names no file; entry 1 is the level 1 image that the popup pick chooses.
  h.settings.values[kRecentIsosValue] = std::vector<std::string>{h.dir / "missing.iso", iso};
  h.open();
  PickFromPopup(Iso(), 1);
  EXPECT_EQ(Iso()->currentText().toStdString(), iso);
  EXPECT_EQ(StatusText(), "IDI_INFO||System R81.20 release was detected");
  EXPECT_TRUE(Button("ID_DO_CONFIGURE")->isEnabled());
  // Level 1 allows configuration but not hotfixes, and the hotfix line says so.
  EXPECT_FALSE(Button("ID_ADD_HOTFIX")->isEnabled());
  EXPECT_EQ(Label("IDC_MSG_HOTFIX")->text(), "Hotfix configuration is not supported");
  EXPECT_TRUE(HasEvent("Halvern Brevane|IDC_ISO_FILENAME|combobox selection changed"));
}

TEST_F(MainWindowTest, BrowseStartsInTheTypedFolderAndDetectsTheChosenFile) {
  const std::string iso = h.levelIso(2);
  h.open();
  Iso()->setFocus();
  // The typed path's folder, with its trailing slash, is where the first file request starts.
  QTest::keyClicks(Iso(), "/srv/images/old.iso");
  h.files.answers.push_back(std::nullopt);  // cancelled: nothing changes
  QTest::mouseClick(Button("IDC_BROWSE"), Qt::LeftButton);
  EXPECT_EQ(Iso()->currentText(), "/srv/images/old.iso");
  h.files.answers.push_back(iso);
  QTest::mouseClick(Button("IDC_BROWSE"), Qt::LeftButton);
  EXPECT_EQ(Iso()->currentText().toStdString(), iso);
  EXPECT_EQ(StatusText(), "IDI_INFO||System R81.20 release was detected");
  ASSERT_EQ(h.files.asked.size(), 2u);
  EXPECT_EQ(h.files.asked[0].request.folder, "/srv/images/");
  // ISO images come first, then all files.
  EXPECT_EQ(h.files.asked[0].request.filters, (std::vector<FileFilter>{{"ISO Images", "*.ISO"}, {"All", "*.*"}}));
  EXPECT_TRUE(HasEvent("Halvern Brevane|IDC_BROWSE|button pressed"));
}

// Each case types one path with a drive already chosen, so Go depends on the ISO alone. Go is on
// for levels 0 to 2 and for an unknown release, and off for a missing file or a non-image.
TEST_F(MainWindowTest, EachStatusRowShowsItsLineAndEnablesTheStepsItAllows) {
  test::WriteFile(h.dir / "notes.txt", "not an image");
  const struct {
    std::string path;
    const char* status;
    bool configure, hotfix, go;
    const char* configuration;
    const char* hotfixes;
  } cases[] = {
      {h.levelIso(1), "IDI_INFO||System R81.20 release was detected", true, false, true, "Manual configuration",
       "Hotfix configuration is not supported"},
      {h.levelIso(2), "IDI_INFO||System R81.20 release was detected", true, true, true, "Manual configuration",
       "No hotfixes were selected"},
      {h.levelIso(0), "IDI_INFO||System R81.20 release was detected", false, false, true,
       "Automatic configuration is not supported", "Hotfix configuration is not supported"},
      {h.iso("unknown", "readme.txt", "AUTO_CONFIG=yes\n"), "IDI_WARN_I|Warning:|unable to detect release", true, false,
       true, "Manual configuration", "Hotfix configuration is not supported"},
      {h.dir / "missing.iso", "IDI_ERROR_I|Error:|file not found", false, false, false,
       "Automatic configuration is not supported", "Hotfix configuration is not supported"},
      {h.dir / "notes.txt", "IDI_ERROR_I|Error:|file does not seem to be a valid ISO", false, false, false,
       "Automatic configuration is not supported", "Hotfix configuration is not supported"},
  };
  h.open();
  // The first drive is picked before the loop and stays chosen through every case.
  PickFromPopup(Destination(), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    TypeIso(c.path);
    EXPECT_EQ(StatusText(), c.status);
    EXPECT_EQ(Button("ID_DO_CONFIGURE")->isEnabled(), c.configure);
    EXPECT_EQ(Button("ID_ADD_HOTFIX")->isEnabled(), c.hotfix);
    EXPECT_EQ(Button("ID_GO")->isEnabled(), c.go);
    EXPECT_EQ(Label("IDC_MSG_CONFIGURED")->text(), c.configuration);
    EXPECT_EQ(Label("IDC_MSG_HOTFIX")->text(), c.hotfixes);
  }
}

TEST_F(MainWindowTest, TheStepWindowsResultsShowAndALevelChangeResetsThem) {
  const std::string level2 = h.levelIso(2);
  // Another image that also declares version 2 in its VERSION file.
  const std::string alsoLevel2 = h.iso("other2", "system/base/VERSION", "AUTO_CONFIG=yes\nAUTO_CONFIG_VERSION=2\n");
  const std::string level3 = h.levelIso(3);
  h.open();
  TypeIso(level2);
  ApplianceConfig own = DefaultRecord(2);
  own.mac = "00:11:22:33:44:55";
  // The stub configure window adds one record and answers 1, so the list holds the default record
  // and this one.
  h.dialogs.onConfigure = [&] {
    h.state.config.appliances.push_back(own);
    return 1;
  };
  h.dialogs.onHotfixes = [&] { h.state.config.hotfixes = {"/hf/a.tgz", "/hf/b.tgz"}; };
  QTest::mouseClick(Button("ID_DO_CONFIGURE"), Qt::LeftButton);
  QTest::mouseClick(Button("ID_ADD_HOTFIX"), Qt::LeftButton);
  // The configuration line must match the summary built for these two records.
  const QString summary = QString::fromStdString(configurationSummary(h.state.config.appliances));
  EXPECT_EQ(Label("IDC_MSG_CONFIGURED")->text(), summary);
  EXPECT_EQ(Label("IDC_MSG_HOTFIX")->text(), "2 hotfixes were selected");

  // A cancelled list goes back to what was committed.
  h.dialogs.onConfigure = [&] {
    h.state.config.appliances.clear();
    return 0;
  };
  // Answering 0 after clearing the list brings back the two committed records and the same
  // summary.
  QTest::mouseClick(Button("ID_DO_CONFIGURE"), Qt::LeftButton);
  EXPECT_EQ(h.state.config.appliances.size(), 2u);
  EXPECT_EQ(Label("IDC_MSG_CONFIGURED")->text(), summary);

  TypeIso(alsoLevel2);  // the same level keeps them
  EXPECT_EQ(Label("IDC_MSG_HOTFIX")->text(), "2 hotfixes were selected");
  EXPECT_EQ(h.state.config.appliances.size(), 2u);
  // A level 3 image drops the hotfixes and leaves a single record.
  TypeIso(level3);
  EXPECT_EQ(Label("IDC_MSG_HOTFIX")->text(), "No hotfixes were selected");
  EXPECT_EQ(h.state.config.appliances.size(), 1u);
  EXPECT_TRUE(h.state.config.hotfixes.empty());
}

TEST_F(MainWindowTest, GoRefusesWithoutAnIsoADriveOrRoom) {
  // Drive 1 reports a 1000-byte partition, which gives the third refusal.
  h.drives.plugged[1].partitionSize = 1000;
  h.open();
  QPushButton* go = Button("ID_GO");
  // "Go!" stays disabled until both are chosen; were it pressed anyway, the model
  // says what is missing.
  EXPECT_FALSE(go->isEnabled());
  // Emitting clicked runs the handler even while the button is disabled, which a mouse click would
  // not do.
  emit go->clicked();
  TypeIso(h.levelIso(1));
  EXPECT_FALSE(go->isEnabled());
  emit go->clicked();
  PickFromPopup(Destination(), 1);
  ASSERT_TRUE(go->isEnabled());
  QTest::mouseClick(go, Qt::LeftButton);
  // One box per press, in order: no ISO, then no drive, then a drive that is too small.
  EXPECT_EQ(ShownTexts(), (std::vector<std::string>{"Choose an ISO file", "Choose a USB device",
                                                    "The target partition is too small for this ISO image and "
                                                    "hotfixes."}));
  for (const Message& m : h.messages.shown) {
    EXPECT_EQ(m.caption, "Brevane");
    EXPECT_EQ(m.icon, MessageIcon::Error);
  }
  // No write ran, and no modal window is left open.
  EXPECT_EQ(h.runner.runs, 0);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(MainWindowTest, ADeviceArrivalClosesTheDropDownAndClearsTheChoice) {
  h.open();
  TypeIso(h.levelIso(1));
  PickFromPopup(Destination(), 0);
  ASSERT_TRUE(Button("ID_GO")->isEnabled());
  Destination()->showPopup();
  ASSERT_TRUE(QTest::qWaitFor([this] { return Destination()->view()->isVisible(); }));

  // Another disk's change (a loop device, a partition table read again) is nothing
  // to the operator: the list stays open and the choice stays.
  h.window->onDevicesChanged({{DriveEvent::Kind::Changed, "/dev/loop0"}});  // what the udev notifier calls
  // A short wait gives the popup time to close if it were going to.
  QTest::qWait(50);
  EXPECT_TRUE(Destination()->view()->isVisible());
  EXPECT_EQ(Destination()->currentIndex(), 0);
  // The change event did not make the window list the drives again.
  EXPECT_EQ(h.drives.enumerations, 1);

  h.drives.plugged.push_back(Drive("/dev/sdd", 32'000'000'000, "SanDisk", "Ultra"));
  // An arrival enumerates the drives again, closes the open list, adds the new stick before the
  // image entry and clears the choice, so Go turns off.
  h.window->onDevicesChanged({{DriveEvent::Kind::Arrived, "/dev/sdd"}});
  EXPECT_TRUE(QTest::qWaitFor([this] { return !Destination()->view()->isVisible(); }));
  EXPECT_EQ(ItemTexts(Destination()), (QStringList{"/dev/sdb    (Kingston DataTraveler)", "/dev/sdc    (Tiny Stick)",
                                                   "/dev/sdd    (SanDisk Ultra)", "Disk image file..."}));
  EXPECT_EQ(Destination()->currentIndex(), -1);
  EXPECT_FALSE(Button("ID_GO")->isEnabled());
  EXPECT_EQ(h.drives.enumerations, 2);
}

TEST_F(MainWindowTest, TheImageFileEntryAsksForAFileAndWritesItAtTheSizeTheWriteNeeds) {
  const std::string iso = h.levelIso(2);
  h.open();
  TypeIso(iso);
  PickFromPopup(Destination(), 0);
  PickFromPopup(Destination(), 2);  // cancelled: the drive stays chosen
  EXPECT_EQ(Destination()->currentIndex(), 0);
  ASSERT_EQ(h.files.asked.size(), 1u);
  // The cancelled pick still made one save request.
  EXPECT_EQ(h.files.asked[0].kind, "save");

  const std::string image = h.dir / "stick.img";
  h.files.answers.push_back(image);
  PickFromPopup(Destination(), 2);
  EXPECT_EQ(Destination()->currentIndex(), 2);
  // The chosen image shows as its path with the disk image label.
  EXPECT_EQ(Destination()->currentText().toStdString(), image + "    (Disk image file)");
  ASSERT_TRUE(Button("ID_GO")->isEnabled());

  WhenModal([](QWidget* warning) {
    // The confirmation needs "yes" typed into its field before Enter accepts.
    QTest::keyClicks(warning->findChild<QLineEdit*>("IDC_CONFIRM"), "yes");
    QTest::keyClick(warning, Qt::Key_Return);  // "&Yes" is the default
  });
  QTest::mouseClick(Button("ID_GO"), Qt::LeftButton);
  EXPECT_EQ(h.runner.runs, 1);
  EXPECT_EQ(h.state.targetRoot, image);
  // The image file is made at the size computed from the payload of the ISO and the configuration.
  EXPECT_EQ(h.state.targetDiskSize, ImageSizeFor(ImagePayloadBytes(iso, h.state.config)));
}

// The check box under the destination decides whether the writer reads the stick
// back: its state at "Go!" is the request's, and the next start finds it as left.
TEST_F(MainWindowTest, TheVerifyBoxReachesTheRequestAndIsRemembered) {
  h.open();
  auto* verify = h.find<QCheckBox>("IDC_VERIFY");
  ASSERT_NE(verify, nullptr);
  EXPECT_EQ(verify->text(), "&Verify the stick after writing");
  EXPECT_TRUE(verify->isChecked());  // the first start
  // The box sits below the destination box: its top lies lower than the drop-down's bottom in
  // window coordinates.
  EXPECT_GT(verify->mapTo(h.window.get(), QPoint(0, 0)).y(),
            Destination()->mapTo(h.window.get(), QPoint(0, Destination()->height())).y());
  TypeIso(h.levelIso(2));
  PickFromPopup(Destination(), 0);
  // With a 20-pixel-high box, the click lands at (10, 10), on the mark.
  const QPoint onBox(verify->height() / 2, verify->height() / 2);  // the box, not the empty row beside the text
  std::vector<bool> sent;
  // Each write builds the request from the state, as the writer would get it, and records the
  // request's verify flag.
  h.runner.onRun = [&](AppState& state) {
    protocol::WriteRequest request;
    ASSERT_TRUE(MakeWriteRequest(state, h.services, h.model.writeTarget()->record, false, "request.zip", request));
    sent.push_back(request.verify);
  };
  // The box starts checked, so the first click unchecks it and the second checks it again, giving
  // false and then true.
  for (int write = 0; write < 2; ++write) {
    QTest::mouseClick(verify, Qt::LeftButton, {}, onBox);
    WhenModal([](QWidget* warning) {
      QTest::keyClicks(warning->findChild<QLineEdit*>("IDC_CONFIRM"), "yes");
      QTest::keyClick(warning, Qt::Key_Return);
    });
    QTest::mouseClick(Button("ID_GO"), Qt::LeftButton);
  }
  EXPECT_EQ(sent, (std::vector<bool>{false, true}));
  EXPECT_TRUE(HasEvent("Halvern Brevane|IDC_VERIFY|button pressed"));

  QTest::mouseClick(verify, Qt::LeftButton, {}, onBox);
  EXPECT_FALSE(verify->isChecked());
  AppState next;
  // A fresh state with the same services, drives and recent list stands for the next start, which
  // finds the box unchecked.
  MainWindowModel nextStart(next, h.services, h.drives, h.recent);
  nextStart.open();
  EXPECT_FALSE(nextStart.verifyChecked());
}

TEST_F(MainWindowTest, ExitAndTheCloseBoxAskFirst) {
  h.open();
  QTest::mouseClick(Button("ID_EXIT"), Qt::LeftButton);  // answered No, the default
  ASSERT_EQ(h.messages.shown.size(), 1u);
  const Message& question = h.messages.shown[0];
  EXPECT_EQ(question.text, "Are you sure you want to close Brevane?");
  EXPECT_EQ(question.caption, "Brevane");
  EXPECT_EQ(question.buttons, MessageButtons::YesNo);
  EXPECT_EQ(question.defaultAnswer, MessageAnswer::No);
  EXPECT_TRUE(h.window->isVisible());

  // The title bar's close box, as the window system sends it.
  QCloseEvent close;
  // Marking the event spontaneous makes it look as if the window system sent it; notify delivers
  // it straight to the window.
  QSpontaneKeyEvent::setSpontaneous(&close);
  QApplication::instance()->notify(h.window.get(), &close);
  EXPECT_EQ(h.messages.shown.size(), 2u);
  // The question, answered No again, leaves the event ignored and the window still shown.
  EXPECT_FALSE(close.isAccepted());
  EXPECT_TRUE(h.window->isVisible());
  EXPECT_TRUE(HasEvent("Halvern Brevane||close windows by pressing x"));

  // A queued Yes makes the next Exit close the window with a rejected result.
  h.messages.answers.push_back(MessageAnswer::Yes);
  QTest::mouseClick(Button("ID_EXIT"), Qt::LeftButton);
  EXPECT_FALSE(h.window->isVisible());
  EXPECT_EQ(h.window->result(), QDialog::Rejected);
  EXPECT_TRUE(HasEvent("Halvern Brevane|ID_EXIT|button pressed"));
}

TEST_F(MainWindowTest, AHandedOverIsoIsTakenUnlessADialogIsOpen) {
  const std::string iso = h.levelIso(2);
  h.open();
  // With no dialog open, a handed-over path is taken and detected at once.
  EXPECT_TRUE(h.window->takeIso(QString::fromStdString(iso)));
  EXPECT_EQ(Iso()->currentText().toStdString(), iso);
  EXPECT_EQ(StatusText(), "IDI_INFO||System R81.20 release was detected");

  bool tookWhileOpen = true;
  // The About box is modal while this runs, so the handover is refused; the box is then closed so
  // that the click can return.
  WhenModal([&](QWidget* about) {
    tookWhileOpen = h.window->takeIso(QString::fromStdString(h.dir / "other.iso"));
    about->close();
  });
  QTest::mouseClick(Button("ID_HELPME"), Qt::LeftButton);
  EXPECT_FALSE(tookWhileOpen);
  EXPECT_EQ(Iso()->currentText().toStdString(), iso);
}

}  // namespace
}  // namespace brevane::test
