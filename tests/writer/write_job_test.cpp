/*
 * Drives WriteJob one explicit tick at a time against recording fakes. Each test plays a stage's
 * worker by storing progress, a failure or a done sentinel through the last launched ticket. It
 * then checks what the view, launcher, payload step, finisher and message box saw. The fixture
 * sets up a 3,000,000,000-byte ISO with no hotfix bytes. A test changes state before Start,
 * because Start builds the worker params from the state at that moment.
 */
#include "writer/write_job.h"

#include <gtest/gtest.h>

#include <initializer_list>

#include "app/app_state.h"
#include "app/write_job_assembly.h"
#include "support/fake_clock.h"
#include "support/recording_messages.h"
#include "writer/job_stage.h"
#include "writer/progress_weights.h"
#include "writer/write_job_fakes.h"

namespace brevane {
namespace {

using test::FakeClock;
using test::FakeFinisher;
using test::FakeLauncher;
using test::FakePayload;
using test::RecordingMessages;
using test::RecordingView;

class WriteJobTest : public ::testing::Test {
 protected:
  // The root and label set here reach the format worker's params. The weights give the 0-5, 5-10,
  // 10-98 bar checked by the bar tests, and tests that need other weights recompute them before
  // Start.
  WriteJobTest() {
    state.iso.isoPath = "/isos/tessel.iso";
    state.targetRoot = "/dev/sdz";
    state.volumeLabel = "R81";
    ComputeProgressWeights(state.job, 3'000'000'000, 0, false);
  }

  // Each call replaces the job, but the launcher and the view are fixture members, so their
  // records keep growing across calls.
  WriteJob& Start(bool verify = false) {
    WorkerParams params = DescribeJob(state);
    params.verify = verify;
    job = std::make_unique<WriteJob>(state.job, std::move(params), view,
                                     WriteJobParts{launcher, payload, finisher, messages, clock});
    job->Start();
    return *job;
  }
  // The running worker finishes its stage.
  void Complete(JobSentinel sentinel) { launcher.tickets.back().setDone(sentinel); }
  // Stores into the ticket of the most recently launched stage, which is the stage whose row is
  // last in the view.
  void Progress(int percent) { launcher.tickets.back().setProgress(percent); }
  // Each entry is "<number> <text>" as given to addStepRow, in the order the rows were added.
  std::vector<std::string> RowTexts() const {
    std::vector<std::string> texts;
    for (const auto& r : view.rows) texts.push_back(std::to_string(r.number) + " " + r.text);
    return texts;
  }
  struct BarAt {
    int percent, bar;
  };
  // The running stage at each percent: its row shows it, the overall bar stands at `bar`.
  void ExpectBars(WriteJob& j, const char* stage, std::initializer_list<BarAt> cases) {
    // Per case the worker stores the percent and one tick runs. The last row must then show that
    // percent as text, and the overall bar must stand at the expected position.
    for (const BarAt& c : cases) {
      Progress(c.percent);
      j.Tick();
      EXPECT_EQ(view.bar, c.bar) << stage << " " << c.percent;
      EXPECT_EQ(view.rows.back().progress, std::to_string(c.percent)) << stage;
    }
  }
  std::vector<std::string> StepsReports() const {
    std::vector<std::string> reports;
    // Keeps the lines that begin with "steps ", in order, with that six-character prefix cut off.
    for (const auto& line : view.log)
      if (line.rfind("steps ", 0) == 0) reports.push_back(line.substr(6));
    return reports;
  }
  std::vector<std::string> LogFrom(const std::string& first) const {
    // Slices from the first matching line; if the line was never logged, find returns end and the
    // result is empty.
    auto it = std::find(view.log.begin(), view.log.end(), first);
    return {it, view.log.end()};
  }

  AppState state;
  RecordingView view;
  FakeLauncher launcher;
  FakePayload payload;
  FakeFinisher finisher;
  RecordingMessages messages;
  FakeClock clock;
  std::unique_ptr<WriteJob> job;
};

// Without hotfixes there are three rows; the payload step runs once but adds no row of its own.
TEST_F(WriteJobTest, WithoutHotfixesRunsThreeStepsAndFinishes) {
  WriteJob& j = Start();
  EXPECT_EQ(view.stepsText, "0 of 3 steps have completed successfully");
  ASSERT_EQ(launcher.kinds, std::vector{WorkerKind::Format});
  EXPECT_EQ(launcher.params[0].targetRoot, "/dev/sdz");
  EXPECT_EQ(launcher.params[0].volumeLabel, "R81");

  Complete(JobSentinel::FormatDone);
  j.Tick();
  Complete(JobSentinel::BootableDone);
  j.Tick();  // the hotfix stage passes within this tick
  EXPECT_EQ(payload.calls, 1);
  EXPECT_EQ(state.job.jobStage.load(), ToInt(JobStage::TransferringIso));
  EXPECT_EQ(launcher.kinds, (std::vector{WorkerKind::Format, WorkerKind::Bootable, WorkerKind::IsoCopy}));
  EXPECT_EQ(launcher.params[2].isoPath, "/isos/tessel.iso");

  Complete(JobSentinel::IsoDone);
  j.Tick();
  // The tick that sees the ISO sentinel fills the bar, but the job ends only on the following
  // tick.
  EXPECT_EQ(view.bar, 100);
  EXPECT_FALSE(j.ended());
  j.Tick();

  EXPECT_EQ(RowTexts(), (std::vector<std::string>{"1 Formatting", "2 Making bootable", "3 Copying ISO file"}));
  // Five reports for three steps: the initial one, one per completed stage, and a repeat of the
  // final count written after the timer stops.
  EXPECT_EQ(StepsReports(), (std::vector<std::string>{
                                "0 of 3 steps have completed successfully",
                                "1 out of 3 steps have completed successfully",
                                "2 out of 3 steps have completed successfully",
                                "3 out of 3 steps have completed successfully",
                                "3 out of 3 steps have completed successfully",
                            }));
  // A success ends in this order: timer stopped, steps text, foreground, sound, dialog, then the
  // window ended with 0.
  EXPECT_EQ(LogFrom("stop timer"),
            (std::vector<std::string>{"stop timer", "steps 3 out of 3 steps have completed successfully", "foreground",
                                      "sound", "completion dialog", "end 0"}));
  EXPECT_EQ(finisher.finished, std::vector<std::string>{"/dev/sdz"});
  EXPECT_TRUE(j.ended());
  EXPECT_EQ(j.result(), 0);
  EXPECT_TRUE(messages.shown.empty());
}

TEST_F(WriteJobTest, WithHotfixesTheHotfixStepComesBeforeTheIso) {
  state.config.hotfixes = {"/hf/a.tgz", "/hf/b.tgz"};
  WriteJob& j = Start();
  EXPECT_EQ(view.stepsText, "0 of 4 steps have completed successfully");
  Complete(JobSentinel::FormatDone);
  j.Tick();
  Complete(JobSentinel::BootableDone);
  j.Tick();
  // With hotfixes, the tick after bootable stops at CopyingHotfixes with a hotfix worker launched,
  // instead of moving on to the ISO.
  EXPECT_EQ(state.job.jobStage.load(), ToInt(JobStage::CopyingHotfixes));
  EXPECT_EQ(launcher.kinds.back(), WorkerKind::HotfixCopy);
  Complete(JobSentinel::HotfixesDone);
  j.Tick();
  Complete(JobSentinel::IsoDone);
  j.Tick();
  j.Tick();

  EXPECT_EQ(RowTexts(),
            (std::vector<std::string>{"1 Formatting", "2 Making bootable", "3 Copy Hotfixes", "4 Copying ISO file"}));
  EXPECT_EQ(StepsReports(), (std::vector<std::string>{
                                "0 of 4 steps have completed successfully",
                                "1 out of 4 steps have completed successfully",
                                "2 out of 4 steps have completed successfully",
                                "3 out of 4 steps have completed successfully",
                                "4 out of 4 steps have completed successfully",
                                "4 out of 4 steps have completed successfully",
                            }));
  for (const auto& row : view.rows) EXPECT_TRUE(row.completed) << row.text;
  EXPECT_EQ(j.result(), 0);
}

// The overall bar of the 3,000,000,000-byte example: 0-5 formatting, 5-10 making
// bootable, 10-98 copying, 100 at the end.
TEST_F(WriteJobTest, BarPositionsFollowTheStageWeights) {
  WriteJob& j = Start();
  // Formatting at 50 percent gives 2, half of its 5-point share rounded down.
  ExpectBars(j, "formatting", {{0, 0}, {50, 2}, {100, 5}});
  Complete(JobSentinel::FormatDone);
  j.Tick();
  ExpectBars(j, "bootable", {{0, 5}, {100, 10}});
  Complete(JobSentinel::BootableDone);
  j.Tick();
  // Copying spans 88 points from 10: 54 at 50 percent and 98 at 100, leaving the last 2 points for
  // the end.
  ExpectBars(j, "copying", {{0, 10}, {50, 54}, {100, 98}});
  Complete(JobSentinel::IsoDone);
  j.Tick();
  EXPECT_EQ(view.bar, 100);
}

// The read-back reads as many bytes as the copy wrote, so it takes as much of the
// bar, and it counts as a step before it begins.
TEST_F(WriteJobTest, TheReadBackIsCountedFromTheStartAndFillsTheBarToTheEnd) {
  // With verify each fixed stage gets 3 points, so copying runs from 6 to 52 and the read-back
  // from 52 to 98, each taking 46 points.
  ComputeProgressWeights(state.job, 3'000'000'000, 0, false, /*verify=*/true);  // 15 and 15, divisor 32, share 3
  WriteJob& j = Start(/*verify=*/true);
  EXPECT_EQ(view.stepsText, "0 of 4 steps have completed successfully");
  Complete(JobSentinel::FormatDone);
  j.Tick();
  Complete(JobSentinel::BootableDone);
  j.Tick();
  ExpectBars(j, "copying", {{0, 6}, {100, 52}});
  // The copy's end leaves the bar at 52, counts three of four steps and launches the Verify worker
  // instead of finishing.
  Complete(JobSentinel::IsoDone);
  j.Tick();
  EXPECT_EQ(view.bar, 52);  // not yet the end
  EXPECT_EQ(view.stepsText, "3 out of 4 steps have completed successfully");
  EXPECT_EQ(RowTexts().back(), "4 Verifying");
  EXPECT_EQ(launcher.kinds.back(), WorkerKind::Verify);
  // Half the read-back is 52 plus 23, giving 75; its row's remaining text reads "Calculating", as
  // the copy row's does.
  ExpectBars(j, "verifying", {{0, 52}, {50, 75}, {100, 98}});
  EXPECT_EQ(view.rows.back().remaining, "Calculating");
  Complete(JobSentinel::VerifyDone);
  j.Tick();
  EXPECT_EQ(view.bar, 100);
  EXPECT_EQ(view.stepsText, "4 out of 4 steps have completed successfully");
  j.Tick();
  EXPECT_TRUE(j.ended());
  EXPECT_EQ(j.result(), 0);
}

TEST_F(WriteJobTest, SmallIsoKeepsTheBarAtTheTopWhileCopying) {
  // At 150,000,000 bytes the bar is expected to read 100 at every copying percent.
  ComputeProgressWeights(state.job, 150'000'000, 0, false);
  WriteJob& j = Start();
  Complete(JobSentinel::FormatDone);
  j.Tick();
  Complete(JobSentinel::BootableDone);
  j.Tick();
  for (int percent : {0, 40, 100}) {
    Progress(percent);
    j.Tick();
    EXPECT_EQ(view.bar, 100) << percent;
  }
}

TEST_F(WriteJobTest, HotfixBarStartsAfterTheTwoFixedStages) {
  state.config.hotfixes = {"/hf/a.tgz"};
  ComputeProgressWeights(state.job, 3'000'000'000, 450'000'000, false);  // weights 15 and 2, divisor 19, share 5
  WriteJob& j = Start();
  Complete(JobSentinel::FormatDone);
  j.Tick();
  Complete(JobSentinel::BootableDone);
  j.Tick();
  Progress(100);
  j.Tick();
  // Weight 2 times 100 over divisor 19 is 10, added to the 10 points of the two fixed stages, so
  // the bar stands at 20.
  EXPECT_EQ(view.bar, 2 * 100 / 19 + 10);
  Complete(JobSentinel::HotfixesDone);
  j.Tick();
  Progress(0);
  j.Tick();
  // At 0 percent the ISO stage starts exactly where the hotfix stage ended, at 20.
  EXPECT_EQ(view.bar, 200 / 19 + 10);
}

TEST_F(WriteJobTest, RemainingTextIsUnderAMinuteUntilTheIsoStageCalculates) {
  WriteJob& j = Start();
  Progress(30);
  j.Tick();
  EXPECT_EQ(view.rows[0].remaining, "Under a minute");
  Complete(JobSentinel::FormatDone);
  j.Tick();
  Progress(30);
  j.Tick();
  EXPECT_EQ(view.rows[1].remaining, "Under a minute");
  Complete(JobSentinel::BootableDone);
  j.Tick();
  // The first tick sees bootable done and launches the copy; the second updates the copy row,
  // which now reads Calculating.
  j.Tick();
  EXPECT_EQ(view.rows[2].remaining, "Calculating");
}

TEST_F(WriteJobTest, DiagnosticsImageIsExtracted) {
  // A diagnostics release makes the third stage an extraction, with its own worker kind and row
  // text.
  state.iso.kind = ReleaseKind::Diag;
  WriteJob& j = Start();
  Complete(JobSentinel::FormatDone);
  j.Tick();
  Complete(JobSentinel::BootableDone);
  j.Tick();
  EXPECT_EQ(launcher.kinds.back(), WorkerKind::IsoExtract);
  EXPECT_EQ(view.rows.back().text, "Extracting ISO file");
}

TEST_F(WriteJobTest, StopAsksAndOnlyYesEndsTheJob) {
  WriteJob& j = Start();
  // Answers are used in order: the first stop gets No, the second Yes.
  messages.answers = {MessageAnswer::No, MessageAnswer::Yes};
  j.stop();
  ASSERT_EQ(messages.shown.size(), 1u);
  const Message& q = messages.shown[0];
  EXPECT_EQ(q.text,
            "Stopping Brevane now will leave the USB device in an invalid state.\nAre you sure you wish to stop?");
  EXPECT_EQ(q.caption, "Brevane");
  EXPECT_EQ(q.icon, MessageIcon::Information);
  EXPECT_EQ(q.buttons, MessageButtons::YesNo);
  EXPECT_EQ(q.defaultAnswer, MessageAnswer::No);
  EXPECT_FALSE(j.ended());

  Complete(JobSentinel::FormatDone);  // No: the job goes on unchanged
  j.Tick();
  EXPECT_EQ(launcher.kinds.back(), WorkerKind::Bootable);

  // A Yes ends the job inside stop itself, with result 0 and the window ended, without waiting for
  // a tick.
  j.stop();
  EXPECT_TRUE(j.ended());
  EXPECT_EQ(j.result(), 0);
  EXPECT_EQ(view.log.back(), "end 0");

  // The stopped job's worker finishes later: nothing it stores counts, nothing starts.
  EXPECT_FALSE(launcher.tickets.back().setDone(JobSentinel::BootableDone));
  // setDone on the stopped job's ticket returned false, so this tick starts nothing and the
  // payload step never runs.
  j.Tick();
  EXPECT_EQ(launcher.kinds.size(), 2u);
  EXPECT_EQ(payload.calls, 0);
}

TEST_F(WriteJobTest, BootableFailureEndsAtTheNextTick) {
  WriteJob& j = Start();
  Complete(JobSentinel::FormatDone);
  j.Tick();
  // The flag is stored before the sentinel. The tick that sees the sentinel then fails the job
  // with the flag's text and leaves row 2 uncompleted.
  launcher.tickets.back().setBootableFailed("Failed to Syslinux");
  Complete(JobSentinel::BootableDone);
  j.Tick();
  EXPECT_TRUE(j.ended());
  EXPECT_EQ(j.result(), 1);
  EXPECT_EQ(j.failure(), "Failed to Syslinux");
  EXPECT_FALSE(view.rows[1].completed);
  EXPECT_EQ(payload.calls, 0);
  EXPECT_EQ(launcher.kinds.size(), 2u);
}

TEST_F(WriteJobTest, PayloadFailureFailsWithoutStartingLaterStages) {
  state.config.hotfixes = {"/hf/a.tgz"};
  payload.succeed = false;
  WriteJob& j = Start();
  Complete(JobSentinel::FormatDone);
  j.Tick();
  Complete(JobSentinel::BootableDone);
  j.Tick();
  // The payload fails within the tick after bootable: the stage is Failed at once, but the job
  // ends one tick later and no hotfix worker starts.
  EXPECT_EQ(state.job.jobStage.load(), ToInt(JobStage::Failed));
  EXPECT_FALSE(j.ended());
  j.Tick();
  EXPECT_TRUE(j.ended());
  EXPECT_EQ(j.result(), 1);
  EXPECT_EQ(j.failure(), kPayloadFailedReason);
  EXPECT_EQ(launcher.kinds.size(), 2u);
  // A failure skips the steps text, foreground, sound and dialog that a success writes after
  // stopping the timer.
  EXPECT_EQ(LogFrom("stop timer"), (std::vector<std::string>{"stop timer", "end 1"}));
}

// The job's result carries the stage's reason, in one line, the first one given.
TEST_F(WriteJobTest, WorkerFailureEndsTheJobWithoutAMessageOfItsOwn) {
  WriteJob& j = Start();
  launcher.tickets.back().explain("mkntfs said:\n  No space left on device\n");
  launcher.tickets.back().fail("Brevane cannot format this drive");
  j.Tick();
  EXPECT_TRUE(j.ended());
  EXPECT_EQ(j.result(), 1);
  // The explained text wins over the later fail text; its line break and indentation become one
  // space, and the trailing newline is dropped.
  EXPECT_EQ(j.failure(), "mkntfs said: No space left on device");
  EXPECT_TRUE(messages.shown.empty());

  // A new start forgets it, and a stopped job has none.
  j.Start();
  // Starting again clears the stored failure; after stopConfirmed the job counts as stopped, with
  // result 0 and no failure.
  j.stopConfirmed();
  EXPECT_EQ(j.result(), 0);
  EXPECT_TRUE(j.stopped());
  EXPECT_EQ(j.failure(), "");
}

TEST_F(WriteJobTest, ElapsedTimeSurvivesTheTickWrapping) {
  // The counter starts 4096 ms short of 2^32, so the advance wraps it; elapsed is still 3725 s,
  // that is 1 h 2 min 5 s.
  clock.tick = 0xFFFFF000u;
  WriteJob& j = Start();
  clock.advanceMs(3'725'000);  // wraps past 2^32
  j.Tick();
  EXPECT_EQ(view.elapsed, "01:02:05");
}

TEST(StartWorker, LaunchFailureShowsTheKindsMessageAndFailsTheJob) {
  const struct {
    WorkerKind kind;
    const char* text;
    const char* caption;
  } cases[] = {
      {WorkerKind::Format, "Format error - format thread can't be created!", ""},
      {WorkerKind::Bootable, "Error - can't create MBR thread!", "Brevane"},
      {WorkerKind::HotfixCopy, "Copy error - copy hotfix thread can't be created!", ""},
      {WorkerKind::IsoCopy, "Copy error - copy thread can't be created!", ""},
      {WorkerKind::IsoExtract, "Extract error - extract thread can't be created!", ""},
  };
  for (const auto& c : cases) {
    AppState state;
    test::FakeLauncher launcher;
    launcher.failNext = true;
    RecordingMessages messages;
    // failNext makes launch return false after recording, so StartWorker fails and shows the
    // kind's error. Only bootable gets a caption, and the shared stage ends Failed.
    EXPECT_FALSE(StartWorker(launcher, messages, JobTicket(state.job, 0), c.kind, {}));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, c.text);
    EXPECT_EQ(messages.shown[0].caption, c.caption);
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Error);
    EXPECT_FALSE(messages.shown[0].owned);
    EXPECT_EQ(state.job.jobStage.load(), ToInt(JobStage::Failed));
  }
}

TEST_F(WriteJobTest, ThreadLauncherWithoutAWorkerFailsTheStage) {
  // A real thread launcher with no format worker fails the launch during Start; the result is 1
  // after the next tick.
  ThreadStageLauncher threads;  // no worker set for formatting
  job = std::make_unique<WriteJob>(state.job, DescribeJob(state), view,
                                   WriteJobParts{threads, payload, finisher, messages, clock});
  job->Start();
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].text, "Format error - format thread can't be created!");
  job->Tick();
  EXPECT_EQ(job->result(), 1);
}

}  // namespace
}  // namespace brevane
