#include <ctime>

#include "platform/clock.h"

namespace brevane {

std::uint32_t SystemClock::tickMs() const {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  std::uint64_t ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
  return static_cast<std::uint32_t>(ms);  // wraps at 2^32 like the tick it stands for
}

std::int64_t SystemClock::nowSeconds() const {
  return static_cast<std::int64_t>(std::time(nullptr));
}

}  // namespace brevane
