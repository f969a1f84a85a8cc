#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "iso/release_detection.h"
#include "platform/read_paths.h"
#include "writer/job_ticket.h"

namespace brevane {

class Messages;

enum class WorkerKind { Format, Bootable, HotfixCopy, IsoCopy, IsoExtract, Verify };

// What a job writes, as its launcher hands it to each worker: copies, so that a
// worker never reads anything the window may change.
struct WorkerParams {
  std::string isoPath;
  std::string targetRoot;
  std::string volumeLabel;
  // The boot menu's default entry (1 boots the local disk) and the image's
  // auto-configuration level: they decide what the ISO copy adds to the stick.
  int bootOption = 1;
  int autoConfigVersion = 0;
  // What the ISO is: the boot files and menu depend on it, and the diagnostics
  // image is extracted rather than copied.
  ReleaseKind isoKind = ReleaseKind::None;
  std::string releaseName{};
  bool pciFlag = true;
  bool anaconda2Flag = false;
  // The chosen hotfix packages, full host paths in their order.
  std::vector<std::string> hotfixes{};
  // Read every written file back from the medium after the copy.
  bool verify = false;
  // Where the ISO and the hotfixes are opened; names on the stick come from the
  // chosen paths above.
  ReadPaths readPaths{};
};

using WorkerEntry = std::function<void(JobTicket ticket, const WorkerParams& params)>;

// Starts stage workers. The thread launcher is the real one; tests use a fake that
// records launches and runs the workers they script.
class StageLauncher {
 public:
  virtual ~StageLauncher() = default;
  // Starts the worker on a thread of its own; false when that cannot be done.
  virtual bool launch(WorkerKind kind, JobTicket ticket, WorkerParams params) = 0;
};

// One detached thread per worker, never joined: the platform operations a worker
// waits in offer no cancellation, and the job ticket keeps a stale worker away
// from later jobs.
class ThreadStageLauncher final : public StageLauncher {
 public:
  void setWorker(WorkerKind kind, WorkerEntry entry) { entries_[static_cast<std::size_t>(kind)] = std::move(entry); }
  const WorkerEntry& worker(WorkerKind kind) const { return entries_[static_cast<std::size_t>(kind)]; }
  bool launch(WorkerKind kind, JobTicket ticket, WorkerParams params) override;

  // Waits up to `wait` until no worker it started is still running (a stopped
  // job's worker notices the stop within one block, or when its platform call
  // returns); true when none is. A program calls it before the parts its workers
  // use go away.
  bool waitIdle(std::chrono::milliseconds wait) const;

 private:
  std::array<WorkerEntry, 6> entries_;
  // Shared with the threads, which may outlive the launcher.
  std::shared_ptr<std::atomic<int>> running_ = std::make_shared<std::atomic<int>>(0);
};

// The job's launchers: start the worker, or show the kind's message box, set the
// job Failed and return false.
bool StartWorker(StageLauncher& launcher, Messages& messages, JobTicket ticket, WorkerKind kind, WorkerParams params);

}  // namespace brevane
