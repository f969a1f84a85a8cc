#pragma once

#include <string>
#include <string_view>

namespace brevane {

// A JSON string literal, quotes included. Texts here are 8-bit: valid UTF-8 passes
// through, any other byte stands for the Latin-1 character of its value, so the
// output is always valid JSON.
std::string JsonString(std::string_view text);
inline const char* JsonBool(bool value) {
  return value ? "true" : "false";
}

}  // namespace brevane
