#pragma once

#include "writer/stage_launcher.h"

namespace brevane {

class Clock;
class Formatter;
class Messages;
class TargetOpener;

// What the stage workers built here need; everything must outlive every job.
struct JobWorkerServices {
  Messages& messages;
  const Clock& clock;
  TargetOpener& opener;
  Formatter& formatter;
};

// The worker entries of the stages whose workers live in other files. An empty
// entry leaves that stage without a worker: its launch fails with the stage's
// message and the job fails there.
struct OtherStageWorkers {
  WorkerEntry bootable;
  WorkerEntry hotfixCopy;
  WorkerEntry verify;
};

// Gives the launcher a worker for every stage of the job: format, the two given
// ones, and the ISO copy and extraction.
void AddJobWorkers(ThreadStageLauncher& launcher, const JobWorkerServices& services, OtherStageWorkers others);

}  // namespace brevane
