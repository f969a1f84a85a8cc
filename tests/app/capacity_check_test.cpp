/*
 * Checks how the capacity check sizes a job against a target. CapacityNeeded gives the bytes a
 * partition must have for the ISO and hotfixes named in AppState. CheckCapacity and
 * CheckCapacityOfEach turn that figure into a JobPlan, or refuse and record one error box.
 * TakePlan copies a plan's progress weights into the job. Input files are made at exact sizes in a
 * temporary directory, so the arithmetic is known, and boxes collect in RecordingMessages across
 * the calls of a test.
 */
#include "app/capacity_check.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/app_state.h"
#include "platform/drive_list.h"
#include "platform/resources.h"
#include "support/recording_messages.h"
#include "support/temp_dir.h"

namespace brevane {
namespace {

class CapacityCheckTest : public ::testing::Test {
 protected:
  // Writes an empty file and then sets its length, so the file has exactly the given size without
  // a buffer of that many bytes. Returns the full path for AppState.
  std::string File(const std::string& name, std::uint64_t size) {
    const std::string path = dir_ / name;
    test::WriteTextFile(path, "");
    std::filesystem::resize_file(path, size);
    return path;
  }
  test::TempDir dir_;
  AppState state_;
  test::RecordingMessages messages_;
  EmbeddedResources resources_{{}};
};

TEST_F(CapacityCheckTest, ExactlyEnoughPassesAndOneByteLessIsRefused) {
  state_.iso.isoPath = File("appliance.iso", 1'500'000);
  state_.config.hotfixes = {File("hf1.tgz", 1000), File("hf2.tgz", 234)};
  // Below 200 MiB the format keeps the same room at every size, so this is exact.
  const std::uint64_t needed = CapacityNeeded(state_, resources_, 10'000'000);
  // Passing the result back in as the partition size must return the same figure. Only then is
  // "needed" an exact boundary for the two checks below.
  ASSERT_EQ(CapacityNeeded(state_, resources_, needed), needed);
  // The ISO, the hotfixes and the reserve, and then what the format and the other
  // files take: the format's log file alone is 2 MiB.
  EXPECT_GT(needed, 1'500'000 + 1234 + kCapacityReserve + 2 * 1024 * 1024);

  // Hotfix sizes are summed, 1000 + 234 = 1234, and the ISO size is shown in decimal megabytes:
  // 1,500,000 bytes gives "1.50 MB".
  const std::optional<JobPlan> plan = CheckCapacity(state_, messages_, resources_, needed);
  ASSERT_TRUE(plan);
  EXPECT_TRUE(messages_.shown.empty());
  EXPECT_EQ(plan->hotfixBytesTotal, 1234u);
  EXPECT_EQ(plan->isoSizeText, "1.50 MB");

  EXPECT_FALSE(CheckCapacity(state_, messages_, resources_, needed - 1));
  ASSERT_EQ(messages_.shown.size(), 1u);
  EXPECT_EQ(messages_.shown[0],
            ErrorBox("The target partition is too small for this ISO image and hotfixes.", "Brevane", true));
}

TEST_F(CapacityCheckTest, FixesTheProgressWeightsByTheIsoKind) {
  state_.iso.isoPath = File("diag.iso", 400'000'000);
  state_.iso.kind = ReleaseKind::Diag;
  // The job fixes its weights from the plan.
  std::optional<JobPlan> plan = CheckCapacity(state_, messages_, resources_, 16'000'000'000);
  ASSERT_TRUE(plan);
  TakePlan(state_.job, *plan, /*verify=*/false);
  EXPECT_EQ(state_.job.isoWeight, 20);
  EXPECT_EQ(plan->isoSizeText, "400.00 MB");
  // A kind given only by its raw value 2 gets a different weighting, with no weight for hotfixes.
  state_.iso.kind = static_cast<ReleaseKind>(2);
  plan = CheckCapacity(state_, messages_, resources_, 16'000'000'000);
  ASSERT_TRUE(plan);
  TakePlan(state_.job, *plan, /*verify=*/false);
  EXPECT_EQ(state_.job.isoWeight, 2);
  EXPECT_EQ(state_.job.hotfixWeight, 0);
}

TEST_F(CapacityCheckTest, VanishedHotfixAndUnreadableIsoAreRefused) {
  state_.iso.isoPath = File("appliance.iso", 1000);
  const std::string gone = dir_ / "gone.tgz";
  state_.config.hotfixes = {File("hf1.tgz", 10), gone};
  // The missing second hotfix refuses the job even though the ISO and the first hotfix exist. Its
  // box carries the path and the system's error text.
  EXPECT_FALSE(CheckCapacity(state_, messages_, resources_, 16'000'000'000));
  ASSERT_EQ(messages_.shown.size(), 1u);
  EXPECT_EQ(messages_.shown[0],
            ErrorBox("The hotfix file " + gone + " can't be read.\nNo such file or directory", "Brevane", true));

  state_.config.hotfixes.clear();
  state_.iso.isoPath = dir_ / "missing.iso";
  EXPECT_FALSE(CheckCapacity(state_, messages_, resources_, 16'000'000'000));
  ASSERT_EQ(messages_.shown.size(), 2u);
  EXPECT_EQ(messages_.shown[1], ErrorBox("Can't process the ISO size", {}, true));
}

// Every drive is checked against the same files, measured once: each one too small
// is named in one message, and a file that cannot be measured is told once.
TEST_F(CapacityCheckTest, SeveralDrivesNameEveryOneTooSmall) {
  state_.iso.isoPath = File("appliance.iso", 1'500'000);
  const std::uint64_t needed = CapacityNeeded(state_, resources_, 10'000'000);
  // The third field is the size shown in the message and the fourth the capacity compared with
  // needed. short1 misses by one byte.
  const DriveRecord fits{"/dev/sdb", "", 16'000'000'000, needed, "Kingston", "DataTraveler"};
  const DriveRecord short1{"/dev/sdc", "", 8'000'000, needed - 1, "Tiny", "Stick"};
  const DriveRecord short2{"/dev/sdd", "", 4'000'000, 1000, "", ""};

  const std::optional<JobPlan> plan = CheckCapacityOfEach(state_, messages_, resources_, {fits, fits});
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->isoBytes, 1'500'000u);
  EXPECT_TRUE(messages_.shown.empty());

  // Both short drives go into one box in the given order, and the drive that fits is left out. A
  // drive with no vendor or model is shown by path and size alone.
  EXPECT_FALSE(CheckCapacityOfEach(state_, messages_, resources_, {short1, fits, short2}));
  ASSERT_EQ(messages_.shown.size(), 1u);
  EXPECT_EQ(messages_.shown[0], ErrorBox("These drives are too small for this ISO image and hotfixes:\n"
                                         "/dev/sdc: Tiny Stick, 8.00 MB\n/dev/sdd: 4.00 MB",
                                         "Brevane", true));

  state_.iso.isoPath = dir_ / "missing.iso";
  // With the ISO gone, the failure is told once for the whole check, not once per drive.
  EXPECT_FALSE(CheckCapacityOfEach(state_, messages_, resources_, {fits, short1}));
  ASSERT_EQ(messages_.shown.size(), 2u);
  EXPECT_EQ(messages_.shown[1], ErrorBox("Can't process the ISO size", {}, true));
}

}  // namespace
}  // namespace brevane
