#pragma once

#include <nlohmann/json.hpp>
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

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool IsValidUtf8(std::string_view text);

// An 8-bit text as a JSON value that keeps every byte: a string when the text is
// UTF-8, else {"base64": "..."}; TextFromJson takes either form back, false for
// any other value.
nlohmann::json JsonText(std::string_view text);
bool TextFromJson(const nlohmann::json& value, std::string& text);

}  // namespace brevane
