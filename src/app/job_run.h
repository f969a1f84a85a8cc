#pragma once

#include <chrono>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace brevane {

class AssembledWriteJob;

// How one job of a run ended.
struct JobEnd {
  int result = 1;        // the job's result: 0 written or stopped, 1 failed
  bool written = false;  // written to its end (a stopped job was not)
  std::string failure;   // why it failed, in one line; "" when it did not
};

// What a program does between two rounds of ticks.
struct TickHooks {
  // Waits for the next round, up to `period`; true when the operator has
  // confirmed a stop elsewhere (or the one who asked has gone), which ends every
  // job. Without it the run only sleeps.
  std::function<bool(std::chrono::milliseconds period)> wait{};
  // After every round, and once more when the last job has ended.
  std::function<void()> ticked{};
};

struct JobsRun {
  std::vector<JobEnd> ends;  // in the order of the jobs
  // False when a worker still ran after the wait: its parts must not go away, so
  // the program ends without unwinding.
  bool workersIdle = true;
};

inline constexpr std::chrono::milliseconds kTickPeriod{50};
inline constexpr std::chrono::seconds kWorkerGrace{30};

// Runs jobs side by side to their ends: starts each, ticks them all every
// kTickPeriod until each has ended, then waits up to kWorkerGrace for their
// workers (the last one stores its end before it has quite returned; a stopped
// one may still be inside a platform call). A job that fails leaves the others
// running; a stop reaches every job.
JobsRun RunJobsToEnd(std::span<AssembledWriteJob* const> jobs, const TickHooks& hooks = {});

}  // namespace brevane
