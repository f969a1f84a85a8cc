// The Qt adapters of the seams: message boxes, file dialogs, settings, the usage
// hook and the window centring.
#include <QtTest/qtestspontaneevent.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include "app/main_window_model.h"
#include "app/progress_window_model.h"
#include "app/recent_files.h"
#include "support/fake_clock.h"
#include "support/recording_messages.h"
#include "support/temp_dir.h"
#include "ui/center_window.h"
#include "ui/progress_window.h"
#include "ui/qt_file_chooser.h"
#include "ui/qt_messages.h"
#include "ui/qt_settings.h"
#include "ui/usage_event_filter.h"
#include "ui_fixtures.h"

namespace brevane::test {
namespace {

// --- message boxes ---

TEST(QtMessagesTest, EachMessageIsABoxWithItsCaptionIconButtonsAndDefault) {
  // Shown and exposed first, so the boxes that take it as their parent open over a real window.
  QDialog owner;
  owner.setWindowTitle("owner");
  owner.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
  QtMessages messages(&owner);

  Message question = InfoBox("Are you sure you want to close Brevane?", kProgramCaption, true);
  question.buttons = MessageButtons::YesNo;
  question.defaultAnswer = MessageAnswer::No;
  Message okCancel = WarningBox("If you do not remove this USB drive ...", "Warning", true);
  okCancel.buttons = MessageButtons::OkCancel;
  okCancel.defaultAnswer = MessageAnswer::Cancel;
  Message markup = ErrorBox("Failed to read <b>a.iso</b>\nNo such file");

  // Each case is one box and one way of answering it: a key press, or a click on the named button
  // when key is 0.
  const struct {
    Message message;
    int key;  // 0: click the button named by `click`
    QMessageBox::StandardButton click;
    const char* caption;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton;
    bool owned;
    MessageAnswer answer;
  } cases[] = {
      {ErrorBox("Choose an ISO file", kProgramCaption, true), Qt::Key_Return, QMessageBox::NoButton, "Brevane",
       QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok, true, MessageAnswer::Ok},
      {question, Qt::Key_Return, QMessageBox::NoButton, "Brevane", QMessageBox::Information,
       QMessageBox::Yes | QMessageBox::No, QMessageBox::No, true, MessageAnswer::No},
      {question, 0, QMessageBox::Yes, "Brevane", QMessageBox::Information, QMessageBox::Yes | QMessageBox::No,
       QMessageBox::No, true, MessageAnswer::Yes},
      {question, Qt::Key_Escape, QMessageBox::NoButton, "Brevane", QMessageBox::Information,
       QMessageBox::Yes | QMessageBox::No, QMessageBox::No, true, MessageAnswer::No},
      {okCancel, Qt::Key_Return, QMessageBox::NoButton, "Warning", QMessageBox::Warning,
       QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel, true, MessageAnswer::Cancel},
      {okCancel, 0, QMessageBox::Ok, "Warning", QMessageBox::Warning, QMessageBox::Ok | QMessageBox::Cancel,
       QMessageBox::Cancel, true, MessageAnswer::Ok},
      {markup, Qt::Key_Return, QMessageBox::NoButton, "", QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok,
       false, MessageAnswer::Ok},
  };
  // Return picks the default button, so the question answers No and the warning answers Cancel,
  // and Escape on the question also gives No. The markup case checks that tags and the newline
  // appear as written in plain text, with an empty caption and no parent. The boxes built with
  // true as their last argument expect the owner as parent.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message.text + " " + std::to_string(c.key));
    bool seen = false;
    // Registered before ask, which opens the box and returns only after the callback has answered
    // it.
    WhenModal([&](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      ASSERT_NE(box, nullptr);
      seen = true;
      EXPECT_EQ(box->windowTitle().toStdString(), c.caption);
      EXPECT_EQ(box->text().toStdString(), c.message.text);
      EXPECT_EQ(box->textFormat(), Qt::PlainText);
      EXPECT_EQ(box->icon(), c.icon);
      EXPECT_EQ(box->standardButtons(), c.buttons);
      EXPECT_EQ(box->defaultButton(), box->button(c.defaultButton));
      EXPECT_EQ(box->parentWidget() == &owner, c.owned);
      if (c.key != 0) {
        QTest::keyClick(box, static_cast<Qt::Key>(c.key));
      } else {
        QTest::mouseClick(box->button(c.click), Qt::LeftButton);
      }
    });
    EXPECT_EQ(messages.ask(c.message), c.answer);
    EXPECT_TRUE(seen);
  }
}

TEST(QtMessagesTest, ABoxOfAWorkerBlocksOnlyThatWorker) {
  QDialog window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QtMessages messages(&window);
  std::atomic<int> answer{-1};
  std::thread worker([&] {
    // Built with false as its last argument, like the unowned markup box, so nothing is expected
    // to block the window thread.
    answer = static_cast<int>(messages.ask(ErrorBox("Failed to write the ISO file", kProgramCaption, false)));
  });
  QMessageBox* box = nullptr;
  // Searched among the top-level windows, since the box has no parent to search under.
  const bool shown = QTest::qWaitFor([&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) box = b;
    }
    return box != nullptr;
  });
  ASSERT_TRUE(shown);
  // The window thread runs on, nothing is modal, and the worker waits for its answer.
  EXPECT_EQ(box->parentWidget(), nullptr);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(box->windowTitle(), "Brevane");
  // The window thread keeps running during this pause, and the worker must still be waiting
  // afterwards.
  QTest::qWait(50);
  EXPECT_EQ(answer.load(), -1);
  QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
  // The answer reaches the worker only after the click, so the test waits for it before join.
  EXPECT_TRUE(QTest::qWaitFor([&] { return answer.load() != -1; }));
  worker.join();
  EXPECT_EQ(answer.load(), static_cast<int>(MessageAnswer::Ok));
}

// --- file dialogs ---

TEST(QtFileChooserTest, PatternsAreOfferedInBothCases) {
  // Each pattern is offered as written and in the other case, *.* becomes *, and semicolons become
  // spaces. An upper-case pattern comes first, so *.ISO gives *.ISO *.iso.
  const struct {
    std::vector<FileFilter> filters;
    const char* text;
  } cases[] = {
      {{{"ISO Images", "*.ISO"}, {"All", "*.*"}}, "ISO Images (*.ISO *.iso);;All (*)"},
      {{{"tgz,gz,tar", "*.tgz;*.gz;*.tar"}}, "tgz,gz,tar (*.tgz *.TGZ *.gz *.GZ *.tar *.TAR)"},
      {{{"zip", "*.zip"}}, "zip (*.zip *.ZIP)"},
  };
  for (const auto& c : cases) EXPECT_EQ(QtFileChooser::FilterText(c.filters).toStdString(), c.text);
}

TEST(QtFileChooserTest, TheIsoDialogListsImagesWhateverTheCaseOfTheirNames) {
  TempDir dir;
  // notes.txt must stay hidden under the first filter, while both images show.
  for (const char* name : {"lower.iso", "UPPER.ISO", "notes.txt"}) WriteTextFile(dir / name, "x");
  FileRequest request;
  request.filters = {{"ISO Images", "*.ISO"}, {"All", "*.*"}};
  request.fileMustExist = true;
  request.folder = dir.path() + "/";
  QStringList listed;
  QString folder;
  WhenModal([&](QWidget* w) {
    auto* dialog = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(dialog, nullptr);
    folder = dialog->directory().absolutePath();
    auto* model = dialog->findChild<QFileSystemModel*>();
    ASSERT_NE(model, nullptr);
    const QModelIndex root = model->index(QString::fromStdString(dir.path()));
    // The model fills its rows in the background, so the test waits for them.
    EXPECT_TRUE(QTest::qWaitFor([&] { return model->rowCount(root) >= 2; }));
    for (int row = 0; row < model->rowCount(root); ++row) listed.append(model->index(row, 0, root).data().toString());
    dialog->selectFile(QString::fromStdString(dir / "UPPER.ISO"));
    // Invoked by name as a slot, ending the dialog the way the open button does.
    QMetaObject::invokeMethod(dialog, "accept");
  });
  QtFileChooser chooser;
  const std::optional<std::string> chosen = chooser.open(request);
  // The folder was given with a trailing slash, and the dialog must open at that folder itself.
  EXPECT_EQ(folder.toStdString(), dir.path());
  listed.sort();
  EXPECT_EQ(listed, (QStringList{"UPPER.ISO", "lower.iso"}));
  EXPECT_EQ(chosen, dir / "UPPER.ISO");
}

// --- settings ---

TEST(QtSettingsTest, ListsKeepTheirBytesAndTheirLength) {
  TempDir dir;
  const QString file = QString::fromStdString(dir / "brevane.conf");
  const std::vector<std::vector<std::string>> lists = {
      {}, {"/isos/one.iso"}, {"/isos/ünïcode.iso", "/isos/latin1-\xe9.iso", "/a b/c, d=e.iso", "/x/\"q\".iso"}};
  for (const auto& list : lists) {
    SCOPED_TRACE(list.size());
    // Writing and reading go through separate objects.
    ASSERT_TRUE(QtSettings(file).writeList(kRecentIsosValue, list));
    EXPECT_EQ(QtSettings(file).readList(kRecentIsosValue), list);
  }
  // A shorter list leaves nothing of the longer one behind.
  ASSERT_TRUE(QtSettings(file).writeList(kRecentIsosValue, {"/only.iso"}));
  EXPECT_EQ(QtSettings(file).readList(kRecentIsosValue), std::vector<std::string>{"/only.iso"});
}

TEST(QtSettingsTest, AValueThatIsNoListReadsAsMissing) {
  TempDir dir;
  const QString file = QString::fromStdString(dir / "brevane.conf");
  {
    QSettings raw(file, QSettings::IniFormat);
    raw.setValue(kRecentIsosValue, "/a.iso");
    raw.setValue(kRecentScriptsValue, QStringList{"/a.sh", "/b.sh"});
    raw.setValue("RecentlyUsedConfigSystem/whatever", 5);
  }
  QtSettings settings(file);
  // None of these is in the list form QtSettings writes, so each reads as absent, just like a name
  // never written.
  EXPECT_EQ(settings.readList(kRecentIsosValue), std::nullopt);
  EXPECT_EQ(settings.readList(kRecentScriptsValue), std::nullopt);
  EXPECT_EQ(settings.readList(kRecentConfigFilesValue), std::nullopt);
  EXPECT_EQ(settings.readList("Nothing"), std::nullopt);
}

TEST(QtSettingsTest, TheProgramsStoreIsHalvernBrevane) {
  TempDir dir;
  // Points the user-scope native store at the test folder, so the default constructor's file can
  // be checked below.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(dir.path()));
  {
    QtSettings settings;
    RecentFiles recent(settings);
    recent.rememberWrite("/isos/a.iso", {});
  }
  EXPECT_TRUE(std::filesystem::exists(dir / "Halvern/Brevane.conf"));
  QtSettings settings;
  RecentFiles recent(settings);
  recent.load();
  EXPECT_EQ(recent.isos(), std::vector<std::string>{"/isos/a.iso"});
}

// --- the usage hook ---

TEST(UsageEventFilterTest, ControlsAreNamedByTheirSymbols) {
  const struct {
    const char* name;
    std::optional<int> id;
  } cases[] = {{"ID_GO", 1004},     {"IDC_ISO_FILENAME", 1007},
               {"IDD_CONFIG", 105}, {"IDC_KEEL_1_WARNING", 1129},
               {"IDOK", 1},         {"IDCANCEL", 2},
               {"IDC_NOPE", {}},    {"", {}}};
  // Known symbols map to numbers; an unknown or empty name maps to none.
  for (const auto& c : cases) EXPECT_EQ(ControlIdOf(c.name), c.id) << c.name;
}

// A small window with one control of each kind.
struct ProbeWindow : QDialog {
  ProbeWindow() {
    setWindowTitle("Probe");
    auto* layout = new QVBoxLayout(this);
    edit = new QLineEdit(this);
    edit->setObjectName("IDC_CONFIRM");
    combo = new QComboBox(this);
    combo->setObjectName("IDC_DESTINATION");
    combo->addItems({"first", "second"});
    go = new QPushButton("Go!", this);
    go->setObjectName("ID_GO");
    unnamed = new QPushButton("unnamed", this);
    list = new QListWidget(this);
    list->setObjectName("IDC_LIST_CONFIG");
    list->addItems({"a", "b", "c"});
    link = new QLabel("<a href=\"kb\">Read more</a>", this);
    link->setObjectName("IDC_KB_LINK");
    for (QWidget* w : std::initializer_list<QWidget*>{edit, combo, go, unnamed, list, link}) layout->addWidget(w);
  }
  // Clicks the row's centre in the viewport, which is where the list takes mouse input; twice
  // sends a double click.
  void clickRow(int row, bool twice = false) {
    const QPoint at = list->visualItemRect(list->item(row)).center();
    if (twice) {
      QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    } else {
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    }
  }
  QLineEdit* edit;
  QComboBox* combo;
  QPushButton* go;
  QPushButton* unnamed;
  QListWidget* list;
  QLabel* link;
};

TEST(UsageEventFilterTest, WatchedWindowsRecordTheirEventsBeforeTheyAct) {
  AppState state;
  FakeClock clock;
  UsageEventFilter usage(state.usage, clock);
  // Installed for the whole application, yet only windows passed to watch are recorded; the
  // unwatched copy checks this.
  qApp->installEventFilter(&usage);
  ProbeWindow window;
  usage.watch(&window);
  std::size_t seenByHandler = 0;
  // Reads the log size while the click is handled; the equal size checked after the click shows
  // the press was logged before the handler ran and nothing after.
  QObject::connect(window.go, &QPushButton::clicked, [&] { seenByHandler = state.usage.generic().size(); });
  ProbeWindow unwatched;

  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  window.edit->setFocus();
  QTest::mouseClick(window.go, Qt::LeftButton);
  EXPECT_EQ(seenByHandler, state.usage.generic().size());
  QTest::mouseClick(window.unnamed, Qt::LeftButton);
  PickFromPopup(window.combo, 1);
  // Selects b, then c, then double-clicks c, which changes no selection.
  window.clickRow(1);
  window.clickRow(2);
  window.clickRow(2, true);
  // A point inside the first word, so the click lands on the link text rather than on empty label
  // space.
  const QPoint onLink(window.link->fontMetrics().horizontalAdvance("Read") / 2, window.link->height() / 2);
  QTest::mouseClick(window.link, Qt::LeftButton, {}, onLink);
  window.edit->setFocus();
  window.hide();
  window.show();  // shown again, not opened again
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QCloseEvent close;
  // Marked spontaneous, like a close coming from the window system, and the log's last line must
  // record it as pressing x.
  QSpontaneKeyEvent::setSpontaneous(&close);
  QApplication::instance()->notify(&window, &close);
  window.accept();  // ends by itself: no close button was pressed

  unwatched.show();
  unwatched.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&unwatched));
  // Clicks here must add nothing: the log still has to end with the watched window's close.
  QTest::mouseClick(unwatched.go, Qt::LeftButton);
  unwatched.close();
  qApp->removeEventFilter(&usage);

  std::vector<std::string> events = GenericEvents(state);
  // Focus moves between the edit field and the combo box in whatever order the
  // platform's activation gives; what matters is what was recorded and where.
  EXPECT_EQ(events.front(), "Probe||init dialog");
  // The window is shown twice, but the init line must appear only once.
  EXPECT_EQ(std::count(events.begin(), events.end(), "Probe||init dialog"), 1);
  auto at = [&](const std::string& line) {
    return static_cast<std::size_t>(std::find(events.begin(), events.end(), line) - events.begin());
  };
  EXPECT_LT(at("Probe|IDC_CONFIRM|editbox get focus"), at("Probe|IDC_CONFIRM|editbox lost focus"));
  EXPECT_LT(at("Probe|IDC_CONFIRM|editbox lost focus"), at("Probe|ID_GO|button pressed"));
  EXPECT_LT(at("Probe|ID_GO|button pressed"), at("Probe|IDC_DESTINATION|combobox get focus"));
  EXPECT_LT(at("Probe|IDC_DESTINATION|combobox get focus"), at("Probe|IDC_DESTINATION|combobox selection changed"));
  EXPECT_LT(at("Probe|IDC_DESTINATION|combobox selection changed"), at("Probe|IDC_DESTINATION|combobox lost focus"));
  EXPECT_LT(at("Probe|IDC_DESTINATION|combobox lost focus"), at("Probe||close windows by pressing x"));
  EXPECT_EQ(events.back(), "Probe||close windows by pressing x");
  // Each row whose selection changed, as changing and as changed: b selected, then
  // b left and c selected.
  EXPECT_EQ(std::count(events.begin(), events.end(), "Probe|IDC_LIST_CONFIG|notify item change"), 6);
  EXPECT_EQ(std::count(events.begin(), events.end(), "Probe|IDC_KB_LINK|notify click"), 1);
  // At least the two single clicks; the bound leaves room for clicks that come with the double
  // click.
  EXPECT_GE(std::count(events.begin(), events.end(), "Probe|IDC_LIST_CONFIG|notify click"), 2);
  EXPECT_EQ(std::count(events.begin(), events.end(), "Probe|IDC_LIST_CONFIG|notify double click"), 1);
  // The drop-down taking the focus for a moment is no focus change of the box.
  EXPECT_EQ(std::count(events.begin(), events.end(), "Probe|IDC_DESTINATION|combobox get focus"), 1);
}

// What the operator does in the progress window would reach only the next stick's
// statistics: it is not one of the recorded windows.
TEST(UsageEventFilterTest, TheProgressWindowIsNotRecorded) {
  AppState state;
  FakeClock clock;
  UsageEventFilter usage(state.usage, clock);
  qApp->installEventFilter(&usage);
  RecordingMessages messages;
  ProgressWindowModel model(messages, "/isos/r82.iso", "3.21 GB", "/dev/sdb", "16.00 GB", 0);
  ProgressWindow window(model, CompletionModel(JobStage::Done, ReleaseKind::System, 1), nullptr);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // Even with the filter installed, pressing stop must leave the generic log empty.
  QTest::mouseClick(window.findChild<QPushButton*>("ID_STOP"), Qt::LeftButton);
  window.hide();
  qApp->removeEventFilter(&usage);
  EXPECT_EQ(GenericEvents(state), std::vector<std::string>{});
}

// --- centring ---

TEST(CenterWindowTest, CentresOnThePrimaryScreenHalvingWithAShift) {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  QWidget small;
  small.resize(400, 301);
  CenterWindow(&small);
  // The free space is halved as an integer on each axis; for a 1920-wide screen at x 0, (1920 -
  // 400) / 2 = 760.
  EXPECT_EQ(small.pos(), QPoint(screen.x() + (screen.width() - 400) / 2, screen.y() + (screen.height() - 301) / 2));
  QWidget large;
  // Wider than the screen by an odd 101 pixels, where a shift and a division differ: -101 / 2
  // would give -50.
  large.resize(screen.width() + 101, 300);
  CenterWindow(&large);
  EXPECT_EQ(large.pos().x(), screen.x() - 51);  // -101 >> 1 rounds down
}

}  // namespace
}  // namespace brevane::test
