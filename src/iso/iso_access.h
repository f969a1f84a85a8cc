#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace brevane {

class FileSystem;

// Reading files out of an installation image without mounting it. Every operation
// takes the image's host path and opens the image itself; no handle outlives a call,
// so several threads may read the same image at once.
//
// Paths inside the image use '/' separators; empty components are ignored, so
// "//system//base//VERSION" and "/system/base/VERSION" name the same file. Names are
// matched as the image presents them: Rock Ridge or Joliet names where present, else
// the plain ISO 9660 names lower-cased and without their ";1" version suffix.

inline constexpr std::uint32_t kIsoBlockSize = 2048;

struct IsoFileEntry {
  std::string name;     // the file's name exactly as the image stores it
  std::string isoPath;  // where IsoExtractFile finds the file
  std::uint32_t size = 0;
  friend bool operator==(const IsoFileEntry&, const IsoFileEntry&) = default;
};

// Called by IsoExtractAll once before each file: the number of files, their total
// size, the index of the file about to be extracted, the bytes extracted before it,
// its name, and a reserved 0.
using ExtractProgressFn = std::function<void(std::uint32_t fileCount, std::uint64_t totalBytes, std::uint32_t index,
                                             std::uint64_t bytesDone, std::string_view name, int reserved)>;

// Whether the file opens as an ISO 9660 image (with all its extensions).
bool IsoCanOpen(const std::string& isoPath);

// Copies one file of the image to destPath on fs, creating or truncating it. 0, or
// an errno value when the image does not open, the file is not in it (ENOENT) or is
// a folder (EISDIR) (nothing is written then), the destination cannot be created or
// written, or the image ends before the file does (EIO; the partial destination is
// removed).
int IsoExtractFile(const std::string& isoPath, std::string_view isoFile, FileSystem& fs, std::string_view destPath);

// The size of one file of the image; an errno value when the image does not open,
// the file is missing (ENOENT) or is a folder (EISDIR).
int IsoFileSize(const std::string& isoPath, std::string_view isoFile, std::uint64_t& size);

// Appends every file below dir (recursively: a directory's files before its
// subdirectories') to entries. An errno value only when the image does not open; a
// directory that cannot be read is reported to the diagnostics and skipped.
int IsoListFiles(const std::string& isoPath, std::string_view dir, std::vector<IsoFileEntry>& entries);

// Extracts every file of the image into destRoot on fs ("" for the volume's root),
// creating folders as needed. Returns 0, or an errno value when the image does not
// open, part of its tree cannot be read, or a folder or file cannot be written; it
// stops at the first failure.
int IsoExtractAll(const std::string& isoPath, FileSystem& fs, std::string_view destRoot,
                  const ExtractProgressFn& progress);

}  // namespace brevane
