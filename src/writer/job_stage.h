#pragma once

#include <cstdint>

namespace brevane {

// The stages of a write job, held in AppState::jobStage; workers of other modules
// store these numbers, so they are fixed (4 is unused).
enum class JobStage : std::int32_t {
  Formatting = 0,
  MakingBootable = 1,
  CopyingHotfixes = 2,
  TransferringIso = 3,
  Done = 5,
  Failed = 6,
  // After the copy, when the operator asked for the read-back check.
  Verifying = 7,
};

// Completion sentinels a worker stores in AppState::jobProgress as its last store.
enum class JobSentinel : std::int32_t {
  FormatDone = -1,
  BootableDone = -2,
  HotfixesDone = -3,
  IsoDone = -4,
  VerifyDone = -5,
};

constexpr std::int32_t ToInt(JobStage stage) {
  return static_cast<std::int32_t>(stage);
}
constexpr std::int32_t ToInt(JobSentinel sentinel) {
  return static_cast<std::int32_t>(sentinel);
}

}  // namespace brevane
