#pragma once

#include <string>
#include <string_view>

namespace brevane {

// Replaces the five XML special characters (& < > " ') by their entities.
std::string XmlEscape(std::string_view text);

}  // namespace brevane
