/*
 * Runs stage workers on detached threads and reports launch failures. launch looks up the entry
 * set for the kind, counts the worker in a shared counter before its thread starts, and the thread
 * takes the count back once the worker returns; waitIdle polls that counter. StartWorker pairs a
 * launch with the kind's message box and fails the ticket with the same text.
 */
#include "writer/stage_launcher.h"

#include <system_error>
#include <thread>

#include "platform/messages.h"
#include "writer/job_stage.h"

namespace brevane {

namespace {

// Only the bootable box carries the program caption.
Message LaunchFailureMessage(WorkerKind kind) {
  switch (kind) {
    case WorkerKind::Format: return ErrorBox("Format error - format thread can't be created!");
    case WorkerKind::Bootable: return ErrorBox("Error - can't create MBR thread!", kProgramCaption);
    case WorkerKind::HotfixCopy: return ErrorBox("Copy error - copy hotfix thread can't be created!");
    case WorkerKind::IsoCopy: return ErrorBox("Copy error - copy thread can't be created!");
    case WorkerKind::IsoExtract: return ErrorBox("Extract error - extract thread can't be created!");
    case WorkerKind::Verify: return ErrorBox("Verify error - verify thread can't be created!");
  }
  // Reached only for a value outside the enumerators; it gives an empty text.
  return ErrorBox("");
}

}  // namespace

bool ThreadStageLauncher::launch(WorkerKind kind, JobTicket ticket, WorkerParams params) {
  const WorkerEntry& entry = entries_[static_cast<std::size_t>(kind)];
  if (!entry) return false;
  // Counted before the thread exists so waitIdle never sees zero while a worker starts; undone if
  // starting the thread throws.
  running_->fetch_add(1);
  try {
    // The thread holds its own copies of entry and ticket, plus a share of the counter that keeps
    // it alive after the launcher is gone.
    std::thread([entry, ticket, params = std::move(params), running = running_]() mutable {
      entry(ticket, params);
      running->fetch_sub(1);
    }).detach();
    return true;
  } catch (const std::system_error&) {
    running_->fetch_sub(1);
    return false;
  }
}

bool ThreadStageLauncher::waitIdle(std::chrono::milliseconds wait) const {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  // Polls every 20 ms; with a zero wait and a worker still running it returns false on the first
  // check.
  while (running_->load() > 0) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

bool StartWorker(StageLauncher& launcher, Messages& messages, JobTicket ticket, WorkerKind kind, WorkerParams params) {
  // An unset entry also lands here: the box is shown and the job fails.
  if (launcher.launch(kind, ticket, std::move(params))) return true;
  const Message box = LaunchFailureMessage(kind);
  messages.show(box);
  ticket.fail(box.text);
  return false;
}

}  // namespace brevane
