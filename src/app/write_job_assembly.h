#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "writer/payload_stage.h"
#include "writer/stage_launcher.h"
#include "writer/write_job.h"

namespace brevane {

struct AppState;
struct Services;
class Target;
class WriteJobView;

// What the job writes, taken from the operator's choices once the write is
// confirmed: the workers get copies, the payload step the window's own lists.
WorkerParams DescribeJob(const AppState& state);
// The label the stick gets: the release name, or DIAGLIVE for the diagnostics image.
std::string VolumeLabelFor(const IsoInspection& iso);
PayloadContent DescribePayload(const AppState& state);

// What the capacity check measured for the confirmed write (CheckCapacity): the
// job takes the hotfixes' bytes and fixes its progress weights from the sizes;
// the progress window shows the ISO's size.
struct JobPlan {
  std::uint64_t hotfixBytesTotal = 0;
  std::uint64_t isoBytes = 0;
  bool diagnostics = false;  // the image is extracted, which weighs more per byte
  std::string isoSizeText;
};

// A job's shared fields take the plan: the hotfixes' bytes and the progress weights
// (the read-back weighs in when the job verifies).
void TakePlan(JobState& state, const JobPlan& plan, bool verify);

struct WriteJobOptions {
  bool fullFormat = false;     // zero-fill the partition before formatting
  bool allowFixedUsb = false;  // the operator accepted a USB disk that reports itself fixed
  bool verify = false;         // read every written file back from the medium after the copy
};

// One write job with its real parts: the Linux target opener and formatter, a
// thread launcher with every stage's worker, the payload step and the finisher.
// Every front end (the terminal, the writer process) runs the job it builds and
// only ticks it; nothing else composes a job. The boot loader installer's lines go
// to the diagnostics. The services, the job's state and the view must outlive
// every worker, so a program keeps them for its whole run.
//
// A job owns nothing the operator chose: it gets its own shared fields (`state`,
// which take the capacity check's `plan`), what it writes (`job`, `payload`) and
// its target, so several jobs can run side by side, one per target.
class AssembledWriteJob {
 public:
  // With `held`, every stage works on that one target, opened once (see
  // HeldTargetOpener); without, each stage opens the target by its path.
  AssembledWriteJob(JobState& state, const JobPlan& plan, WorkerParams job, PayloadContent payload, Services& services,
                    WriteJobView& view, const WriteJobOptions& options, std::unique_ptr<Target> held = nullptr);
  ~AssembledWriteJob();
  AssembledWriteJob(const AssembledWriteJob&) = delete;
  AssembledWriteJob& operator=(const AssembledWriteJob&) = delete;

  WriteJob& job();
  // Waits up to `wait` until no worker of the job runs any more; true when none
  // does. The parts must not go away under a running worker: call it when the job
  // has ended, and end the process without unwinding when it says false.
  bool waitForWorkers(std::chrono::milliseconds wait);

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace brevane
