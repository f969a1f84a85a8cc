#pragma once

#include <cstdint>

namespace brevane {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since an arbitrary start, wrapping at 2^32; differences are taken
  // unsigned, so a wrap between two readings does no harm.
  virtual std::uint32_t tickMs() const = 0;
  // Seconds since 1970-01-01 00:00 UTC.
  virtual std::int64_t nowSeconds() const = 0;
};

class SystemClock final : public Clock {
 public:
  std::uint32_t tickMs() const override;
  std::int64_t nowSeconds() const override;
};

}  // namespace brevane
