/*
 * Formats a count of seconds as zero-padded hours, minutes and seconds, e.g. 3725 gives
 * "01:02:05".
 */
#include "writer/elapsed_time.h"

#include <cstdio>

namespace brevane {

std::string FormatElapsedTime(std::uint32_t seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u", seconds / 3600, (seconds % 3600) / 60, seconds % 60);
  return text;
}

}  // namespace brevane
