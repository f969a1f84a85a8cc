/*
 * A test clock: the millisecond tick starts at 0 and moves only through advanceMs, and the seconds
 * stay put unless a test stores new ones; both are atomics, so worker threads can read them.
 */
#pragma once

#include <atomic>

#include "platform/clock.h"

namespace brevane::test {

class FakeClock final : public Clock {
 public:
  std::uint32_t tickMs() const override { return tick.load(); }
  std::int64_t nowSeconds() const override { return seconds.load(); }
  void advanceMs(std::uint32_t ms) { tick += ms; }

  std::atomic<std::uint32_t> tick{0};
  std::atomic<std::int64_t> seconds{1'700'000'000};
};

}  // namespace brevane::test
