/*
 * Drives a set of assembled write jobs together from one thread. Every job starts, then each round
 * waits one tick period, passes any stop to every job and ticks them all, until none is running.
 * Afterwards each job's end is collected, and its workers are awaited against one shared deadline.
 */
#include "app/job_run.h"

#include <algorithm>
#include <thread>

#include "app/write_job_assembly.h"

namespace brevane {

JobsRun RunJobsToEnd(std::span<AssembledWriteJob* const> jobs, const TickHooks& hooks) {
  for (AssembledWriteJob* job : jobs) job->job().Start();
  const auto running = [&] { return std::any_of(jobs.begin(), jobs.end(), [](auto* j) { return !j->job().ended(); }); };
  while (running()) {
    bool stop = false;
    if (hooks.wait) {
      stop = hooks.wait(kTickPeriod);
    } else {
      std::this_thread::sleep_for(kTickPeriod);
    }
    for (AssembledWriteJob* job : jobs) {
      // A stop is passed on before the tick of the same round, so every job sees it at once.
      if (stop) job->job().stopConfirmed();
      job->job().Tick();
    }
    if (hooks.ticked) hooks.ticked();
  }
  if (hooks.ticked) hooks.ticked();

  JobsRun run;
  // One grace for them all: the workers of every job wind down at once.
  const auto deadline = std::chrono::steady_clock::now() + kWorkerGrace;
  for (AssembledWriteJob* assembled : jobs) {
    const WriteJob& job = assembled->job();
    run.ends.push_back({job.result(), job.result() == 0 && !job.stopped(), job.failure()});
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Later jobs get only what the earlier waits left. The value is clamped at zero, so an expired
    // deadline still checks each job without waiting.
    if (!assembled->waitForWorkers(std::max(left, std::chrono::milliseconds(0)))) run.workersIdle = false;
  }
  return run;
}

}  // namespace brevane
