#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace brevane {

// An 8-bit text as a JSON value that keeps every byte: a string when the text is
// UTF-8, else {"base64": "..."}; TextFromJson takes either form back, false for
// any other value.
nlohmann::json JsonText(std::string_view text);
bool TextFromJson(const nlohmann::json& value, std::string& text);

}  // namespace brevane
