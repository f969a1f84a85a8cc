// Several whole write jobs run side by side, as brevane-cli write runs one per
// target, each on a stick held in memory.
#include "app/job_run.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/app_state.h"
#include "app/main_window_model.h"
#include "app/recent_files.h"
#include "app/warn_dialog_model.h"
#include "app/write_job_assembly.h"
#include "brevane_resources.h"
#include "iso/iso_fixtures.h"
#include "platform/host_file_system.h"
#include "platform/linux/linux_targets.h"
#include "platform/resources.h"
#include "platform/services.h"
#include "support/fake_clock.h"
#include "support/fake_drive_list.h"
#include "support/faults.h"
#include "support/memory_settings.h"
#include "support/recording_messages.h"
#include "support/temp_dir.h"
#include "writer/write_job_fakes.h"

namespace brevane {
namespace {

// 64 MiB, the size of every in-memory stick.
constexpr std::uint64_t kStickSize = 64u << 20;

class JobRunTest : public ::testing::Test {
 protected:
  // services_ is given references to messages_, clock_, resources_ and scratch_, all declared
  // before it, so they exist when it is built.
  JobRunTest() : scratch_(scratchDir_.path()), services_{messages_, clock_, resources_, scratch_, scratchDir_.path()} {
    const std::string tree = dir_ / "tree";
    test::WriteFile(tree + "/system/base/VERSION", "Halvern R82.10\n");
    test::WritePatternFile(tree + "/system/kernel", 90000, 2);
    test::WritePatternFile(tree + "/system/ramdisk.dok", 40000, 3);
    test::WritePatternFile(tree + "/data/payload.bin", 1 << 20, 5);
    // The tree holds a version file and pattern-filled kernel, ramdisk and payload files, made
    // into a Rock Ridge ISO.
    test::MakeIso(tree, iso_, test::IsoFlavour::RockRidge);

    // A real main window model runs the operator's steps once, choosing a stick and confirming the
    // warning with "yes", so the plan is the one its capacity check produced; the model itself is
    // dropped after the constructor.
    MainWindowModel model(state_, services_, drives_, recent_);
    model.open();
    model.OnIsoPathChanged(iso_);
    model.chooseTarget({dir_ / "stick", "", kStickSize, PartitionSizeFor(kStickSize), "Generic", "Flash Disk", "S"});
    EXPECT_TRUE(model.go(iso_, [](WarnDialogModel& warning) {
      warning.setConfirmText("yes");
      warning.pressYes();
      return warning.result();
    }));
    // Every job reuses this one plan.
    plan_ = model.writeTarget()->plan;
  }

  // A job of its own onto `device`.
  void AddJob(std::unique_ptr<BlockDevice> device) {
    // Each job is heap-allocated, so its state and view keep their addresses when jobs_ grows,
    // since the assembled job is built on them.
    auto job = std::make_unique<Job>();
    // Taken before the push, so the roots are stick0, stick1 and so on.
    const std::string root = dir_ / ("stick" + std::to_string(jobs_.size()));
    // Parameters and payload come from the shared state and are then pointed at this job's own
    // root.
    WorkerParams params = DescribeJob(state_);
    params.targetRoot = root;
    PayloadContent payload = DescribePayload(state_);
    payload.targetRoot = root;
    job->assembled = std::make_unique<AssembledWriteJob>(job->state, plan_, std::move(params), std::move(payload),
                                                         services_, job->view, WriteJobOptions{},
                                                         MakeTarget(std::move(device), {root, kStickSize, {}, {}, {}}));
    // assembled_ holds plain pointers for RunJobsToEnd; ownership stays with jobs_.
    assembled_.push_back(job->assembled.get());
    jobs_.push_back(std::move(job));
  }

  // state and view are declared before assembled, so they are built first and are still alive when
  // assembled, destroyed first, goes.
  struct Job {
    JobState state;
    test::RecordingView view;
    std::unique_ptr<AssembledWriteJob> assembled;
  };

  test::TempDir dir_;
  test::TempDir scratchDir_;
  std::string iso_ = dir_ / "image.iso";
  test::RecordingMessages messages_;
  test::FakeClock clock_;
  EmbeddedResources resources_{embedded::brevane_resources()};
  HostFileSystem scratch_;
  Services services_;
  AppState state_;
  test::FakeDriveList drives_;
  test::MemorySettings settings_;
  RecentFiles recent_{settings_};
  JobPlan plan_;
  test::FaultPlan faults_;
  std::vector<std::unique_ptr<Job>> jobs_;
  std::vector<AssembledWriteJob*> assembled_;
};

TEST_F(JobRunTest, AFailingJobLeavesTheOthersWrittenAndSaysWhy) {
  AddJob(std::make_unique<MemoryBlockDevice>(kStickSize));
  // Set before the second job, whose device alone is wrapped in the faulty one, so only that job
  // meets the I/O error.
  faults_.eioOnWrite = 1;
  AddJob(std::make_unique<test::FaultyBlockDevice>(std::make_unique<MemoryBlockDevice>(kStickSize), faults_));
  AddJob(std::make_unique<MemoryBlockDevice>(kStickSize));

  const JobsRun run = RunJobsToEnd(assembled_);
  ASSERT_EQ(run.ends.size(), 3u);
  EXPECT_TRUE(run.workersIdle);
  // The jobs before and after the failing one still write to the end.
  for (std::size_t i : {0u, 2u}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(run.ends[i].result, 0);
    EXPECT_TRUE(run.ends[i].written);
    EXPECT_EQ(run.ends[i].failure, "");
    EXPECT_EQ(jobs_[i]->view.log.back(), "end 0");
  }
  EXPECT_EQ(run.ends[1].result, 1);
  EXPECT_FALSE(run.ends[1].written);
  // The failure text carries the system's error message and stays on one line.
  EXPECT_NE(run.ends[1].failure.find("Input/output error"), std::string::npos) << run.ends[1].failure;
  EXPECT_EQ(run.ends[1].failure.find('\n'), std::string::npos) << "one line";
}

TEST_F(JobRunTest, AStopReachesEveryJob) {
  AddJob(std::make_unique<MemoryBlockDevice>(kStickSize));
  AddJob(std::make_unique<MemoryBlockDevice>(kStickSize));
  int rounds = 0;
  // The wait hook is called each round; returning true on the first call stops the run, and rounds
  // staying at 1 shows that no further round ran.
  const JobsRun run = RunJobsToEnd(assembled_, {.wait = [&](std::chrono::milliseconds) { return ++rounds == 1; }});
  EXPECT_EQ(rounds, 1);
  EXPECT_TRUE(run.workersIdle);
  // Each stopped job ends with result 0, nothing written and no failure text, and no message box
  // is shown.
  for (const JobEnd& end : run.ends) {
    EXPECT_EQ(end.result, 0);
    EXPECT_FALSE(end.written);
    EXPECT_EQ(end.failure, "");
  }
  EXPECT_TRUE(messages_.shown.empty());
}

}  // namespace
}  // namespace brevane
