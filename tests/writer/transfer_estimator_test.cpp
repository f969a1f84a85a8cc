#include "writer/transfer_estimator.h"

#include <gtest/gtest.h>

#include "app/app_state.h"
#include "support/fake_clock.h"
#include "writer/job_ticket.h"

namespace brevane {
namespace {

using Kind = TransferEstimator::Kind;

TEST(FormatRemainingTime, MinutesThenClockTime) {
  const struct {
    std::uint64_t seconds;
    const char* text;
  } cases[] = {
      {0, "Under a minute"},    {59, "Under a minute"},     {60, "About 1 minute"}, {119, "About 1 minute"},
      {120, "About 2 minutes"}, {3599, "About 59 minutes"}, {3600, "01:00:00"},     {3661, "01:01:01"},
      {65535, "18:12:15"},      {70000, "19:26:40"},  // longer than 16 bits: the real hours, not a cut value
      {360000, "100:00:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatRemainingTime(c.seconds), c.text) << c.seconds;
}

// Samples every 5 s, so each one is also published; `step` bytes per sample.
struct Feed {
  TransferEstimator estimator;
  std::uint32_t now = 0;
  std::uint64_t transferred = 0;
  std::optional<std::string> Next(std::uint64_t step, std::uint64_t remaining, std::uint32_t spacing = 5000) {
    now += spacing;
    transferred += step;
    return estimator.update(Kind::Iso, now, 0, transferred, remaining);
  }
};

TEST(TransferEstimator, CalculatingFirstThenASteadyRate) {
  Feed f;
  EXPECT_EQ(f.Next(10'000'000, 600'000'000), "Calculating");  // 5 s in
  EXPECT_EQ(f.Next(10'000'000, 600'000'000), "Calculating");  // 10 s in
  // Early on the empty slots count as zero: the rate is low, the estimate long.
  EXPECT_EQ(f.Next(10'000'000, 600'000'000), "About 4 minutes");
  for (int i = 0; i < 40; ++i) f.Next(10'000'000, 600'000'000);
  EXPECT_EQ(f.Next(10'000'000, 600'000'000), "About 1 minute");  // rate 10,000,000: 60 s
}

TEST(TransferEstimator, FallsOnlyOnTheSecondDropButRisesAtOnce) {
  Feed f;
  for (int i = 0; i < 40; ++i) f.Next(10'000'000, 600'000'000);
  EXPECT_EQ(f.Next(10'000'000, 3'000'000'000), "About 5 minutes");  // 300 s, a rise
  EXPECT_EQ(f.Next(10'000'000, 2'000'000'000), "About 5 minutes");  // 200 s held
  EXPECT_EQ(f.Next(10'000'000, 2'000'000'000), "About 3 minutes");  // second drop accepted
}

TEST(TransferEstimator, SamplesOncePerSecondAndPublishesEveryFiveSeconds) {
  TransferEstimator e;
  EXPECT_EQ(e.update(Kind::Iso, 1000, 0, 1, 10), "Calculating");
  EXPECT_EQ(e.update(Kind::Iso, 1500, 0, 2, 10), std::nullopt);  // under a second: no sample
  std::vector<std::uint32_t> published;
  for (std::uint32_t t = 11'000; t <= 30'000; t += 1000) {
    if (e.update(Kind::Iso, t, 0, t * 1000ull, 1'000'000'000)) published.push_back(t);
  }
  EXPECT_EQ(published, (std::vector<std::uint32_t>{11'000, 16'000, 21'000, 26'000}));
}

TEST(TransferEstimator, NoMovementMeansNoEstimate) {
  Feed f;
  for (int i = 0; i < 40; ++i) f.Next(0, 600'000'000);
  // Without a rate the remaining bytes must not be shown as seconds.
  EXPECT_EQ(f.Next(0, 600'000'000), "Calculating");
}

TEST(TransferEstimator, ANewFileStartsFromZeroBytes) {
  TransferEstimator e;
  e.update(Kind::Hotfix, 1000, 0, 1'000'000'000, 0);  // the end of a large first file
  e.ResetSamples();
  std::optional<std::string> text;
  for (std::uint32_t t = 2000; t <= 17'000; t += 1000) {
    text = e.update(Kind::Hotfix, t, 2000, (t - 1000) / 1000 * 10'000'000ull, 700'000'000);
  }
  // 15 samples of 10,000,000: rate 7,000,000 and 100 s; a negative first sample
  // would have made the rate meaningless.
  EXPECT_EQ(text, "About 1 minute");
}

TEST(CopyProgress, PercentagesOfTheStages) {
  AppState s;
  test::FakeClock clock;
  JobTicket ticket(s.job, s.job.jobGeneration.load());
  EXPECT_TRUE(IsoCopyProgress(ticket, clock, 3'000'000'000, 1'500'000'000));
  EXPECT_EQ(s.job.jobProgress.load(), 50);
  EXPECT_TRUE(IsoCopyProgress(ticket, clock, 0, 0));  // an empty ISO file is done at once
  EXPECT_EQ(s.job.jobProgress.load(), 100);

  s.job.hotfixBytesTotal = 1000;
  s.job.hotfixBytesCopied = 333;
  EXPECT_TRUE(HotfixCopyProgress(ticket, clock, 500, 333));
  EXPECT_EQ(s.job.jobProgress.load(), 66);  // two truncated parts: 33 + 33
  s.job.hotfixBytesTotal = 0;               // only empty hotfix files
  s.job.hotfixBytesCopied = 0;
  EXPECT_TRUE(HotfixCopyProgress(ticket, clock, 0, 0));
  EXPECT_EQ(s.job.jobProgress.load(), 100);

  std::vector<int> seen;
  for (std::uint32_t i = 0; i < 4; ++i) {
    ExtractProgress(ticket, 4, i);
    seen.push_back(s.job.jobProgress.load());
  }
  EXPECT_EQ(seen, (std::vector<int>{0, 25, 50, 75}));
  EXPECT_EQ(s.job.remainingText.get(), "Under a minute");
}

TEST(CopyProgress, AnEndedJobStopsTheCopyAndKeepsItsFields) {
  AppState s;
  test::FakeClock clock;
  JobTicket stale(s.job, s.job.jobGeneration.load());
  s.job.jobGeneration++;
  s.job.jobProgress = 7;
  EXPECT_FALSE(IsoCopyProgress(stale, clock, 100, 50));
  BeginCopiedFile(stale, clock);
  ExtractProgress(stale, 4, 2);
  EXPECT_EQ(s.job.jobProgress.load(), 7);
}

}  // namespace
}  // namespace brevane
