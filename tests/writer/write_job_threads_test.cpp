// Real worker threads against the tick; meant to be run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "app/app_state.h"
#include "app/write_job_assembly.h"
#include "support/fake_clock.h"
#include "support/recording_messages.h"
#include "writer/job_stage.h"
#include "writer/progress_weights.h"
#include "writer/write_job.h"
#include "writer/write_job_fakes.h"

namespace brevane {
namespace {

using namespace std::chrono_literals;

// A worker that reports progress in steps and then its sentinel, as real ones do.
WorkerEntry CountingWorker(JobSentinel sentinel) {
  // Reports 21 steps, 0 to 100 by 5, writing the remaining text before each percent and sleeping
  // 100 µs between, so ticks run while it stores.
  return [sentinel](JobTicket ticket, const WorkerParams&) {
    for (int p = 0; p <= 100; p += 5) {
      ticket.setRemainingText("about " + std::to_string(100 - p) + " seconds");
      ticket.setProgress(p);
      std::this_thread::sleep_for(100us);
    }
    ticket.setDone(sentinel);
  };
}

// Ticks about once a millisecond until the job ends, returning false once the limit passes so a
// hung job fails instead of hanging.
bool RunTicks(WriteJob& job, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!job.ended()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    job.Tick();
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Four real workers, with one hotfix, run in turn against ticks on the test thread.
TEST(WriteJobThreads, WorkersStoreProgressWhileTicksRun) {
  AppState state;
  state.config.hotfixes = {"/hf/a.tgz"};
  ComputeProgressWeights(state.job, 3'000'000'000, 400'000'000, false);
  ThreadStageLauncher launcher;
  launcher.setWorker(WorkerKind::Format, CountingWorker(JobSentinel::FormatDone));
  launcher.setWorker(WorkerKind::Bootable, CountingWorker(JobSentinel::BootableDone));
  launcher.setWorker(WorkerKind::HotfixCopy, CountingWorker(JobSentinel::HotfixesDone));
  launcher.setWorker(WorkerKind::IsoCopy, CountingWorker(JobSentinel::IsoDone));
  test::RecordingView view;
  test::FakePayload payload;
  test::FakeFinisher finisher;
  test::RecordingMessages messages;
  test::FakeClock clock;
  WriteJob job(state.job, DescribeJob(state), view, {launcher, payload, finisher, messages, clock});
  job.Start();
  ASSERT_TRUE(RunTicks(job, 20s));
  EXPECT_EQ(job.result(), 0);
  EXPECT_EQ(view.rows.size(), 4u);
  EXPECT_EQ(finisher.finished.size(), 1u);
}

TEST(WriteJobThreads, StaleWorkerCannotTouchTheNextJob) {
  AppState state;
  ComputeProgressWeights(state.job, 3'000'000'000, 0, false);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> staleDone;

  ThreadStageLauncher launcher;
  // The first job's formatter hangs until the test lets it go, then reports
  // everything a worker can report.
  launcher.setWorker(WorkerKind::Format, [&](JobTicket ticket, const WorkerParams&) {
    // Blocks until released, so its stores land only after the second job has started on the same
    // shared state.
    released.wait();
    ticket.setProgress(77);
    ticket.setRemainingText("stale");
    ticket.setBootableFailed("stale");
    ticket.fail("stale");
    ticket.setDone(JobSentinel::FormatDone);
    staleDone.set_value();
  });
  test::RecordingView view1, view2;
  test::FakePayload payload;
  test::FakeFinisher finisher;
  test::RecordingMessages messages;
  messages.answers = {MessageAnswer::Yes};
  test::FakeClock clock;

  WriteJob first(state.job, DescribeJob(state), view1, {launcher, payload, finisher, messages, clock});
  first.Start();
  // The queued Yes lets stop end the first job while its formatter is still blocked.
  first.stop();
  ASSERT_TRUE(first.ended());

  // The second job's formatter is a fake that does nothing until told.
  test::FakeLauncher fake;
  // The second job shares state.job with the first; its fake launcher starts no thread.
  WriteJob second(state.job, DescribeJob(state), view2, {fake, payload, finisher, messages, clock});
  second.Start();
  release.set_value();
  // Waiting here makes sure every stale store is done before the shared state is checked and the
  // captured locals go away.
  staleDone.get_future().wait();

  // Each field the stale worker wrote still holds the second job's starting value.
  EXPECT_EQ(state.job.jobProgress.load(), 0);
  EXPECT_EQ(state.job.jobStage.load(), ToInt(JobStage::Formatting));
  EXPECT_FALSE(state.job.bootableFailed.load());
  EXPECT_EQ(state.job.remainingText.get(), "Under a minute");
  EXPECT_EQ(state.job.failure.get(), "");
  // The stale FormatDone did not advance the second job: a tick leaves it running with only its
  // own Format launch.
  second.Tick();
  EXPECT_FALSE(second.ended());
  EXPECT_EQ(fake.kinds, std::vector{WorkerKind::Format});
}

}  // namespace
}  // namespace brevane
