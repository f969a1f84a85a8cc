#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace brevane {

class Clock;
class JobTicket;

// "Under a minute", "About 1 minute", "About 5 minutes", or "hh:mm:ss" from an hour on.
std::string FormatRemainingTime(std::uint64_t seconds);

// The remaining-time estimate of the copy stages: a ring of the last 30 one-second
// byte counts, a weighted average of the last 30, 10 and 5 of them, and a damping
// rule that lets the shown time fall only on the second drop in a row, so that it
// does not jump about. One estimator serves every copy of the run; it lives in the
// application state and is used only under the job's store lock (see the progress
// functions below), so a stale worker never disturbs the current job's figures.
class TransferEstimator {
 public:
  enum class Kind { Iso = 0, Hotfix = 1 };

  // Before each copied file: the samples and the byte count they are measured from
  // start again (a new file's transferred count starts at zero).
  void ResetSamples();

  // One progress report of a copy: `transferred` bytes of the current file done,
  // `remaining` bytes of the stage left, `stageStart` the tick the copy began.
  // Returns the text to publish as the remaining time, if any.
  std::optional<std::string> update(Kind kind, std::uint32_t now, std::uint32_t stageStart, std::uint64_t transferred,
                                    std::uint64_t remaining);

 private:
  std::int64_t average(int n) const;

  std::array<std::int64_t, 30> samples_{};
  std::uint16_t index_ = 0;
  std::uint32_t lastSampleTick_ = 0;
  std::uint64_t lastSampleBytes_ = 0;
  std::int64_t previousEstimate_ = 0;
  std::uint16_t drops_ = 0;
  std::array<std::uint32_t, 2> lastPublished_{};
};

// The copy callbacks: they set the stage's percentage and remaining time through the
// worker's ticket, and answer false once the job has ended so that a stopped job's
// copy stops too.
bool IsoCopyProgress(JobTicket& ticket, const Clock& clock, std::uint64_t total, std::uint64_t transferred);
bool HotfixCopyProgress(JobTicket& ticket, const Clock& clock, std::uint64_t total, std::uint64_t transferred);
// Before each copied file: the samples start again and the stage's start tick
// (from which the first ten seconds read "Calculating") is now.
void BeginCopiedFile(JobTicket& ticket, const Clock& clock);
// Before each file of a tree extraction (index is 0-based).
void ExtractProgress(JobTicket& ticket, std::uint32_t files, std::uint32_t index);

}  // namespace brevane
