/*
 * Checks that ProgressWindowModel returns the job details it was built with unchanged, counts the
 * steps it will show, sizes its table columns and turns a progress cell's text into a bar value.
 * It also checks that pressing Stop asks a Yes/No question through the injected message sink.
 * RecordingMessages keeps every message it was asked to show and answers from its queue of
 * answers.
 */
#include "app/progress_window_model.h"

#include <gtest/gtest.h>

#include "support/recording_messages.h"

namespace brevane {
namespace {

TEST(ProgressWindowModel, ShowsTheJobsFactsAndStepsBeforeTheWriterSpeaks) {
  test::RecordingMessages messages;
  const ProgressWindowModel plain(messages, "/isos/r82.iso", "3.00 GB", "/dev/sdb", "16.00 GB", 0);
  EXPECT_EQ(plain.isoPath(), "/isos/r82.iso");
  EXPECT_EQ(plain.isoSizeText(), "3.00 GB");
  EXPECT_EQ(plain.targetRoot(), "/dev/sdb");
  EXPECT_EQ(plain.driveSizeText(), "16.00 GB");
  // With no hotfixes and no read-back, the job has three steps.
  EXPECT_EQ(plain.initialStepsText(), "0 of 3 steps have completed successfully");
  const ProgressWindowModel hotfixes(messages, "/isos/r82.iso", "3.00 GB", "/dev/sdb", "16.00 GB", 2);
  // Any nonzero hotfix count adds one step, not one per hotfix: two hotfixes give 3 + 1 = 4.
  EXPECT_EQ(hotfixes.initialStepsText(), "0 of 4 steps have completed successfully");
  // The read-back is a step of its own from the start.
  const ProgressWindowModel verified(messages, "/isos/r82.iso", "3.00 GB", "/dev/sdb", "16.00 GB", 0, true);
  EXPECT_EQ(verified.initialStepsText(), "0 of 4 steps have completed successfully");
  const ProgressWindowModel both(messages, "/isos/r82.iso", "3.00 GB", "/dev/sdb", "16.00 GB", 1, true);
  // One hotfix and the read-back each add a step: 3 + 1 + 1 = 5.
  EXPECT_EQ(both.initialStepsText(), "0 of 5 steps have completed successfully");
}

TEST(ProgressWindowModel, TheRemainingColumnTakesWhatTheOthersLeave) {
  // The three fixed columns take 15 + 170 + 170 = 355, so in a 500 wide window Remaining gets 500
  // - 355 = 145.
  EXPECT_EQ(ProgressWindowModel::Columns(500),
            (std::vector<StepColumn>{
                {"", 15, true}, {"Step", 170, false}, {"Progress", 170, true}, {"Remaining", 145, false}}));
  // At 300 the difference would be 300 - 355 = -55, which is clamped to 0.
  EXPECT_EQ(ProgressWindowModel::Columns(300).back().width, 0);  // never negative
}

TEST(ProgressWindowModel, TheProgressCellIsABarUntilCompleted) {
  const struct {
    const char* text;
    std::optional<int> bar;
  } cases[] = {
      {"0", 0}, {"42", 42}, {"100", 100}, {"Completed", std::nullopt}, {"", 0}, {"-7", 0}, {"250", 100}, {"x", 0},
  };
  // Numbers are clamped into 0..100, and empty or non-numeric text gives 0. Only "Completed" gives
  // no bar (nullopt), so that cell shows text instead.
  for (const auto& c : cases) EXPECT_EQ(ProgressWindowModel::ProgressBar(c.text), c.bar) << c.text;
}

TEST(ProgressWindowModel, StopAsksWithNoAsTheDefault) {
  test::RecordingMessages messages;
  ProgressWindowModel model(messages, "/isos/r82.iso", "", "/dev/sdb", "", 0);
  // No answer is queued yet, so the recorder replies with the question's default, No.
  EXPECT_FALSE(model.pressStop());  // Enter takes the default
  messages.answers.push_back(MessageAnswer::Yes);
  EXPECT_TRUE(model.pressStop());
  // Each press asks again, so both presses are recorded.
  ASSERT_EQ(messages.shown.size(), 2u);
  const Message& question = messages.shown[0];
  EXPECT_EQ(question.text,
            "Stopping Brevane now will leave the USB device in an invalid state.\nAre you sure you wish to stop?");
  EXPECT_EQ(question.caption, "Brevane");
  EXPECT_EQ(question.icon, MessageIcon::Information);
  EXPECT_EQ(question.buttons, MessageButtons::YesNo);
  EXPECT_EQ(question.defaultAnswer, MessageAnswer::No);
  EXPECT_TRUE(question.owned);
}

}  // namespace
}  // namespace brevane
