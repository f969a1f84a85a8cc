#include "base/json.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "base/text.h"

namespace brevane {

namespace {

// Paths are 8-bit text in no promised encoding (a Linux file name is any bytes but
// "/" and NUL), while a JSON string must be valid UTF-8. A text that is valid UTF-8,
// as nearly every path is, is written as a JSON string, so documents stay
// readable; any other is written as {"base64": "..."} holding its exact bytes.
// Neither form loses a byte, NULs included.
constexpr const char* kBytesKey = "base64";

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Base64Encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      group = (group << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    }
    for (std::size_t k = 0; k < 4; ++k) {
      out += k <= n ? kBase64Alphabet[(group >> (18 - 6 * k)) & 0x3F] : '=';
    }
  }
  return out;
}

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Strict: whole groups of four, padding only at the end.
bool Base64Decode(std::string_view text, std::string& out) {
  if (text.size() % 4 != 0) return false;
  out.clear();
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    std::size_t padding = 0;
    if (last && text[i + 3] == '=') padding = text[i + 2] == '=' ? 2 : 1;
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      int value = k < 4 - padding ? Base64Value(text[i + k]) : 0;
      if (value < 0) return false;
      group = (group << 6) | static_cast<std::uint32_t>(value);
    }
    for (std::size_t k = 0; k < 3 - padding; ++k) out += static_cast<char>((group >> (16 - 8 * k)) & 0xFF);
  }
  return true;
}

}  // namespace

nlohmann::json JsonText(std::string_view entry) {
  if (IsValidUtf8(entry)) return std::string(entry);
  return nlohmann::json{{kBytesKey, Base64Encode(entry)}};
}

bool TextFromJson(const nlohmann::json& value, std::string& entry) {
  if (value.is_string()) {
    entry = value.get<std::string>();
    return true;
  }
  if (!value.is_object() || value.size() != 1) return false;
  auto it = value.find(kBytesKey);
  return it != value.end() && it->is_string() && Base64Decode(it->get_ref<const std::string&>(), entry);
}

}  // namespace brevane
