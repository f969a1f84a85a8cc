// The progress window and the completion dialog driven by a scripted writer: a
// shell script that prints recorded protocol lines (made here with EncodeEvent)
// and copies what the window sends it into a file, started by the real
// WriterJobRunner in place of brevane-cli.
#include "ui/writer_job_runner.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/progress_window_model.h"
#include "app/remote_write_job.h"
#include "app/writer_protocol.h"
#include "brevane_resources.h"
#include "iso/iso_fixtures.h"
#include "ui/completion_dialog.h"
#include "ui/progress_window.h"
#include "ui/qt_messages.h"
#include "ui_fixtures.h"

namespace brevane::test {
namespace {

using protocol::EventKind;
using protocol::WriterEvent;

// When the file does not exist yet, the stream fails and an empty string comes back. Input()
// relies on this before the writer has started.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every scripted line goes through the same EncodeEvent that the real writer uses, so the runner
// decodes them as it would in use.
std::string Line(const WriterEvent& event) {
  return protocol::EncodeEvent(event);
}
// Each script that should be accepted starts with this greeting at the current protocol version.
const std::string kHello = Line({.kind = EventKind::Hello, .version = protocol::kVersion});
std::string Row(int number, const char* text) {
  return Line({.kind = EventKind::AddStepRow, .number = number, .text = text});
}
// Without a third argument the row's Remaining column reads "Under a minute".
std::string SetRow(int row, const char* progress, const char* remaining = "Under a minute") {
  return Line({.kind = EventKind::SetStepRow, .row = row, .progress = progress, .remaining = remaining});
}
std::string Steps(const std::string& text) {
  return Line({.kind = EventKind::StepsText, .text = text});
}
std::string End(int result) {
  return Line({.kind = EventKind::End, .result = result});
}

// Runs each step from the event loop, every 10 ms, until it returns true, then the
// next. A step may open a window with a loop of its own; it is not called again
// meanwhile. Fails the test when a step has not come true within ten seconds.
class Scenario {
 public:
  // Returns the scenario so that steps can be chained in the order they must come true.
  Scenario& then(std::function<bool()> step) {
    steps_.push_back(std::move(step));
    return *this;
  }
  // Must be called before the runner blocks in its own loop. The timer then fires from within that
  // loop.
  void start() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      // busy_ stops a step from being re-entered. A step that opens a dialog runs a nested loop in
      // which this timer keeps firing.
      if (busy_ || next_ >= steps_.size()) return;
      busy_ = true;
      if (steps_[next_]()) {
        ++next_;
        tries_ = 0;
      } else if (++tries_ > 1000) {
        ADD_FAILURE() << "step " << next_ << " did not come true";
        // Jumping to the end stops further steps. Closing every visible dialog lets the runner's
        // loops unwind, so the test fails instead of hanging.
        next_ = steps_.size();
        for (QWidget* w : QApplication::topLevelWidgets()) {
          if (auto* box = qobject_cast<QDialog*>(w); box && box->isVisible()) box->done(0);
        }
      }
      busy_ = false;
    });
    timer_.start(10);
  }
  // Run checks this afterwards, so a step that never came true is reported.
  bool finished() const { return next_ == steps_.size(); }

 private:
  QTimer timer_;
  std::vector<std::function<bool()>> steps_;
  std::size_t next_ = 0;
  int tries_ = 0;
  bool busy_ = false;
};

// Searches only visible top-level windows, matching the window's own name before its descendants.
// If a window has the name but is not a T, the result is nullptr without looking further.
template <typename T>
T* Find(const char* name) {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (!top->isVisible()) continue;
    if (top->objectName() == QLatin1String(name)) return qobject_cast<T*>(top);
    if (auto* child = top->findChild<T*>(QString::fromLatin1(name))) return child;
  }
  return nullptr;
}

// Only top-level message boxes whose text matches exactly are found.
QMessageBox* FindBox(const std::string& text) {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(top);
    if (box && box->isVisible() && box->text().toStdString() == text) return box;
  }
  return nullptr;
}

std::string CellText(int row, int column) {
  auto* steps = Find<QTreeView>("IDC_STEPS");
  if (!steps || row >= steps->model()->rowCount()) return "<none>";
  return steps->model()->index(row, column).data().toString().toStdString();
}

// ServicesFixture supplies the temporary dir, the services and the fake messages. The state
// describes one ISO written to an image file inside that dir.
class WriterJobRunnerTest : public ::testing::Test, public ServicesFixture {
 protected:
  WriterJobRunnerTest() : ServicesFixture(embedded::brevane_resources()) {
    state.iso.isoPath = "/isos/r82.iso";
    state.iso.kind = ReleaseKind::System;
    state.targetRoot = dir / "stick.img";
    state.driveSizeText = "4.29 GB";
    target.root = state.targetRoot;
    // 4'294'967'296 minus 1'048'576 gives a partition of 4'293'918'720 bytes, one MiB shorter than
    // the disk.
    target.diskSize = 4'294'967'296;
    target.partitionSize = target.diskSize - 1'048'576;
  }

  // The writer prints `lines`; a line "#sleep S" waits S seconds, "#waitfor TEXT"
  // until the window has sent TEXT, "#waitfile NAME" until the test made that file,
  // "#kill" kills it and "#exit N" exits with N.
  void Writer(const std::vector<std::string>& lines) {
    // The event lines go into a file rather than into the script itself, and the script reads them
    // through descriptor 4.
    std::string events;
    for (const std::string& line : lines) events += line + "\n";
    WriteFile(dir / "events.txt", events);
    const std::string d = dir.path();
    // Descriptor 3 is a copy of stdin that a background cat drains into input.log, so whatever the
    // runner sends ends up in that file. The `read` uses descriptor 4 so that it never takes the
    // runner's input. Each wait polls every 25 ms, and after 400 polls (about ten seconds) it goes
    // on regardless. `kill -9 $$` kills the script's own shell.
    WriteFile(dir / "fake_writer.sh",
              "#!/bin/sh\n"
              "exec 3<&0\n"
              "cat <&3 > '" +
                  d +
                  "/input.log' &\n"
                  "while IFS= read -r line <&4; do\n"
                  "  case \"$line\" in\n"
                  "    '#sleep '*) sleep \"${line#\\#sleep }\" ;;\n"
                  "    '#waitfor '*) n=0; until grep -qF \"${line#\\#waitfor }\" '" +
                  d +
                  "/input.log'; do\n"
                  "        n=$((n+1)); [ $n -gt 400 ] && break; sleep 0.025; done ;;\n"
                  "    '#waitfile '*) n=0; until [ -e \"" +
                  d +
                  "/${line#\\#waitfile }\" ]; do\n"
                  "        n=$((n+1)); [ $n -gt 400 ] && break; sleep 0.025; done ;;\n"
                  "    '#kill') kill -9 $$ ;;\n"
                  "    '#exit '*) exit \"${line#\\#exit }\" ;;\n"
                  "    *) printf '%s\\n' \"$line\" ;;\n"
                  "  esac\n"
                  "done 4< '" +
                  d + "/events.txt'\n");
    // owner_all replaces the file's permissions with owner read, write and execute, so the runner
    // can start it.
    std::filesystem::permissions(dir / "fake_writer.sh", std::filesystem::perms::owner_all);
  }
  // Creating the empty file releases a writer that is paused on "#waitfile NAME". This lets a step
  // inspect the window before more lines arrive.
  void Release(const char* name) { WriteFile(dir / name, ""); }
  // Everything the runner has sent so far, starting with the encoded write request.
  std::string Input() const { return ReadFile(dir / "input.log"); }

  WriterJobRunner::Options Options() { return {QString::fromStdString(dir / "fake_writer.sh"), true}; }
  // A new runner is built for each call. Its write target reports "3.00 GB" as the ISO size the
  // progress window shows. The scenario starts before run() because run() blocks until the job
  // ends. `took` measures wall time, including any dialogs. Whatever the result, the package
  // scratch file must be gone afterwards.
  int Run(Scenario& scenario, std::chrono::milliseconds* took = nullptr) {
    WriterJobRunner runner(
        services, boxes,
        [this] {
          return MainWindowModel::WriteTarget{target, true, {.isoSizeText = "3.00 GB"}};
        },
        Options());
    scenario.start();
    const auto started = std::chrono::steady_clock::now();
    const int result = runner.run(state);
    if (took) *took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    EXPECT_TRUE(scenario.finished());
    EXPECT_FALSE(std::filesystem::exists(dir / "scratch/" + WriterJobRunner::kPackageName));
    return result;
  }

  QtMessages boxes;
  AppState state;
  DriveRecord target;
};

// The Progress cell of `row` as drawn on the screen.
QImage ProgressCell(int row) {
  auto* steps = Find<QTreeView>("IDC_STEPS");
  const QRect rect = steps->visualRect(steps->model()->index(row, ProgressWindowModel::kProgressColumn));
  return steps->viewport()->grab(rect).toImage();
}

// The cell's box: inset 2 left, top and right and 1 at the bottom, edges exclusive.
struct Box {
  int left, top, right, bottom;
};
// For a 170 by 20 cell the box is left 2, top 2, right 168 and bottom 19.
Box BoxOf(const QImage& cell) {
  return {2, 2, cell.width() - 2, cell.height() - 1};
}

// A running step's cell: the black frame, grey up to q percent, white after.
void ExpectBar(const QImage& cell, int q) {
  SCOPED_TRACE("bar at " + std::to_string(q));
  const Box box = BoxOf(cell);
  const int mid = (box.top + box.bottom) / 2;
  const QColor black(Qt::black), white(Qt::white), grey(192, 192, 192);
  EXPECT_EQ(cell.pixelColor(box.left, mid), black);
  EXPECT_EQ(cell.pixelColor((box.left + box.right) / 2, box.top), black);
  const int barEnd = box.left + 1 + (box.right - box.left - 1) * q / 100;
  for (int x = box.left + 1; x < box.right - 1; ++x) {
    ASSERT_EQ(cell.pixelColor(x, mid), x < barEnd ? grey : white) << "x " << x << " of " << cell.width();
  }
  EXPECT_EQ(cell.pixelColor(box.right - 1, mid), q == 100 ? grey : black);
  // The bottom edge is exclusive, so that row lies outside the frame.
  EXPECT_NE(cell.pixelColor(box.left, box.bottom), black);  // nothing below the box
}

TEST_F(WriterJobRunnerTest, TheWritersLinesFillTheProgressWindow) {
  state.config.hotfixes = {"/hf/a.tgz"};
  state.verify = false;
  // The writer pauses at "started" until the first step has checked the window, so the steps text
  // seen first is the runner's own count: a hotfix and no read-back make 4.
  Writer({kHello, "#waitfile started", Steps("0 of 4 steps have completed successfully"), Row(1, "Formatting"),
          SetRow(0, "100"), Line({.kind = EventKind::MarkRowCompleted, .row = 0}),
          Steps("1 out of 4 steps have completed successfully"), Row(2, "Making bootable"), SetRow(1, "0"),
          Row(3, "Copy Hotfixes"), SetRow(2, "42", "Calculating"), Row(4, "Copying ISO file"),
          SetRow(3, "100", "00:00:01"), Line({.kind = EventKind::OverallBar, .position = 57}),
          Line({.kind = EventKind::Elapsed, .text = "00:01:05"}), "#waitfile looked",
          Line({.kind = EventKind::CompletionSound}), Line({.kind = EventKind::CompletionDialog}), End(0)});
  Scenario scenario;
  QStringList shownBefore;
  scenario
      .then([&] {
        // Before the writer's first line: the facts and the template's texts.
        auto* window = Find<ProgressWindow>("IDD_PROGRESS");
        if (!window) return false;
        EXPECT_EQ(window->windowTitle(), "Halvern Brevane");
        EXPECT_FALSE(window->windowIcon().isNull());
        EXPECT_EQ(Find<QLabel>("IDC_FILE_PATH")->text(), "/isos/r82.iso");
        EXPECT_EQ(Find<QLabel>("IDC_PROG_SOURCE_SIZE")->text(), "3.00 GB");
        EXPECT_EQ(Find<QLabel>("IDC_PROG_DEST_DRIVE")->text(), QString::fromStdString(state.targetRoot));
        EXPECT_EQ(Find<QLabel>("IDC_PROG_DEST_SIZE")->text(), "4.29 GB");
        EXPECT_EQ(Find<QLabel>("IDC_ELAPSED_TIME")->text(), "00:00:00");
        EXPECT_EQ(Find<QProgressBar>("IDC_GENERAL_PROGRESS")->maximum(), 100);
        EXPECT_EQ(Find<QPushButton>("ID_STOP")->text(), "&Stop");
        EXPECT_NE(Find<QWidget>("IDC_ANIMATE"), nullptr);
        EXPECT_EQ(Find<QLabel>("IDC_STEPSDONE")->text(), "0 of 4 steps have completed successfully");
        Release("started");
        return true;
      })
      .then([&] { return CellText(3, 2) == "100"; })
      .then([&] {
        auto* steps = Find<QTreeView>("IDC_STEPS");
        const QAbstractItemModel* items = steps->model();
        EXPECT_EQ(items->rowCount(), 4);
        EXPECT_EQ(items->headerData(1, Qt::Horizontal).toString(), "Step");
        EXPECT_EQ(steps->columnWidth(0), 15);
        EXPECT_EQ(steps->columnWidth(1), 170);
        EXPECT_EQ(steps->columnWidth(2), 170);
        // 15 + 170 + 170 = 355, and the last column takes the rest of the viewport.
        EXPECT_EQ(steps->columnWidth(3), steps->viewport()->width() - 355);
        auto alignment = [&](int column) { return items->index(0, column).data(Qt::TextAlignmentRole).toInt(); };
        EXPECT_EQ(alignment(0) & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        EXPECT_EQ(alignment(3) & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
        // After MarkRowCompleted, row 0 reads "Completed" in place of its "100", with an empty
        // Remaining cell.
        const std::vector<std::vector<std::string>> rows{{"1", "Formatting", "Completed", ""},
                                                         {"2", "Making bootable", "0", "Under a minute"},
                                                         {"3", "Copy Hotfixes", "42", "Calculating"},
                                                         {"4", "Copying ISO file", "100", "00:00:01"}};
        for (int r = 0; r < 4; ++r) {
          for (int c = 0; c < 4; ++c) EXPECT_EQ(CellText(r, c), rows[r][c]) << r << "," << c;
        }
        EXPECT_EQ(items->index(2, 1).data(Qt::ToolTipRole).toString(), "Copy Hotfixes");
        EXPECT_EQ(Find<QLabel>("IDC_STEPSDONE")->text(), "1 out of 4 steps have completed successfully");
        EXPECT_EQ(Find<QLabel>("IDC_ELAPSED_TIME")->text(), "00:01:05");
        EXPECT_EQ(Find<QProgressBar>("IDC_GENERAL_PROGRESS")->value(), 57);

        ExpectBar(ProgressCell(1), 0);
        ExpectBar(ProgressCell(2), 42);
        ExpectBar(ProgressCell(3), 100);
        // "Completed" is text: no frame, some ink.
        const QImage done = ProgressCell(0);
        const Box box = BoxOf(done);
        EXPECT_NE(done.pixelColor(box.left, (box.top + box.bottom) / 2), QColor(Qt::black));
        int ink = 0;
        // Counts dark pixels across the middle row; at least one shows that the word was drawn.
        for (int x = 0; x < done.width(); ++x) ink += qGray(done.pixel(x, done.height() / 2)) < 128;
        EXPECT_GT(ink, 0);
        // A selected row's bar sits on the highlight.
        steps->setCurrentIndex(items->index(2, 0));
        const QImage selected = ProgressCell(2);
        const QColor behind = selected.pixelColor(0, selected.height() / 2);
        EXPECT_TRUE(behind == steps->palette().color(QPalette::Active, QPalette::Highlight) ||
                    behind == steps->palette().color(QPalette::Inactive, QPalette::Highlight))
            << behind.name().toStdString();
        ExpectBar(selected, 42);
        Release("looked");
        return true;
      })
      .then([&] {
        // The completion dialog comes after the pause, once CompletionDialog is read.
        auto* dialog = Find<CompletionDialog>("IDD_COMPLETED_OK");
        if (!dialog) return false;
        Find<QPushButton>("IDCANCEL")->click();  // the upper OK of the short window
        return true;
      });
  EXPECT_EQ(Run(scenario), 0);
  EXPECT_TRUE(messages.shown.empty());
  // The first line of input.log is the encoded request. It must carry the target, the image-file
  // flag, the hotfixes and verify as set above.
  protocol::WriteRequest request;
  std::string error;
  std::istringstream input(Input());
  std::string first;
  std::getline(input, first);
  ASSERT_TRUE(protocol::DecodeRequest(first, request, error)) << error;
  EXPECT_EQ(request.target.path, state.targetRoot);
  EXPECT_TRUE(request.imageFile);
  EXPECT_EQ(request.hotfixes, state.config.hotfixes);
  EXPECT_FALSE(request.verify);
}

// Before the writer says anything (pkexec may be asking for the password), the
// steps text counts the hotfix copy and the read-back the job will run.
TEST_F(WriterJobRunnerTest, TheWindowCountsTheStepsBeforeTheWriterSpeaks) {
  const struct {
    bool hotfixes, verify;
    const char* text;
  } cases[] = {
      {false, false, "0 of 3 steps have completed successfully"},
      {false, true, "0 of 4 steps have completed successfully"},
      {true, true, "0 of 5 steps have completed successfully"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    state.config.hotfixes.clear();
    if (c.hotfixes) state.config.hotfixes = {"/hf/a.tgz"};
    state.verify = c.verify;
    // Without this, the previous case's "looked" file would release the new writer at once.
    std::filesystem::remove(dir / "looked");
    Writer({kHello, "#waitfile looked", End(0)});
    Scenario scenario;
    scenario.then([&] {
      auto* steps = Find<QLabel>("IDC_STEPSDONE");
      if (!steps) return false;
      EXPECT_EQ(steps->text(), c.text);
      Release("looked");
      return true;
    });
    EXPECT_EQ(Run(scenario), 0);
  }
}

// The stop question is the window's: the job goes on while it is open, No changes
// nothing, and only Yes sends "stop".
TEST_F(WriterJobRunnerTest, StopAsksAndOnlyYesStopsTheWriter) {
  // The writer shows 5, waits until the first stop question is open, sends 42, then waits for
  // "stop" before it ends.
  Writer(
      {kHello, Row(1, "Formatting"), SetRow(0, "5"), "#waitfile asked", SetRow(0, "42"), "#waitfor \"stop\"", End(0)});
  std::string progressWhileOpen;
  // The first question (the Stop button) is answered No, and the second (the close box) is
  // answered Yes.
  messages.answers = {MessageAnswer::No, MessageAnswer::Yes};
  // Runs while the first question is open. It releases the writer and waits for 42, which shows
  // that lines are still handled behind the question.
  messages.onAsk = [&](const Message&) {
    if (messages.shown.size() == 1) {
      Release("asked");
      (void)QTest::qWaitFor([] { return CellText(0, 2) == "42"; }, 5000);
      progressWhileOpen = CellText(0, 2);
    }
  };
  Scenario scenario;
  scenario.then([] { return CellText(0, 2) == "5"; })
      .then([] {
        Find<QPushButton>("ID_STOP")->click();
        return true;
      })
      .then([&] {
        // By this step the first question has been answered No, so "stop" must not have been sent.
        EXPECT_EQ(Input().find("stop"), std::string::npos);  // No: nothing sent
        EXPECT_TRUE(Find<ProgressWindow>("IDD_PROGRESS")->isVisible());
        Find<ProgressWindow>("IDD_PROGRESS")->close();  // the close box asks the same
        return true;
      });
  EXPECT_EQ(Run(scenario), 0);
  EXPECT_EQ(progressWhileOpen, "42");
  ASSERT_EQ(messages.shown.size(), 2u);
  // The close box asks the same question as the Stop button.
  EXPECT_EQ(messages.shown[1].text, messages.shown[0].text);
  EXPECT_NE(Input().find(protocol::EncodeCommand({protocol::CommandKind::Stop})), std::string::npos);
}

TEST_F(WriterJobRunnerTest, TheCompletionDialogWarnsWhenTheStickInstallsWithoutAsking) {
  int heights[2] = {0, 0};
  // Boot option 1 gets the plain dialog, and any other option adds the warning; heights is indexed
  // by that bool.
  for (const int bootOption : {1, 3}) {
    SCOPED_TRACE(bootOption);
    state.bootOption = bootOption;
    // Each run starts without the previous command log.
    std::filesystem::remove(dir / "input.log");
    Writer({kHello, Line({.kind = EventKind::CompletionSound}), Line({.kind = EventKind::CompletionDialog}), End(0)});
    Scenario scenario;
    scenario.then([&] {
      auto* dialog = Find<CompletionDialog>("IDD_COMPLETED_OK");
      if (!dialog || !dialog->isVisible()) return false;
      const bool warned = bootOption != 1;
      EXPECT_EQ(dialog->windowTitle(), "Success");
      EXPECT_FALSE(dialog->findChild<QLabel*>("IDC_SUCCESS_ICON")->pixmap().isNull());
      auto* warning = dialog->findChild<QLabel*>("IDC_SUCCESS_WARN_TXT");
      EXPECT_EQ(warning->isVisible(), warned);
      EXPECT_EQ(dialog->findChild<QLabel*>("IDC_SUCCESS_WARN_ICON")->isVisible(), warned);
      EXPECT_EQ(warning->text().isEmpty(), !warned);
      if (warned) {
        EXPECT_TRUE(warning->text().startsWith("Warning: If you do not remove this USB drive"));
      }
      auto* upper = dialog->findChild<QPushButton*>("IDCANCEL");
      auto* lower = dialog->findChild<QPushButton*>("IDOK");
      EXPECT_EQ(upper->isVisible(), !warned);
      EXPECT_EQ(lower->isVisible(), warned);
      // The short window still shows its button whole.
      QPushButton* ok = warned ? lower : upper;
      EXPECT_LE(ok->geometry().bottom(), dialog->height());
      EXPECT_TRUE(ok->isDefault());
      heights[warned] = dialog->height();
      // The progress window stays until the dialog closes.
      EXPECT_TRUE(Find<ProgressWindow>("IDD_PROGRESS")->isVisible());
      // Return presses the default button of whichever form is shown.
      QTest::keyClick(dialog, Qt::Key_Return);
      return true;
    });
    EXPECT_EQ(Run(scenario), 0);
  }
  // The warned form is 60 pixels taller than the plain one.
  EXPECT_EQ(heights[1] - heights[0], 60);
  // No audio device here: the chime was silent, and nothing said so.
  EXPECT_TRUE(messages.shown.empty());
  QFile chime(":/sounds/IDR_TADA.wav");
  ASSERT_TRUE(chime.open(QIODevice::ReadOnly));
  const QByteArray head = chime.read(44);
  // A WAV file starts with "RIFF" and has "WAVE" at byte 8 of its 44-byte header.
  EXPECT_TRUE(head.startsWith("RIFF") && head.mid(8, 4) == "WAVE");
  EXPECT_GT(chime.size(), 10'000);
}

// The writer's boxes do not hold up the progress window: lines keep coming while
// an unowned one is open, and the answers go back with their ids.
TEST_F(WriterJobRunnerTest, TheWritersBoxesAreAnsweredWithoutBlockingTheWindow) {
  // Box 3 is not owned, so it must stay non-modal. Box 4 is owned, so it must be window-modal over
  // the progress window. Each answer goes back tagged with its id.
  Message workerBox = ErrorBox("Copy error - copy hotfix thread can't be created!");
  Message ownedBox = InfoBox("Question from the job's own thread", kProgramCaption, true);
  ownedBox.buttons = MessageButtons::YesNo;
  ownedBox.defaultAnswer = MessageAnswer::No;
  Writer({kHello, Row(1, "Formatting"), Line({.kind = EventKind::Message, .id = 3, .message = workerBox}),
          SetRow(0, "42"), "#waitfor \"id\":3", Line({.kind = EventKind::Message, .id = 4, .message = ownedBox}),
          "#waitfor \"id\":4", End(1)});
  Scenario scenario;
  scenario
      .then([&] {
        QMessageBox* box = FindBox(workerBox.text);
        if (!box || CellText(0, 2) != "42") return false;
        EXPECT_EQ(box->windowModality(), Qt::NonModal);
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        EXPECT_EQ(box->windowTitle(), "");
        EXPECT_TRUE(Find<QPushButton>("ID_STOP")->isEnabled());
        box->button(QMessageBox::Ok)->click();
        return true;
      })
      .then([&] {
        QMessageBox* box = FindBox(ownedBox.text);
        if (!box) return false;
        EXPECT_EQ(box->windowModality(), Qt::WindowModal);
        EXPECT_EQ(box->parentWidget(), Find<ProgressWindow>("IDD_PROGRESS"));
        EXPECT_EQ(box->windowTitle(), "Brevane");
        box->button(QMessageBox::Yes)->click();
        return true;
      });
  EXPECT_EQ(Run(scenario), 1);
  const std::string input = Input();
  EXPECT_NE(input.find(protocol::EncodeCommand({protocol::CommandKind::Answer, 3, MessageAnswer::Ok})),
            std::string::npos);
  EXPECT_NE(input.find(protocol::EncodeCommand({protocol::CommandKind::Answer, 4, MessageAnswer::Yes})),
            std::string::npos);
  // Writer boxes are shown as QMessageBox windows, not through the fake messages, so that list
  // stays empty.
  EXPECT_TRUE(messages.shown.empty());
}

// A writer that dies, garbles, breaks off or never starts ends the job at once with
// a box that says what happened; a box of the writer's still open goes with it.
TEST_F(WriterJobRunnerTest, AWriterThatFailsEndsTheJobWithABox) {
  const struct {
    const char* name;
    std::vector<std::string> lines;
    const char* shown;
    bool missingProgram = false;
  } cases[] = {
      {"killed mid-stream",
       {kHello, Row(1, "Formatting"), SetRow(0, "42"),
        Line({.kind = EventKind::Message, .id = 1, .message = ErrorBox("still open")}), "#sleep 0.3", "#kill"},
       "The writer process was killed."},
      {"garbage", {kHello, Row(1, "Formatting"), "Segmentation fault", "#sleep 30"}, "not part of its protocol"},
      {"a line without end", {kHello, std::string(protocol::kMaxLine + 10, 'x'), "#sleep 30"}, "more than 1048576"},
      {"exit before the end", {kHello, Row(1, "Formatting"), "#exit 3"}, "ended (exit status 3) before the job"},
      {"no writer", {}, "could not be started", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    messages.shown.clear();
    Writer(c.lines);
    // Removing the script makes the start itself fail.
    if (c.missingProgram) std::filesystem::remove(dir / "fake_writer.sh");
    Scenario scenario;
    std::chrono::milliseconds took{};
    EXPECT_EQ(Run(scenario, &took), 1);
    EXPECT_LT(took.count(), 10'000);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_NE(messages.shown[0].text.find(c.shown), std::string::npos) << messages.shown[0].text;
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Error);
    // The writer's own box, still open when it was killed, must be closed along with the job.
    EXPECT_EQ(FindBox("still open"), nullptr);
    // Gives the event loop 50 ms between cases.
    QTest::qWait(50);
  }
}

// The writer runs directly when either flag is true. When both are false it goes through pkexec,
// with the symlinked path resolved to the real program.
TEST(WriterCommand, TheWriterRunsAsTheUsersChildOnlyWhenItMayWriteTheTarget) {
  TempDir dir;
  WriteFile(dir / "brevane-cli", "");
  const QString cli = QString::fromStdString(dir / "brevane-cli");
  const QStringList protocol{"write", "--protocol"};
  EXPECT_EQ(WriterCommandFor(cli, true, false), (WriterCommand{cli, protocol}));
  EXPECT_EQ(WriterCommandFor(cli, false, true), (WriterCommand{cli, protocol}));
  std::filesystem::create_directory_symlink(dir.path(), dir / "link");
  EXPECT_EQ(WriterCommandFor(QString::fromStdString(dir / "link/brevane-cli"), false, false),
            (WriterCommand{"pkexec", QStringList{cli} + protocol}));

  // A new file in an existing directory and an existing file both give 0; a missing parent
  // directory gives ENOENT.
  EXPECT_EQ(ImageFileAccess(dir / "new.img"), 0);
  EXPECT_EQ(ImageFileAccess(dir / "brevane-cli"), 0);
  EXPECT_EQ(ImageFileAccess(dir / "missing/new.img"), ENOENT);
}

}  // namespace
}  // namespace brevane::test
