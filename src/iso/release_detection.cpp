#include "iso/release_detection.h"

#include <climits>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "iso/iso_access.h"
#include "platform/file_system.h"

namespace brevane {

namespace {

constexpr IsoStatusRow kStatusTable[] = {
    {IsoStatus::NoIso, StatusIcon::None, "", false, "", ""},
    {IsoStatus::Detected, StatusIcon::Information, "IDI_INFO", true, "", "%s release was detected"},
    {IsoStatus::NotAnIso, StatusIcon::Error, "IDI_ERROR_I", false, "Error:", "file does not seem to be a valid ISO"},
    {IsoStatus::FileMissing, StatusIcon::Error, "IDI_ERROR_I", false, "Error:", "file not found"},
    {IsoStatus::Unrecognised, StatusIcon::Warning, "IDI_WARN_I", true, "Warning:", "unable to detect release"},
    {IsoStatus::PathTooLong, StatusIcon::Error, "IDI_ERROR_I", false,
     "Error:", "The path of the ISO file is longer than 259 characters. Move the file to a shorter path."},
};

constexpr const char* kFlagFile = "//system//base//SETUP";

struct ReleaseFile {
  const char* isoPath;
  ReleaseKind kind;
};
// Probed in this order: an image carrying both layouts is the older one.
constexpr ReleaseFile kReleaseFiles[] = {
    {"//Strelon//base//VERSION", ReleaseKind::Strelon},
    {"//system//base//VERSION", ReleaseKind::System},
    {"//diag//VERSION", ReleaseKind::Diag},
};

// Both image files are copied here, one after the other, to be read.
constexpr const char* kScratchFile = "VERSION";

// A flag file is a handful of short lines; anything bigger is not one.
constexpr std::size_t kFlagFileMax = 1u << 20;

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A decimal number at the start of the text, after blanks, with an optional sign;
// trailing text is ignored. Nothing when there are no digits or it does not fit.
std::optional<int> LeadingInt(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::int64_t value = 0;
  std::size_t digits = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
    value = value * 10 + (text[i] - '0');
    if (value > std::int64_t{INT_MAX} + 1) return std::nullopt;
  }
  if (digits == 0) return std::nullopt;
  if (negative) value = -value;
  if (value > INT_MAX || value < INT_MIN) return std::nullopt;
  return static_cast<int>(value);
}

// The files come from images mastered on either kind of system; a line ending in
// CR LF is the same line as one ending in LF. Text stops at a NUL, as it always has.
std::string_view LineText(std::string_view line, bool endedByLineFeed) {
  if (std::size_t nul = line.find('\0'); nul != std::string_view::npos) line = line.substr(0, nul);
  if (endedByLineFeed && !line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

int ReadAtMost(FileSystem& fs, std::string_view path, std::size_t limit, std::string& bytes) {
  std::unique_ptr<ReadableFile> file;
  if (int error = fs.openFile(path, file)) return error;
  bytes.assign(limit, '\0');
  std::size_t have = 0;
  while (have < limit) {
    std::size_t got = 0;
    if (int error = file->read({reinterpret_cast<std::uint8_t*>(bytes.data()) + have, limit - have}, got)) {
      return error;
    }
    if (got == 0) break;
    have += got;
  }
  bytes.resize(have);
  return 0;
}

IsoInspection Finish(IsoInspection inspection, IsoStatus status) {
  inspection.status = status;
  return inspection;
}

}  // namespace

std::span<const IsoStatusRow> IsoStatusTable() {
  return kStatusTable;
}

int IsoStatusRowIndex(int status) {
  for (std::size_t i = 0; i < std::size(kStatusTable); ++i) {
    if (static_cast<int>(kStatusTable[i].code) == status) return static_cast<int>(i);
  }
  return -1;
}

std::string IsoStatusMessage(const IsoStatusRow& row, std::string_view release) {
  std::string text = row.message;
  if (std::size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, release);
  return text;
}

IsoFeatureFlags ParseIsoFeatureFlagsText(std::string_view text) {
  IsoFeatureFlags flags;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    const bool lineFeed = end != std::string_view::npos;
    if (!lineFeed) end = text.size();
    std::string_view line = LineText(text.substr(pos, end - pos), lineFeed);
    pos = end + 1;

    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view key = line.substr(0, eq), value = line.substr(eq + 1);
    // Each line applies in turn: the flags only ever move away from their defaults,
    // while the last readable version wins.
    if (key == "AUTO_CONFIG") {
      if (value == "yes") flags.autoConfig = true;
    } else if (key == "AUTO_CONFIG_VERSION") {
      if (std::optional<int> v = LeadingInt(value)) flags.autoConfigVersion = *v;
    } else if (key == "PCI_FLAG") {
      if (value == "no") flags.pci = false;
    } else if (key == "ANACONDA2_FLAG") {
      if (value == "yes") flags.anaconda2 = true;
    }
  }
  if (!flags.autoConfig) {
    flags.autoConfigVersion = 0;
  } else if (flags.autoConfigVersion == 0) {
    flags.autoConfigVersion = 1;
  }
  return flags;
}

IsoFeatureFlags ReadIsoFeatureFlags(FileSystem& fs, std::string_view path) {
  std::string text;
  if (ReadAtMost(fs, path, kFlagFileMax, text) != 0) text.clear();
  return ParseIsoFeatureFlagsText(text);
}

std::string ParseReleaseText(std::string_view bytes) {
  std::string_view text = bytes.substr(0, kReleaseFileMax);
  if (std::size_t nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
  constexpr std::string_view kLongPrefix = "Halvern Strelon ", kShortPrefix = "Halvern ";
  if (text.starts_with(kLongPrefix)) {
    text.remove_prefix(kLongPrefix.size());
  } else if (text.starts_with(kShortPrefix)) {
    text.remove_prefix(kShortPrefix.size());
  } else {
    return {};
  }
  std::size_t lineFeed = text.find('\n');
  text = LineText(text.substr(0, lineFeed), lineFeed != std::string_view::npos);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

std::string ReadReleaseName(FileSystem& fs, std::string_view path) {
  std::string bytes;
  if (ReadAtMost(fs, path, kReleaseFileMax, bytes) != 0) return {};
  return ParseReleaseText(bytes);
}

IsoInspection DetectRelease(FileSystem& scratch, const std::string& path, IsoInspection state) {
  if (path.empty()) return Finish(std::move(state), IsoStatus::NoIso);
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return Finish(std::move(state), IsoStatus::FileMissing);
  state.isoPath = path;
  if (!IsoCanOpen(path)) return Finish(std::move(state), IsoStatus::NotAnIso);

  if (IsoExtractFile(path, kFlagFile, scratch, kScratchFile) == 0) {
    state.flags = ReadIsoFeatureFlags(scratch, kScratchFile);
  } else {
    // Without a flag file the image offers no configuration; the boot menu flags
    // stay as the last image left them.
    state.flags.autoConfig = false;
    state.flags.autoConfigVersion = 0;
  }

  for (const ReleaseFile& release : kReleaseFiles) {
    if (IsoExtractFile(path, release.isoPath, scratch, kScratchFile) == 0) {
      state.releaseName = ReadReleaseName(scratch, kScratchFile).substr(0, kReleaseNameMax);
      state.kind = release.kind;
      return Finish(std::move(state), IsoStatus::Detected);
    }
  }
  state.kind = ReleaseKind::None;
  return Finish(std::move(state), IsoStatus::Unrecognised);
}

int IsoInspection::statusRow() const {
  return IsoStatusRowIndex(static_cast<int>(status));
}

bool IsoInspection::usable() const {
  const int row = statusRow();
  return row >= 0 && IsoStatusTable()[static_cast<std::size_t>(row)].usable;
}

}  // namespace brevane
