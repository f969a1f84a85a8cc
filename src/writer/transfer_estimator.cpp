/*
 * Turns the byte counts of the copy callbacks into the job's percentage and remaining-time text.
 * Each report goes through Report, which under the ticket's state lock stores the percentage and
 * asks the shared TransferEstimator for text. The estimator samples at most once a second and
 * publishes at most every five seconds for each kind. BeginCopiedFile must run before each file,
 * so that the samples and the start tick match a transferred count that starts again at zero.
 */
#include "writer/transfer_estimator.h"

#include <cstdio>

#include "platform/clock.h"
#include "writer/job_state.h"
#include "writer/job_ticket.h"

namespace brevane {

std::string FormatRemainingTime(std::uint64_t seconds) {
  // Example: 3725 s gives h=1, m=2, r=5, "01:02:05"; 59 s gives "Under a minute"; 150 s gives
  // "About 2 minutes".
  const std::uint64_t h = seconds / 3600, m = (seconds % 3600) / 60, r = seconds % 60;
  char text[64];
  if (h > 0) {
    std::snprintf(text, sizeof text, "%02llu:%02llu:%02llu", static_cast<unsigned long long>(h),
                  static_cast<unsigned long long>(m), static_cast<unsigned long long>(r));
  } else if (m == 0) {
    return "Under a minute";
  } else if (m == 1) {
    std::snprintf(text, sizeof text, "About %d minute", 1);
  } else {
    std::snprintf(text, sizeof text, "About %d minutes", static_cast<int>(m));
  }
  return text;
}

void TransferEstimator::ResetSamples() {
  samples_.fill(0);
  lastSampleBytes_ = 0;
}

std::int64_t TransferEstimator::average(int n) const {
  std::int64_t sum = 0;
  int slot = index_;
  for (int i = 0; i < n; ++i) {
    // Walks back from the slot before index_ (the next one to write), wrapping 0 to 29; slots not
    // yet filled count as zero and lower the average.
    slot = slot == 0 ? 29 : slot - 1;
    sum += samples_[static_cast<std::size_t>(slot)];
  }
  return sum / n;
}

std::optional<std::string> TransferEstimator::update(Kind kind, std::uint32_t now, std::uint32_t stageStart,
                                                     std::uint64_t transferred, std::uint64_t remaining) {
  // The unsigned subtraction still gives the elapsed time when the tick counter wraps.
  if (now - lastSampleTick_ < 1000u) return std::nullopt;
  // The bytes moved since the last sample, roughly one second's worth.
  samples_[index_] = static_cast<std::int64_t>(transferred - lastSampleBytes_);
  lastSampleBytes_ = transferred;
  index_ = static_cast<std::uint16_t>(index_ == 29 ? 0 : index_ + 1);
  lastSampleTick_ = now;

  std::uint32_t& published = lastPublished_[static_cast<std::size_t>(kind)];
  // During the first ten seconds the publish time is also set, so the first real estimate waits
  // five more seconds.
  if (now - stageStart <= 10'000u) {
    published = now;
    return std::string("Calculating");
  }

  // Weights 6:3:1; averages of 100, 200 and 400 give (600 + 600 + 400) / 10 = 160 bytes per
  // second.
  const std::int64_t rate = (6 * average(30) + 3 * average(10) + average(5)) / 10;
  std::string text;
  if (rate <= 0) {
    // Nothing moved for the whole window: there is no rate to divide by.
    text = "Calculating";
  } else {
    std::int64_t secs = static_cast<std::int64_t>(remaining) / rate;
    // Of the falling estimates, every other one is held at the previous value; drops_ is reset
    // only when a drop is accepted.
    if (secs < previousEstimate_) {
      if (++drops_ >= 2) {
        drops_ = 0;
      } else {
        secs = previousEstimate_;
      }
    }
    previousEstimate_ = secs;
    text = FormatRemainingTime(static_cast<std::uint64_t>(secs));
  }
  // The text is worked out even when it is not published, so the sampling and damping keep going.
  if (now - published < 5000u) return std::nullopt;
  published = now;
  return text;
}

namespace {

std::int32_t Percent(std::uint64_t part, std::uint64_t whole) {
  // An empty file is copied as soon as it starts.
  if (whole == 0) return 100;
  // Example: 250 of 1000 bytes gives 25; the result is truncated.
  return static_cast<std::int32_t>(static_cast<std::int64_t>(part) * 100 / static_cast<std::int64_t>(whole));
}

bool Report(JobTicket& ticket, const Clock& clock, TransferEstimator::Kind kind, std::int32_t percent,
            std::uint64_t transferred, std::uint64_t remaining) {
  const std::uint32_t now = clock.tickMs();
  return ticket.withState([&](JobState& s) {
    s.jobProgress.store(percent, std::memory_order_release);
    auto text =
        s.transferEstimator.update(kind, now, s.stageStartTick.load(std::memory_order_acquire), transferred, remaining);
    if (text) s.remainingText.set(std::move(*text));
  });
}

}  // namespace

bool IsoCopyProgress(JobTicket& ticket, const Clock& clock, std::uint64_t total, std::uint64_t transferred) {
  return Report(ticket, clock, TransferEstimator::Kind::Iso, Percent(transferred, total), transferred,
                total - transferred);
}

bool HotfixCopyProgress(JobTicket& ticket, const Clock& clock, std::uint64_t /*total*/, std::uint64_t transferred) {
  JobState& s = ticket.state();
  const std::uint64_t all = s.hotfixBytesTotal;
  const std::uint64_t copied = s.hotfixBytesCopied.load(std::memory_order_acquire);
  // The two truncated shares are summed: with all=1000, copied=300 and transferred=150, this gives
  // 30 + 15 = 45.
  const std::int32_t percent = all == 0 ? 100 : Percent(copied, all) + Percent(transferred, all);
  const std::uint64_t done = copied + transferred;
  // The remaining count stops at 0 rather than wrapping when more bytes are reported than the
  // total.
  return Report(ticket, clock, TransferEstimator::Kind::Hotfix, percent, transferred, all > done ? all - done : 0);
}

void BeginCopiedFile(JobTicket& ticket, const Clock& clock) {
  const std::uint32_t now = clock.tickMs();
  // The result is dropped; a stale ticket just leaves the current job's estimator untouched.
  ticket.withState([&](JobState& s) {
    s.transferEstimator.ResetSamples();
    s.stageStartTick.store(now, std::memory_order_release);
  });
}

void ExtractProgress(JobTicket& ticket, std::uint32_t files, std::uint32_t index) {
  ticket.withState([&](JobState& s) {
    s.remainingText.set("Under a minute");
    // Example: file index 3 of 12 gives 25; with no files the progress is 0.
    s.jobProgress.store(files == 0 ? 0 : static_cast<std::int32_t>(index * 100u / files), std::memory_order_release);
  });
}

}  // namespace brevane
