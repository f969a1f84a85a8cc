/*
 * Builds the about box's two texts. The version line is formatted once, when an AboutModel is
 * made. AboutTextCache reads the information text from the embedded resource on its first request
 * and keeps it. open copies that cached text into the model, so every box shares one read of the
 * resource.
 */
#include "app/about_model.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "platform/resources.h"

#ifndef BREVANE_BUILD_NUMBER
#define BREVANE_BUILD_NUMBER ""
#endif

namespace brevane {

namespace {

std::string Format(const char* format, std::string_view version, std::string_view build = {}) {
  std::string v(version);
  std::string b(build);
  // The first call has no buffer and only measures the text. The string is sized to that length,
  // and the second call writes into it, counting the null as one byte more.
  const int size = std::snprintf(nullptr, 0, format, v.c_str(), b.c_str());
  std::string out(static_cast<std::size_t>(size), '\0');
  std::snprintf(out.data(), out.size() + 1, format, v.c_str(), b.c_str());
  return out;
}

std::string VersionLine(std::optional<std::string_view> productVersion) {
  if (!productVersion || productVersion->empty()) {
    return Format(about_text::kVersionLineUnknown, about_text::kVersion);
  }
  std::string_view build = *productVersion;
  // Strips leading zeros. An all-zero text makes find_first_not_of return npos, which min turns
  // into the whole length. For example, "0042" gives "42" and "000" gives an empty build.
  build.remove_prefix(std::min(build.find_first_not_of('0'), build.size()));
  return Format(about_text::kVersionLine, about_text::kVersion, build);
}

std::string InformationText(const Resources& resources) {
  std::string text;
  std::optional<ResourceBytes> bytes = resources.find(about_text::kResourceNumber, about_text::kResourceType);
  if (!bytes) return text;
  for (std::uint8_t byte : *bytes) {
    // The cap is checked before every added character, including the carriage return, so the text
    // stops at exactly kMaxChars even if that splits a pair.
    if (text.size() == about_text::kMaxChars) break;
    if (byte == '\n') {
      text += '\r';
      if (text.size() == about_text::kMaxChars) break;
    }
    text += static_cast<char>(byte);
  }
  return text;
}

}  // namespace

std::optional<std::string> ConfiguredProductVersion() {
  std::string version = BREVANE_BUILD_NUMBER;
  if (version.empty()) return std::nullopt;
  return version;
}

const std::string& AboutTextCache::text() {
  if (!text_) text_ = InformationText(resources_);
  return *text_;
}

AboutModel::AboutModel(AboutTextCache& text, std::optional<std::string_view> productVersion)
    : text_(text), versionLine_(VersionLine(productVersion)) {}

void AboutModel::open() {
  informationText_ = text_.text();
  open_ = true;
}

}  // namespace brevane
