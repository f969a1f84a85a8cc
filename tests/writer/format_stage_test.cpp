/*
 * Tests the format stage. ScriptedFormatter replays a fixed list of commands through the callback
 * that FormatWorker hands it, and records the job's progress and stage after each one, so each
 * test can check what the worker stores and which error boxes it shows. Further tests check that
 * CutVolumeLabel cuts to eleven places and converts to UTF-8, format real image files with
 * LinuxFormatter and read the label back with ntfslabel, and run the whole job on its threads
 * until it leaves the Formatting stage.
 */
#include "writer/format_stage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "app/app_state.h"
#include "app/write_job_assembly.h"
#include "platform/linux/linux_targets.h"
#include "platform/linux/ntfs_formatter.h"
#include "platform/target_fixtures.h"
#include "support/fake_clock.h"
#include "support/recording_messages.h"
#include "support/temp_dir.h"
#include "writer/job_stage.h"
#include "writer/progress_weights.h"
#include "writer/write_job.h"
#include "writer/write_job_fakes.h"

namespace brevane {
namespace {

// One scripted callback: the command and report passed to the worker's callback, in list order.
struct Step {
  FormatCommand command;
  FormatReport report;
};

// Plays a scripted sequence of reports and records the job fields after each.
class ScriptedFormatter final : public Formatter {
 public:
  // Holds the AppState by reference so it can read the job fields the worker writes inside each
  // callback; the state must outlive the formatter.
  ScriptedFormatter(AppState& state, std::vector<Step> steps) : state_(state), steps_(std::move(steps)) {}
  std::string toolName() const override { return "mkntfs"; }
  // Tests set availability to Missing or Unusable to make the worker fail before format is ever
  // called.
  Availability load() override { return availability; }
  // Records the root and label it was given, then feeds every step. The tests expect the callback
  // to return true for each step, even Finished(false) and unknown commands.
  void format(const std::string& root, const std::string& label, const FormatCallbackFn& callback) override {
    roots.push_back(root);
    labels.push_back(label);
    for (const Step& s : steps_) {
      EXPECT_TRUE(callback(s.command, 0, s.report));
      // Entry i of progress and stages is the snapshot taken right after step i.
      progress.push_back(state_.job.jobProgress.load());
      stages.push_back(state_.job.jobStage.load());
    }
  }
  Availability availability = Availability::Ready;
  std::vector<std::string> roots, labels;
  std::vector<std::int32_t> progress, stages;

 private:
  AppState& state_;
  std::vector<Step> steps_;
};

// The report holds the percentage, false for the success flag, and no text.
Step Progress(std::uint32_t p) {
  return {FormatCommand::Progress, {p, false, {}}};
}
Step Structure() {
  return {FormatCommand::StructureWritten, {}};
}
// Only the report's second field matters here; FormatWorker reads it as success or failure.
Step Finished(bool ok) {
  return {FormatCommand::Finished, {0, ok, {}}};
}

class FormatStageTest : public ::testing::Test {
 protected:
  // Sets the generation to 1 and issues a ticket for 1, so the worker's stores are accepted.
  // Calling it again resets both fields, which lets a looped test reuse state_.
  JobTicket Ticket() {
    state_.job.jobGeneration = 1;
    state_.job.jobStage = 42;  // anything but Formatting, to see the worker set it
    return JobTicket(state_.job, 1);
  }
  AppState state_;
  test::RecordingMessages messages_;
};

// Trace: 0, 50 and 100 are stored as given. StructureWritten leaves 100. Finished(true) then
// stores the FormatDone sentinel, and the stage the worker set stays Formatting.
TEST_F(FormatStageTest, SuccessfulFormatStoresPercentagesThenTheSentinel) {
  ScriptedFormatter formatter(state_, {Progress(0), Progress(50), Progress(100), Structure(), Finished(true)});
  // The second parameter is the target root the formatter receives; the first is not passed to it.
  EXPECT_TRUE(FormatWorker(Ticket(), {"iso", "/dev/sdb", "R81.20"}, messages_, formatter));
  EXPECT_EQ(formatter.progress, (std::vector<std::int32_t>{0, 50, 100, 100, ToInt(JobSentinel::FormatDone)}));
  EXPECT_EQ(state_.job.jobStage.load(), ToInt(JobStage::Formatting));
  EXPECT_EQ(formatter.roots, std::vector<std::string>{"/dev/sdb"});
  EXPECT_TRUE(messages_.shown.empty());
}

// A failed finish keeps the last stored percentage (40) rather than the sentinel. It sets the
// stage to Failed and shows one box with the long kFormatFailedText.
TEST_F(FormatStageTest, FailureAfterProgressShowsTheLongMessageAndFailsTheJob) {
  ScriptedFormatter formatter(state_, {Progress(0), Progress(40), Finished(false)});
  FormatWorker(Ticket(), {"", "/dev/sdb", "X"}, messages_, formatter);
  EXPECT_EQ(formatter.progress, (std::vector<std::int32_t>{0, 40, 40}));
  EXPECT_EQ(formatter.stages.back(), ToInt(JobStage::Failed));
  ASSERT_EQ(messages_.shown.size(), 1u);
  EXPECT_EQ(messages_.shown[0], ErrorBox(kFormatFailedText, "Formatting Removable Disk"));
  EXPECT_NE(messages_.shown[0].text.find("There can be number of reasons"), std::string::npos);
}

// Each Output shows its text as an error box, and the 3000-character text is cut to
// kFormatOutputLimit. Command 7 shows nothing. Only InsufficientRights moves the stage to Failed,
// so the stage stays 0 through the first three steps.
TEST_F(FormatStageTest, RightsTextOutputAndUnknownCommands) {
  const std::string longText(3000, 'x');
  ScriptedFormatter formatter(
      state_, {{FormatCommand::Output, {0, false, "/dev/sdb is in use: /dev/sdb1 is mounted on /media/x."}},
               {FormatCommand::Output, {0, false, longText}},
               {static_cast<FormatCommand>(7), {}},
               {FormatCommand::InsufficientRights, {}}});
  FormatWorker(Ticket(), {"", "/dev/sdb", "X"}, messages_, formatter);
  ASSERT_EQ(messages_.shown.size(), 3u);
  EXPECT_EQ(messages_.shown[0], ErrorBox("/dev/sdb is in use: /dev/sdb1 is mounted on /media/x."));
  EXPECT_EQ(messages_.shown[1].text.size(), kFormatOutputLimit);
  EXPECT_EQ(messages_.shown[2], ErrorBox("Format Error\nInsufficient rights!"));
  EXPECT_EQ(formatter.stages, (std::vector<std::int32_t>{0, 0, 0, ToInt(JobStage::Failed)}));
}

// Both availability failures stop the worker before format runs: roots stays empty, the job fails,
// and one box names the tool.
TEST_F(FormatStageTest, MissingOrUnusableToolFailsBeforeFormatting) {
  struct Case {
    Formatter::Availability availability;
    const char* text;
  };
  for (const Case& c : {Case{Formatter::Availability::Missing, "Failed to load mkntfs. exiting."},
                        Case{Formatter::Availability::Unusable, "Can't get proc address of mkntfs. exiting."}}) {
    // A fresh recorder per case, so each case expects exactly one box.
    test::RecordingMessages messages;
    ScriptedFormatter formatter(state_, {Finished(true)});
    formatter.availability = c.availability;
    EXPECT_FALSE(FormatWorker(Ticket(), {"", "/dev/sdb", "X"}, messages, formatter));
    EXPECT_TRUE(formatter.roots.empty());
    EXPECT_EQ(state_.job.jobStage.load(), ToInt(JobStage::Failed));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0], ErrorBox(c.text));
  }
}

// The script never sends Finished, so format returns without completing. FormatVolume then reports
// failure, fails the job and shows a box with the format caption.
TEST_F(FormatStageTest, FormatterThatNeverFinishesFailsTheJob) {
  ScriptedFormatter formatter(state_, {Progress(10)});
  JobTicket ticket = Ticket();
  EXPECT_FALSE(FormatVolume(ticket, messages_, formatter, "/dev/sdb", "X"));
  EXPECT_EQ(state_.job.jobStage.load(), ToInt(JobStage::Failed));
  ASSERT_EQ(messages_.shown.size(), 1u);
  EXPECT_EQ(messages_.shown[0].caption, "Formatting Removable Disk");
}

// Labels of eleven characters or fewer pass through unchanged, and an empty label stays empty.
TEST(VolumeLabel, CutToElevenCharacters) {
  EXPECT_EQ(CutVolumeLabel("DIAGLIVE"), "DIAGLIVE");
  EXPECT_EQ(CutVolumeLabel("R81.20-Tessel"), "R81.20-Tess");
  EXPECT_EQ(CutVolumeLabel("12345678901"), "12345678901");
  EXPECT_EQ(CutVolumeLabel(""), "");
  // Characters, not bytes: an accented label keeps eleven whole characters.
  EXPECT_EQ(CutVolumeLabel("ÄÖÜäöüßéèêëx"), "ÄÖÜäöüßéèêë");

  // Through the worker: "Strelon R80.40 Gaia" keeps its first eleven characters, "Strelon R80"
  // (seven letters, a space, then R, 8 and 0).
  AppState state;
  state.job.jobGeneration = 1;
  test::RecordingMessages messages;
  ScriptedFormatter formatter(state, {Finished(true)});
  FormatWorker(JobTicket(state.job, 1), {"", "/dev/sdb", "Strelon R80.40 Gaia"}, messages, formatter);
  EXPECT_EQ(formatter.labels, std::vector<std::string>{"Strelon R80"});
}

// A release name from an image's VERSION file may be in the old 8-bit code page;
// mkntfs takes only UTF-8 and would refuse the raw byte, failing every write.
TEST(VolumeLabel, EightBitReleaseNamesReachTheVolumeAsUtf8) {
  // The single high byte becomes a two-byte UTF-8 sequence.
  EXPECT_EQ(CutVolumeLabel("Caf\xE9 Q70"), "Caf\xC3\xA9 Q70");
  // Eleven places of the volume's UTF-16: a character beyond the basic plane takes
  // two, and one that does not fit is left out whole.
  EXPECT_EQ(CutVolumeLabel("0123456789\xF0\x9F\x98\x80"), "0123456789");
  // Nine digits plus the two-place character fill exactly eleven places, so the trailing "x" (a
  // twelfth) is dropped.
  EXPECT_EQ(CutVolumeLabel("012345678\xF0\x9F\x98\x80x"), "012345678\xF0\x9F\x98\x80");

  // Each release name is formatted onto a fresh 16 MiB image with the real LinuxFormatter, and the
  // label is read back.
  const struct {
    std::string releaseName, label;
  } cases[] = {
      {"Caf\xE9 Q70", "Caf\xC3\xA9 Q70"},
      {"Tessel Caf\xE9-R81.20", "Tessel Caf\xC3\xA9"},  // cut after the converted character
      {"R81 \x80 \x99", "R81 \xE2\x82\xAC \xE2\x84\xA2"},
  };
  test::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string image = dir / "stick.img";
    // Removed first so every case formats a newly made image, not the previous case's.
    std::filesystem::remove(image);
    test::MakeImage(image, 16 * test::kMiB);
    AppState state;
    state.job.jobGeneration = 1;
    JobTicket ticket(state.job, 1);
    test::RecordingMessages messages;
    LinuxTargetOpener opener;
    LinuxFormatter formatter(opener, {dir.path(), false, ""});
    EXPECT_TRUE(FormatVolume(ticket, messages, formatter, image, c.releaseName));
    EXPECT_TRUE(messages.shown.empty()) << messages.shown[0].text;
    // A successful format leaves the FormatDone sentinel as the job's progress.
    EXPECT_EQ(state.job.jobProgress.load(), ToInt(JobSentinel::FormatDone));
    const std::string part = test::ExtractPartition(image, dir / "part");
    EXPECT_EQ(test::Shell("ntfslabel '" + part + "'"), c.label + "\n");
  }
}

// The real formatter on its own thread, started by the job as the window would.
TEST(FormatStageJob, JobFormatsAnImageFileAndMovesOnToMakingBootable) {
  test::TempDir dir;
  const std::string image = dir / "stick.img";
  // An empty file that truncate extends to a 48 MiB image.
  test::WriteTextFile(image, "");
  ASSERT_EQ(test::RunCommand("truncate -s 48M '" + image + "'"), 0);

  AppState state;
  state.targetRoot = image;
  state.volumeLabel = "Strelon R80.40";
  ComputeProgressWeights(state.job, 3'000'000'000, 0, false);
  test::RecordingMessages messages;
  LinuxTargetOpener opener;
  LinuxFormatter formatter(opener, {dir.path(), false, ""});
  ThreadStageLauncher launcher;
  test::WorkerTracker workers;
  // Only the Format and Bootable workers are set, and the bootable one does nothing. WorkerTracker
  // wraps both so waitIdle can confirm their threads ended.
  launcher.setWorker(WorkerKind::Format, workers.wrap(FormatWorkerEntry(messages, formatter)));
  launcher.setWorker(WorkerKind::Bootable, workers.wrap([](JobTicket, const WorkerParams&) {}));
  test::RecordingView view;
  test::FakePayload payload;
  test::FakeFinisher finisher;
  test::FakeClock clock;
  WriteJob job(state.job, DescribeJob(state), view, {launcher, payload, finisher, messages, clock});
  job.Start();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Ticks the job every 5 ms while the stage is still Formatting, for at most 30 seconds.
  while (state.job.jobStage.load() == ToInt(JobStage::Formatting) && std::chrono::steady_clock::now() < deadline) {
    job.Tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // When formatting succeeds the job moves on to MakingBootable and marks the first row complete.
  EXPECT_EQ(state.job.jobStage.load(), ToInt(JobStage::MakingBootable));
  EXPECT_TRUE(messages.shown.empty());
  ASSERT_GE(view.rows.size(), 2u);
  EXPECT_TRUE(view.rows[0].completed);
  // Queued before stop so that any question the stop shows is answered Yes.
  messages.answers = {MessageAnswer::Yes};
  job.stop();
  ASSERT_TRUE(job.ended());
  ASSERT_TRUE(workers.waitIdle());
  std::string label;
  // Copies the image from its second MiB onward, the part read as the formatted partition, into a
  // file that ntfslabel can open.
  ASSERT_EQ(test::RunCommand("dd if='" + image + "' of='" + dir / "part" + "' bs=1M skip=1 status=none"), 0);
  EXPECT_EQ(test::RunCommand("ntfslabel '" + dir / "part" + "'", &label), 0);
  // The job's label is cut to eleven characters, just as in the worker test.
  EXPECT_EQ(label, "Strelon R80\n");
}

}  // namespace
}  // namespace brevane
