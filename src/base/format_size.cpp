/*
 * Formats a byte count in units of 1000 for display, dividing until the value is below 1000 or it
 * reaches exabytes.
 */
#include "base/format_size.h"

#include <cstdio>

namespace brevane {

std::string FormatSize(std::uint64_t bytes) {
  static constexpr const char* kUnits[] = {"bytes", "KB", "MB", "GB", "TB", "PB", "EB"};
  std::uint64_t value = bytes;
  unsigned remainder = 0;
  int divisions = 0;
  while (value >= 1000 && divisions < 6) {
    remainder = static_cast<unsigned>(value % 1000);
    value /= 1000;
    ++divisions;
  }
  char text[64];
  const auto whole = static_cast<unsigned>(value);
  if (divisions < 2) {
    // Bytes and kilobytes show no fraction.
    std::snprintf(text, sizeof text, "%u %s", whole, kUnits[divisions]);
  } else {
    // The two decimals come from the last remainder, truncated: 1234567 gives value 1 and
    // remainder 234, so "1.23 MB".
    std::snprintf(text, sizeof text, "%u.%02u %s", whole, remainder / 10, kUnits[divisions]);
  }
  return text;
}

}  // namespace brevane
