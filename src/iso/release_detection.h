#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace brevane {

class FileSystem;

// What the main window shows about the chosen ISO, and whether a write may start.
// PathTooLong is the window's verdict on a path it will not take; detection never
// gives it.
enum class IsoStatus : int {
  NoIso = 0,
  Detected = 1,
  NotAnIso = 2,
  FileMissing = 3,
  Unrecognised = 5,
  PathTooLong = 6
};

enum class ReleaseKind : int { None = 0, Strelon = 1, System = 2, Diag = 3 };

enum class StatusIcon { None, Information, Warning, Error };

struct IsoStatusRow {
  IsoStatus code;
  StatusIcon icon;
  const char* iconName;  // the embedded 16x16 icon's symbol, or "" for none
  bool usable;
  const char* title;    // bold title, or "" for none
  const char* message;  // its one "%s" is the release text
};

// One row per status code, in code order; IsoInspection::statusRow indexes it.
std::span<const IsoStatusRow> IsoStatusTable();
// The row index of a status code, or -1 for a code that has no row.
int IsoStatusRowIndex(int status);
// The row's message with the release text filled in.
std::string IsoStatusMessage(const IsoStatusRow& row, std::string_view release);

// The settings of the image's feature-flag file, after normalisation.
struct IsoFeatureFlags {
  bool autoConfig = false;
  int autoConfigVersion = 0;
  bool pci = true;
  bool anaconda2 = false;
  friend bool operator==(const IsoFeatureFlags&, const IsoFeatureFlags&) = default;
};

// The release text's cut as the main window and the stick's label show it.
inline constexpr std::size_t kReleaseNameMax = 99;
// How much of a release file is read.
inline constexpr std::size_t kReleaseFileMax = 250;

// Parses the flag file's text: KEY=value lines, unknown keys and lines without "="
// ignored, values compared exactly.
IsoFeatureFlags ParseIsoFeatureFlagsText(std::string_view text);
// Reads the copied flag file at path on fs; a file that cannot be read gives the
// defaults.
IsoFeatureFlags ReadIsoFeatureFlags(FileSystem& fs, std::string_view path);

// The release text of a VERSION file's bytes: the first line after the maker's
// prefix, without trailing blanks; empty without the prefix.
std::string ParseReleaseText(std::string_view bytes);
// The release text of the copied VERSION file at path on fs; empty when unreadable.
std::string ReadReleaseName(FileSystem& fs, std::string_view path);

// What detection found out about the chosen ISO.
struct IsoInspection {
  IsoStatus status = IsoStatus::NoIso;
  ReleaseKind kind = ReleaseKind::None;
  std::string releaseName;  // at most kReleaseNameMax characters
  IsoFeatureFlags flags;
  std::string isoPath;  // the last path that named an existing file
  // The row of the status table that shows the status, and whether it lets a
  // write start.
  int statusRow() const;
  bool usable() const;
  bool diagnostics() const { return kind == ReleaseKind::Diag; }
};

// Decides what the ISO at path is. Detection only ever updates what it finds, so
// it starts from the previous inspection: a missing file keeps the last image's
// release, and an image without a flag file keeps the last boot menu flags. The
// image's small files are copied out to the scratch volume (the program's private
// temporary folder) to be read.
IsoInspection DetectRelease(FileSystem& scratch, const std::string& path, IsoInspection previous = {});

}  // namespace brevane
