/*
 * Judges and converts 8-bit text. Utf8SequenceLength tells whether a well-formed multi-byte UTF-8
 * sequence starts at a position, and IsValidUtf8 and ToUtf8 both step through a text with it.
 * ToUtf8 keeps ASCII and valid sequences and re-encodes each other byte through the table and
 * AppendCodePoint. OneLine joins a message's non-blank lines.
 */
#include "base/text.h"

#include <cstdint>

namespace brevane {

namespace {

// Windows-1252 from 0x80 to 0x9F; above that it agrees with Latin-1. The undefined
// bytes keep the code point of their value, as the platform's own conversion does.
constexpr std::uint16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Length of the valid UTF-8 sequence of two or more bytes at the start of text, or 0.
std::size_t Utf8SequenceLength(std::string_view text) {
  // Callers pass a non-empty text. The lead byte fixes the length and the least code point that
  // length may carry; leads 0xC0, 0xC1 and 0xF5 up are refused outright.
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 0;
  std::uint32_t min = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, min = 0x10000;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  // 0x7F >> length keeps the lead's payload: 0x1F for two bytes, 0x0F for three, 0x07 for four.
  std::uint32_t code = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c & 0xC0) != 0x80) return 0;
    code = (code << 6) | (c & 0x3F);
  }
  // Refuses overlong forms (E0 80 80 decodes to 0, below 0x800), values past U+10FFFF and
  // surrogates.
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

// Three bytes suffice: ToUtf8 passes only byte values and uint16_t table entries, all below
// 0x10000.
void AppendCodePoint(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const std::size_t length = Utf8SequenceLength(text.substr(i));
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
    } else if (std::size_t n = Utf8SequenceLength(text.substr(i))) {
      out += text.substr(i, n);
      i += n;
    } else {
      // Example: 0xE9 followed by 'a' starts no valid sequence, so it becomes U+00E9, written C3
      // A9.
      AppendCodePoint(out, c < 0xA0 ? kWindows1252High[c - 0x80] : c);
      ++i;
    }
  }
  return out;
}

std::string OneLine(std::string_view text) {
  std::string line;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view part = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    const std::size_t start = part.find_first_not_of(' ');
    if (start == std::string_view::npos) continue;
    // Example: the lines "Cannot open." and "  No such file" give "Cannot open. No such file";
    // "Error" and "Disk full" give "Error: Disk full".
    if (!line.empty()) line += line.back() == ':' || line.back() == '.' ? " " : ": ";
    line += part.substr(start);
  }
  return line;
}

}  // namespace brevane
