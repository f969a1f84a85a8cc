#include "platform/system_error.h"

#include <cstring>

namespace brevane {

std::string SystemErrorText(int error) {
  char buffer[512];
  // The GNU strerror_r may return a static string instead of filling the buffer.
  const char* text = strerror_r(error, buffer, sizeof buffer);
  std::string result(text ? text : "");
  if (result.size() > sizeof buffer - 1) result.resize(sizeof buffer - 1);
  return result;
}

}  // namespace brevane
