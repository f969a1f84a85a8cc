/*
 * Runs a write job as a chain of stages, one worker thread at a time, polled from the window
 * thread. Start resets the shared JobState fields and launches the format worker; each Tick then
 * reads jobStage and jobProgress, and when the running worker has stored its completion sentinel
 * into jobProgress, it marks that row completed, advances step_ and launches the next worker. The
 * overall bar is built from JobState's weights over weightDivisor plus one stageShare per finished
 * early stage. A generation counter, bumped under jobStoreMutex by Start and end, keeps workers of
 * an older or ended job from storing into these fields.
 */
#include "writer/write_job.h"

#include <cstdio>

#include "base/text.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "writer/elapsed_time.h"
#include "writer/job_stage.h"

namespace brevane {

// The 96-byte buffer holds the text for any two ints; step 2 of 5 gives "2 out of 5 steps have
// completed successfully".
std::string StepsDoneText(int step, int steps) {
  char text[96];
  std::snprintf(text, sizeof text, "%d out of %d steps have completed successfully", step, steps);
  return text;
}

// Hotfixes and verify together give 4 + 1 = 5 steps; neither gives 3.
int JobSteps(bool hotfixes, bool verify) {
  return (hotfixes ? 4 : 3) + (verify ? 1 : 0);
}

// Shown by Start before any stage has completed.
std::string InitialStepsText(int steps) {
  char text[96];
  std::snprintf(text, sizeof text, "0 of %d steps have completed successfully", steps);
  return text;
}

WriteJob::WriteJob(JobState& state, WorkerParams job, WriteJobView& view, WriteJobParts parts)
    : state_(state), job_(std::move(job)), view_(view), parts_(parts) {}

// The ticket carries this job's generation_, which workers compare against the shared generation
// through current() before storing.
JobTicket WriteJob::ticket() const {
  return JobTicket(state_, generation_);
}

// A copy, so every worker gets its own WorkerParams.
WorkerParams WriteJob::params() const {
  return job_;
}

// Release stores, paired with the acquire loads in Tick.
void WriteJob::setStage(std::int32_t stage) {
  state_.jobStage.store(stage, std::memory_order_release);
}
void WriteJob::setProgress(std::int32_t value) {
  state_.jobProgress.store(value, std::memory_order_release);
}

// A zero divisor is replaced by 1, so the bar divisions in Tick and copiedBar never divide by
// zero.
int WriteJob::barDivisor() const {
  return state_.weightDivisor ? state_.weightDivisor : 1;
}

void WriteJob::Start() {
  {
    // A new generation first, so that a worker of an earlier job, which may still
    // be running, can no longer store into the fields reset here.
    std::lock_guard lock(state_.jobStoreMutex);
    // Every store to jobGeneration here holds jobStoreMutex, so a relaxed load under the lock sees
    // the latest value.
    generation_ = state_.jobGeneration.load(std::memory_order_relaxed) + 1;
    state_.jobGeneration.store(generation_, std::memory_order_release);
    startTick_ = parts_.clock.tickMs();
    setProgress(0);
    setStage(ToInt(JobStage::Formatting));
    state_.bootableFailed.store(false, std::memory_order_release);
    state_.remainingText.set("Under a minute");
    state_.failure.set({});
  }
  // Plain members that no worker touches, so they are reset outside the lock.
  ended_ = false;
  stopped_ = false;
  result_ = 0;
  failure_.clear();
  step_ = 1;
  steps_ = JobSteps(!job_.hotfixes.empty(), job_.verify);
  view_.setStepsText(InitialStepsText(steps_));
  // Step 1's row exists before its worker starts, so Tick's first showProgress has a row to
  // update.
  formatRow_ = view_.addStepRow(step_, "Formatting");
  StartWorker(parts_.launcher, parts_.messages, ticket(), WorkerKind::Format, params());
}

void WriteJob::end(int result) {
  {
    std::lock_guard lock(state_.jobStoreMutex);
    // Moving past generation_ makes every ticket this job handed out stale at once, so a worker
    // still finishing can no longer store progress or failure.
    state_.jobGeneration.store(generation_ + 1, std::memory_order_release);
  }
  ended_ = true;
  result_ = result;
  if (result != 0) {
    // The reason comes from whatever a worker or the payload step stored in state_.failure; an
    // empty one falls back to a generic text.
    failure_ = OneLine(state_.failure.get());
    if (failure_.empty()) failure_ = "the write failed";
  }
  view_.endWindow(result);
}

void WriteJob::stop() {
  if (ended_) return;
  Message question = InfoBox(kStopQuestion, kProgramCaption, true);
  question.buttons = MessageButtons::YesNo;
  question.defaultAnswer = MessageAnswer::No;
  // Ticks go on while the question is open; the job may have ended meanwhile.
  if (parts_.messages.ask(question) == MessageAnswer::Yes) stopConfirmed();
}

void WriteJob::stopConfirmed() {
  if (ended_) return;
  // A stop ends with result 0; only stopped() tells it apart from a finished job.
  stopped_ = true;
  end(0);
}

void WriteJob::showProgress(int row, int bar, std::int32_t p) {
  view_.setOverallBar(bar);
  view_.setStepRow(row, std::to_string(p), state_.remainingText.get());
}

int WriteJob::copiedBar(std::int32_t isoPercent) const {
  // With divisor 10, isoWeight 6, hotfixWeight 2, stageShare 5 and isoPercent 50: 6*50/10 = 30,
  // plus 2*100/10 = 20, plus 2*5 = 10, giving 60.
  const std::uint32_t divisor = static_cast<std::uint32_t>(barDivisor());
  const int hotfixPart = state_.hotfixWeight * 100 / static_cast<int>(divisor);
  return static_cast<int>(state_.isoWeight * static_cast<std::uint32_t>(isoPercent) / divisor) + hotfixPart +
         2 * state_.stageShare;
}

void WriteJob::reportSteps() {
  view_.setStepsText(StepsDoneText(step_, steps_));
}

void WriteJob::startIsoStage() {
  ++step_;
  setStage(ToInt(JobStage::TransferringIso));
  setProgress(0);
  // Set before the worker starts, so that the worker's first estimate is not
  // overwritten by it.
  state_.remainingText.set("Calculating");
  const bool extract = job_.isoKind == ReleaseKind::Diag;
  if (extract) {
    StartWorker(parts_.launcher, parts_.messages, ticket(), WorkerKind::IsoExtract, params());
    isoRow_ = view_.addStepRow(step_, "Extracting ISO file");
  } else {
    isoRow_ = view_.addStepRow(step_, "Copying ISO file");
    StartWorker(parts_.launcher, parts_.messages, ticket(), WorkerKind::IsoCopy, params());
  }
}

// The stage stays as the caller set it (Verifying); only progress, the remaining text and the row
// are set here.
void WriteJob::startVerifyStage() {
  ++step_;
  setProgress(0);
  state_.remainingText.set("Calculating");
  verifyRow_ = view_.addStepRow(step_, "Verifying");
  StartWorker(parts_.launcher, parts_.messages, ticket(), WorkerKind::Verify, params());
}

void WriteJob::Tick() {
  if (ended_) return;
  const std::uint32_t now = parts_.clock.tickMs();
  // Unsigned subtraction keeps the elapsed time right even when the millisecond tick wraps around.
  view_.setElapsedText(FormatElapsedTime((now - startTick_) / 1000u));

  // A failed bootable step ends the job with 1 whatever stage is stored.
  if (state_.bootableFailed.load(std::memory_order_acquire)) {
    end(1);
    return;
  }

  const std::int32_t p = state_.jobProgress.load(std::memory_order_acquire);
  const std::int32_t stage = state_.jobStage.load(std::memory_order_acquire);
  // The bar arithmetic: the first division unsigned, the hotfix share signed.
  const std::uint32_t divisor = static_cast<std::uint32_t>(barDivisor());
  const int share = state_.stageShare;

  switch (static_cast<JobStage>(stage)) {
    case JobStage::Formatting:
      // Progress is reset to 0 before the next worker starts, so the FormatDone sentinel is not
      // read again as the new stage's completion.
      if (p == ToInt(JobSentinel::FormatDone)) {
        view_.markRowCompleted(formatRow_);
        setStage(ToInt(JobStage::MakingBootable));
        reportSteps();
        ++step_;
        bootableRow_ = view_.addStepRow(step_, "Making bootable");
        setProgress(0);
        StartWorker(parts_.launcher, parts_.messages, ticket(), WorkerKind::Bootable, params());
      } else {
        showProgress(formatRow_, static_cast<int>(static_cast<std::uint32_t>(p) / divisor), p);
      }
      break;

    case JobStage::MakingBootable:
      if (p == ToInt(JobSentinel::BootableDone)) {
        view_.markRowCompleted(bootableRow_);
        setStage(ToInt(JobStage::CopyingHotfixes));
        reportSteps();
        // The payload is written synchronously here, on the window thread, after the stage already
        // reads CopyingHotfixes.
        if (!parts_.payload.WritePayload()) {
          // The step's box has given the details.
          state_.failure.set(kPayloadFailedReason);
          // The next Tick reaches the Failed case and ends the job with 1; this tick still
          // repaints.
          setStage(ToInt(JobStage::Failed));
          break;
        }
        if (!job_.hotfixes.empty()) {
          ++step_;
          setProgress(0);
          hotfixRow_ = view_.addStepRow(step_, "Copy Hotfixes");
          StartWorker(parts_.launcher, parts_.messages, ticket(), WorkerKind::HotfixCopy, params());
        } else {
          // No hotfix worker: the stage completes within this tick.
          setProgress(ToInt(JobSentinel::HotfixesDone));
          // startIsoStage resets progress to 0 at once, so the stage moves to TransferringIso
          // within the same tick.
          startIsoStage();
        }
      } else {
        showProgress(bootableRow_, static_cast<int>(static_cast<std::uint32_t>(p) / divisor) + share, p);
      }
      break;

    case JobStage::CopyingHotfixes:
      if (p == ToInt(JobSentinel::HotfixesDone)) {
        // hotfixRow_ stays -1 when there are no hotfixes, so no row is marked or counted then.
        if (!job_.hotfixes.empty()) {
          view_.markRowCompleted(hotfixRow_);
          reportSteps();
        }
        startIsoStage();
      } else {
        // Two shares stand for the completed formatting and bootable stages.
        showProgress(hotfixRow_,
                     static_cast<int>(state_.hotfixWeight * static_cast<std::uint32_t>(p) / divisor) + 2 * share, p);
      }
      break;

    case JobStage::TransferringIso:
      if (p == ToInt(JobSentinel::IsoDone)) {
        // The stage is stored before the verify worker is started, so the next Tick reads
        // Verifying.
        setStage(ToInt(job_.verify ? JobStage::Verifying : JobStage::Done));
        reportSteps();
        view_.markRowCompleted(isoRow_);
        // The read-back has its own share of the bar still to fill.
        view_.setOverallBar(job_.verify ? copiedBar(100) : 100);
        if (job_.verify) startVerifyStage();
      } else {
        showProgress(isoRow_, copiedBar(p), p);
      }
      break;

    case JobStage::Verifying:
      if (p == ToInt(JobSentinel::VerifyDone)) {
        setStage(ToInt(JobStage::Done));
        reportSteps();
        view_.markRowCompleted(verifyRow_);
        view_.setOverallBar(100);
      } else {
        // Verify's part is added on top of the bar as it stood with the copy complete.
        showProgress(verifyRow_,
                     static_cast<int>(state_.verifyWeight * static_cast<std::uint32_t>(p) / divisor) + copiedBar(100),
                     p);
      }
      break;

    // The completion dialog is modal, so end(0) runs only after the operator has closed it; the
    // return skips the final repaint.
    case JobStage::Done:
      view_.stopTimer();
      reportSteps();
      parts_.finisher.FinishVolume(job_.targetRoot);
      view_.bringToForeground();
      view_.playCompletionSound();
      view_.showCompletionDialog();
      end(0);
      return;

    // end(1) takes the failure text from state_.failure.
    case JobStage::Failed:
      view_.stopTimer();
      end(1);
      return;

    default: break;
  }
  view_.repaint();
}

}  // namespace brevane
