#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "writer/job_stage.h"
#include "writer/job_state.h"

namespace brevane {

// A worker's handle on the job it was started for. Every store goes through it and
// is dropped once that job has ended (stopped, failed or done), so a worker that
// outlives its job never touches the fields of the next one. The check and the
// store happen under the state's job lock, which the window also holds when it
// ends or starts a job.
class JobTicket {
 public:
  JobTicket(JobState& state, std::uint32_t generation) : state_(&state), generation_(generation) {}

  JobState& state() const { return *state_; }
  std::uint32_t generation() const { return generation_; }
  // The job is still running; a worker may use this to give up early.
  bool current() const { return state_->jobGeneration.load(std::memory_order_acquire) == generation_; }

  bool setProgress(std::int32_t value) {
    return withState([&](JobState& s) { s.jobProgress.store(value, std::memory_order_release); });
  }
  bool setDone(JobSentinel sentinel) { return setProgress(ToInt(sentinel)); }
  // Fails the job for `reason` (one line), unless the stage explained its failure
  // already (see explain).
  bool fail(const std::string& reason) {
    return withState([&](JobState& s) {
      Explain(s, reason);
      s.jobStage.store(ToInt(JobStage::Failed), std::memory_order_release);
    });
  }
  bool setBootableFailed(const std::string& reason) {
    return withState([&](JobState& s) {
      Explain(s, reason);
      s.bootableFailed.store(true, std::memory_order_release);
    });
  }
  // Why the stage is about to fail, when that is known before the failure itself
  // (a formatter reports its output before its end).
  bool explain(const std::string& reason) {
    return withState([&](JobState& s) { Explain(s, reason); });
  }
  bool setRemainingText(std::string text) {
    return withState([&](JobState& s) { s.remainingText.set(std::move(text)); });
  }
  bool setStageStartTick(std::uint32_t tick) {
    return withState([&](JobState& s) { s.stageStartTick.store(tick, std::memory_order_release); });
  }

  // Runs f on the state while the job is current; false when it was not.
  template <class F>
  bool withState(F&& f) const {
    std::lock_guard lock(state_->jobStoreMutex);
    if (state_->jobGeneration.load(std::memory_order_relaxed) != generation_) return false;
    f(*state_);
    return true;
  }

 private:
  static void Explain(JobState& s, const std::string& reason) {
    if (s.failure.get().empty()) s.failure.set(reason);
  }

  JobState* state_;
  std::uint32_t generation_;
};

}  // namespace brevane
