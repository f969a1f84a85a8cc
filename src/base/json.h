#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace brevane {

// A JSON string literal, quotes included. The 8-bit text is made UTF-8 first
// (ToUtf8: valid UTF-8 passes, any other byte is its Windows-1252 character), so
// the output is always valid JSON whatever the text holds.
std::string JsonString(std::string_view text);
inline const char* JsonBool(bool value) {
  return value ? "true" : "false";
}

// An 8-bit text as a JSON value that keeps every byte: a string when the text is
// UTF-8, else {"base64": "..."}; TextFromJson takes either form back, false for
// any other value.
nlohmann::json JsonText(std::string_view text);
bool TextFromJson(const nlohmann::json& value, std::string& text);

}  // namespace brevane
