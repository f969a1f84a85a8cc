#include "writer/write_job.h"

#include <cstdio>

#include "base/text.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "writer/elapsed_time.h"
#include "writer/job_stage.h"

namespace brevane {

std::string StepsDoneText(int step, int steps) {
  char text[96];
  std::snprintf(text, sizeof text, "%d out of %d steps have completed successfully", step, steps);
  return text;
}

int JobSteps(bool hotfixes, bool verify) {
  return (hotfixes ? 4 : 3) + (verify ? 1 : 0);
}

std::string InitialStepsText(int steps) {
  char text[96];
  std::snprintf(text, sizeof text, "0 of %d steps have completed successfully", steps);
  return text;
}

WriteJob::WriteJob(JobState& state, WorkerParams job, WriteJobView& view, WriteJobParts parts)
    : state_(state), job_(std::move(job)), view_(view), parts_(parts) {}

JobTicket WriteJob::Ticket() const {
  return JobTicket(state_, generation_);
}

WorkerParams WriteJob::Params() const {
  return job_;
}

void WriteJob::SetStage(std::int32_t stage) {
  state_.jobStage.store(stage, std::memory_order_release);
}
void WriteJob::SetProgress(std::int32_t value) {
  state_.jobProgress.store(value, std::memory_order_release);
}

int WriteJob::Divisor() const {
  return state_.weightDivisor ? state_.weightDivisor : 1;
}

void WriteJob::Start() {
  {
    // A new generation first, so that a worker of an earlier job, which may still
    // be running, can no longer store into the fields reset here.
    std::lock_guard lock(state_.jobStoreMutex);
    generation_ = state_.jobGeneration.load(std::memory_order_relaxed) + 1;
    state_.jobGeneration.store(generation_, std::memory_order_release);
    startTick_ = parts_.clock.tickMs();
    SetProgress(0);
    SetStage(ToInt(JobStage::Formatting));
    state_.bootableFailed.store(false, std::memory_order_release);
    state_.remainingText.set("Under a minute");
    state_.failure.set({});
  }
  ended_ = false;
  stopped_ = false;
  result_ = 0;
  failure_.clear();
  step_ = 1;
  steps_ = JobSteps(!job_.hotfixes.empty(), job_.verify);
  view_.setStepsText(InitialStepsText(steps_));
  formatRow_ = view_.addStepRow(step_, "Formatting");
  StartWorker(parts_.launcher, parts_.messages, Ticket(), WorkerKind::Format, Params());
}

void WriteJob::End(int result) {
  {
    std::lock_guard lock(state_.jobStoreMutex);
    state_.jobGeneration.store(generation_ + 1, std::memory_order_release);
  }
  ended_ = true;
  result_ = result;
  if (result != 0) {
    failure_ = OneLine(state_.failure.get());
    if (failure_.empty()) failure_ = "the write failed";
  }
  view_.endWindow(result);
}

void WriteJob::Stop() {
  if (ended_) return;
  Message question = InfoBox(kStopQuestion, kProgramCaption, true);
  question.buttons = MessageButtons::YesNo;
  question.defaultAnswer = MessageAnswer::No;
  // Ticks go on while the question is open; the job may have ended meanwhile.
  if (parts_.messages.ask(question) == MessageAnswer::Yes) StopConfirmed();
}

void WriteJob::StopConfirmed() {
  if (ended_) return;
  stopped_ = true;
  End(0);
}

void WriteJob::ShowProgress(int row, int bar, std::int32_t p) {
  view_.setOverallBar(bar);
  view_.setStepRow(row, std::to_string(p), state_.remainingText.get());
}

int WriteJob::CopiedBar(std::int32_t isoPercent) const {
  const std::uint32_t divisor = static_cast<std::uint32_t>(Divisor());
  const int hotfixPart = state_.hotfixWeight * 100 / static_cast<int>(divisor);
  return static_cast<int>(state_.isoWeight * static_cast<std::uint32_t>(isoPercent) / divisor) + hotfixPart +
         2 * state_.stageShare;
}

void WriteJob::ReportSteps() {
  view_.setStepsText(StepsDoneText(step_, steps_));
}

void WriteJob::StartIsoStage() {
  ++step_;
  SetStage(ToInt(JobStage::TransferringIso));
  SetProgress(0);
  // Set before the worker starts, so that the worker's first estimate is not
  // overwritten by it.
  state_.remainingText.set("Calculating");
  const bool extract = job_.isoKind == ReleaseKind::Diag;
  if (extract) {
    StartWorker(parts_.launcher, parts_.messages, Ticket(), WorkerKind::IsoExtract, Params());
    isoRow_ = view_.addStepRow(step_, "Extracting ISO file");
  } else {
    isoRow_ = view_.addStepRow(step_, "Copying ISO file");
    StartWorker(parts_.launcher, parts_.messages, Ticket(), WorkerKind::IsoCopy, Params());
  }
}

void WriteJob::StartVerifyStage() {
  ++step_;
  SetProgress(0);
  state_.remainingText.set("Calculating");
  verifyRow_ = view_.addStepRow(step_, "Verifying");
  StartWorker(parts_.launcher, parts_.messages, Ticket(), WorkerKind::Verify, Params());
}

void WriteJob::Tick() {
  if (ended_) return;
  const std::uint32_t now = parts_.clock.tickMs();
  view_.setElapsedText(FormatElapsedTime((now - startTick_) / 1000u));

  if (state_.bootableFailed.load(std::memory_order_acquire)) {
    End(1);
    return;
  }

  const std::int32_t p = state_.jobProgress.load(std::memory_order_acquire);
  const std::int32_t stage = state_.jobStage.load(std::memory_order_acquire);
  // The bar arithmetic: the first division unsigned, the hotfix share signed.
  const std::uint32_t divisor = static_cast<std::uint32_t>(Divisor());
  const int share = state_.stageShare;

  switch (static_cast<JobStage>(stage)) {
    case JobStage::Formatting:
      if (p == ToInt(JobSentinel::FormatDone)) {
        view_.markRowCompleted(formatRow_);
        SetStage(ToInt(JobStage::MakingBootable));
        ReportSteps();
        ++step_;
        bootableRow_ = view_.addStepRow(step_, "Making bootable");
        SetProgress(0);
        StartWorker(parts_.launcher, parts_.messages, Ticket(), WorkerKind::Bootable, Params());
      } else {
        ShowProgress(formatRow_, static_cast<int>(static_cast<std::uint32_t>(p) / divisor), p);
      }
      break;

    case JobStage::MakingBootable:
      if (p == ToInt(JobSentinel::BootableDone)) {
        view_.markRowCompleted(bootableRow_);
        SetStage(ToInt(JobStage::CopyingHotfixes));
        ReportSteps();
        if (!parts_.payload.WritePayload()) {
          // The step's box has given the details.
          state_.failure.set(kPayloadFailedReason);
          SetStage(ToInt(JobStage::Failed));
          break;
        }
        if (!job_.hotfixes.empty()) {
          ++step_;
          SetProgress(0);
          hotfixRow_ = view_.addStepRow(step_, "Copy Hotfixes");
          StartWorker(parts_.launcher, parts_.messages, Ticket(), WorkerKind::HotfixCopy, Params());
        } else {
          // No hotfix worker: the stage completes within this tick.
          SetProgress(ToInt(JobSentinel::HotfixesDone));
          StartIsoStage();
        }
      } else {
        ShowProgress(bootableRow_, static_cast<int>(static_cast<std::uint32_t>(p) / divisor) + share, p);
      }
      break;

    case JobStage::CopyingHotfixes:
      if (p == ToInt(JobSentinel::HotfixesDone)) {
        if (!job_.hotfixes.empty()) {
          view_.markRowCompleted(hotfixRow_);
          ReportSteps();
        }
        StartIsoStage();
      } else {
        ShowProgress(hotfixRow_,
                     static_cast<int>(state_.hotfixWeight * static_cast<std::uint32_t>(p) / divisor) + 2 * share, p);
      }
      break;

    case JobStage::TransferringIso:
      if (p == ToInt(JobSentinel::IsoDone)) {
        SetStage(ToInt(job_.verify ? JobStage::Verifying : JobStage::Done));
        ReportSteps();
        view_.markRowCompleted(isoRow_);
        // The read-back has its own share of the bar still to fill.
        view_.setOverallBar(job_.verify ? CopiedBar(100) : 100);
        if (job_.verify) StartVerifyStage();
      } else {
        ShowProgress(isoRow_, CopiedBar(p), p);
      }
      break;

    case JobStage::Verifying:
      if (p == ToInt(JobSentinel::VerifyDone)) {
        SetStage(ToInt(JobStage::Done));
        ReportSteps();
        view_.markRowCompleted(verifyRow_);
        view_.setOverallBar(100);
      } else {
        ShowProgress(verifyRow_,
                     static_cast<int>(state_.verifyWeight * static_cast<std::uint32_t>(p) / divisor) + CopiedBar(100),
                     p);
      }
      break;

    case JobStage::Done:
      view_.stopTimer();
      ReportSteps();
      parts_.finisher.FinishVolume(job_.targetRoot);
      view_.bringToForeground();
      view_.playCompletionSound();
      view_.showCompletionDialog();
      End(0);
      return;

    case JobStage::Failed:
      view_.stopTimer();
      End(1);
      return;

    default: break;
  }
  view_.repaint();
}

}  // namespace brevane
