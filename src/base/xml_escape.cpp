/*
 * Prepares 8-bit text for XML character data: XmlText converts it with ToUtf8, drops control
 * characters, then passes the rest to XmlEscape for the five entities.
 */
#include "base/xml_escape.h"

#include "base/text.h"

namespace brevane {

std::string XmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string XmlText(std::string_view text) {
  const std::string utf8 = ToUtf8(text);
  std::string kept;
  kept.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    // Continuation bytes are 0x80 or more, so this byte-wise test can't split a character.
    if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F) continue;
    // U+0080 to U+009F are 0xC2 0x80 to 0xC2 0x9F in UTF-8.
    if (c == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) {
      // Skips both bytes of the C1 character; 0xC2 followed by 0xA0 to 0xBF is kept.
      ++i;
      continue;
    }
    kept += utf8[i];
  }
  return XmlEscape(kept);
}

}  // namespace brevane
