#pragma once

#include <string>
#include <string_view>

namespace brevane {

// A JSON string literal, quotes included; control characters and bytes that are not
// UTF-8 text are escaped so the output always parses.
std::string JsonString(std::string_view text);
inline const char* JsonBool(bool value) {
  return value ? "true" : "false";
}

}  // namespace brevane
