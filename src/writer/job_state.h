#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "writer/transfer_estimator.h"

namespace brevane {

// A text that one thread replaces and another reads, always as a whole.
class SharedText {
 public:
  void set(std::string text) {
    std::lock_guard lock(mutex_);
    text_ = std::move(text);
  }
  std::string get() const {
    std::lock_guard lock(mutex_);
    return text_;
  }

 private:
  mutable std::mutex mutex_;
  std::string text_;
};

// The fields the running write job shares with its worker thread. Workers store
// with release and the tick loads with acquire; a worker's completion sentinel in
// jobProgress is its last store. Workers go through a JobTicket, which drops the
// stores of a worker whose job has ended.
struct JobState {
  JobState() = default;
  JobState(const JobState&) = delete;
  JobState& operator=(const JobState&) = delete;

  std::atomic<std::int32_t> jobStage{0};
  std::atomic<std::int32_t> jobProgress{0};
  std::atomic<bool> bootableFailed{false};
  SharedText remainingText;  // at most 51 characters are shown
  // Why the job failed, in one line, as the stage that failed it said; a terminal
  // sums up several jobs with it. The first reason stays.
  SharedText failure;
  std::atomic<std::uint32_t> stageStartTick{0};
  std::uint64_t hotfixBytesTotal = 0;
  std::atomic<std::uint64_t> hotfixBytesCopied{0};
  // The copies' remaining-time estimate; it carries over between files and jobs.
  TransferEstimator transferEstimator;

  // The overall bar's weights, fixed before the job starts.
  std::uint16_t isoWeight = 0;
  std::uint16_t hotfixWeight = 0;
  std::uint16_t verifyWeight = 0;  // 0 when the job does not read back
  std::uint16_t weightDivisor = 0;
  int stageShare = 0;

  // Number of the current job; raised when a job starts and when it ends, so that a
  // worker of an earlier job can tell it no longer owns these fields.
  std::atomic<std::uint32_t> jobGeneration{0};
  // Held while a worker checks its generation and stores, and while the window
  // raises the generation, so that no store of a stale worker lands after a raise.
  std::mutex jobStoreMutex;
};

}  // namespace brevane
