#pragma once

#include <string>
#include <string_view>

namespace brevane {

// Replaces the five XML special characters (& < > " ') by their entities.
std::string XmlEscape(std::string_view text);

// An 8-bit text as the character data of a UTF-8 XML file: made UTF-8 (ToUtf8),
// without the control characters (C0, DEL, C1) other than tab and line feed, which
// an XML parser would refuse or silently change, and escaped.
std::string XmlText(std::string_view text);

}  // namespace brevane
