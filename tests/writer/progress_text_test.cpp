#include <gtest/gtest.h>

#include <string>

#include "app/app_state.h"
#include "base/format_size.h"
#include "writer/elapsed_time.h"
#include "writer/progress_weights.h"

namespace brevane {
namespace {

TEST(FormatElapsedTime, HoursGrowPastTwoDigits) {
  EXPECT_EQ(FormatElapsedTime(0), "00:00:00");
  EXPECT_EQ(FormatElapsedTime(3661), "01:01:01");
  EXPECT_EQ(FormatElapsedTime(359999), "99:59:59");
  EXPECT_EQ(FormatElapsedTime(360000), "100:00:00");
}

TEST(FormatSize, PowersOfThousandWithTruncatedFraction) {
  const struct {
    std::uint64_t bytes;
    const char* text;
  } cases[] = {
      {0, "0 bytes"},
      {999, "999 bytes"},
      {1000, "1 KB"},
      {1999, "1 KB"},  // kilobytes show no fraction
      {999999, "999 KB"},
      {1000000, "1.00 MB"},
      {1500000, "1.50 MB"},
      {1999999, "1.99 MB"},  // truncated, never rounded up
      {1009000, "1.00 MB"},
      {3000000000, "3.00 GB"},
      {16008609792, "16.00 GB"},
      {1000000000000, "1.00 TB"},
      {1000000000000000, "1.00 PB"},
      {1000000000000000000, "1.00 EB"},
      {UINT64_MAX, "18.44 EB"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatSize(c.bytes), c.text) << c.bytes;
}

TEST(ComputeProgressWeights, WeightsDivisorAndShare) {
  const struct {
    std::uint64_t iso, hotfixes;
    int kind;
    bool verify;
    int isoWeight, hotfixWeight, verifyWeight, divisor, share;
  } cases[] = {
      {3'000'000'000, 0, 2, false, 15, 0, 0, 17, 5},
      {199'999'999, 0, 1, false, 0, 0, 0, 2, 50},       // a small ISO: the bar stands at 100 while copying
      {3'000'000'000, 0, 3, false, 150, 0, 0, 155, 0},  // the diagnostics image weighs ten times more per byte
      {3'000'000'000, 450'000'000, 2, false, 15, 2, 0, 19, 5},
      {0, 0, 0, false, 0, 0, 0, 2, 50},
      // The read-back weighs every byte it reads as the copy does, hotfixes too,
      // and the extracted tree no more than the image.
      {3'000'000'000, 0, 2, true, 15, 0, 15, 32, 3},
      {3'000'000'000, 450'000'000, 2, true, 15, 2, 17, 36, 2},
      {3'000'000'000, 0, 3, true, 150, 0, 15, 170, 0},
  };
  for (const auto& c : cases) {
    JobState s;
    ComputeProgressWeights(s, c.iso, c.hotfixes, c.kind == 3, c.verify);
    const std::string name = std::to_string(c.iso) + (c.verify ? " verified" : "");
    EXPECT_EQ(s.isoWeight, c.isoWeight) << name;
    EXPECT_EQ(s.hotfixWeight, c.hotfixWeight) << name;
    EXPECT_EQ(s.verifyWeight, c.verifyWeight) << name;
    EXPECT_EQ(s.weightDivisor, c.divisor) << name;
    EXPECT_EQ(s.stageShare, c.share) << name;
  }
}

}  // namespace
}  // namespace brevane
