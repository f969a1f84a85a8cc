#include "base/json.h"

#include <cstdio>

#include "base/text.h"

namespace brevane {

std::string JsonString(std::string_view text) {
  const std::string utf8 = ToUtf8(text);
  std::string out = "\"";
  for (char ch : utf8) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", c);
          out += escape;
        } else {
          out += ch;  // ASCII, or a byte of a UTF-8 sequence
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace brevane
