#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace brevane {

class FileSystem;

// Error kinds of the archive component beyond those the zip library reports itself
// (its own codes are kept as they come). Each has a text in ArchiveErrorText.
namespace zip_error {
inline constexpr int kNone = 0;
inline constexpr int kCannotOpen = -1000;
inline constexpr int kPreviousError = -1001;
inline constexpr int kReadFailed = -1002;
inline constexpr int kWriteFailed = -1003;
inline constexpr int kUnsafeName = -1004;
inline constexpr int kLink = -1005;
inline constexpr int kTooManyEntries = -1006;
inline constexpr int kTooLarge = -1007;
}  // namespace zip_error

// The detail line for an archive error kind: "Couldn't create/open file" when none
// is recorded, "unknown zip result code" for kinds outside the vocabulary.
std::string ArchiveErrorText(int error);

// What a package may unpack to. Configuration packages hold a few small text
// files; the caps keep a crafted archive (a "zip bomb") from filling the disk.
struct ZipLimits {
  std::uint64_t maxTotalBytes = 64u << 20;
  std::uint64_t maxEntries = 4096;
};

// The entry name as a relative '/'-separated path, or empty when it may not be
// unpacked: absolute names, drive prefixes, ".." components, NUL bytes. A '\'
// counts as a separator, "." and empty components are dropped; a trailing '/'
// (a directory entry) is kept.
std::string SafeEntryPath(std::string_view name);

// A zip archive being created. Each entry is deflated; the archive's directory is
// written by close(). The destructor closes an archive left open.
class ZipWriter {
 public:
  ZipWriter();
  ~ZipWriter();
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  // Creates the archive at a host path, replacing an existing file.
  bool create(const std::string& path);
  // Adds the file at `path` of `fs` under `entryName`, dated `modifiedSeconds`
  // (seconds since the epoch, stored as local time).
  bool addFile(FileSystem& fs, std::string_view path, const std::string& entryName, std::int64_t modifiedSeconds);
  // Writes the directory and closes the file.
  bool close();
  bool isOpen() const;
  // The kind of the most recent failure (zip_error or the library's code).
  int lastError() const { return lastError_; }

 private:
  struct Handle;
  std::unique_ptr<Handle> handle_;
  int lastError_ = zip_error::kNone;
};

// A zip archive being read and unpacked.
class ZipReader {
 public:
  ZipReader();
  ~ZipReader();
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;

  bool open(const std::string& path);
  // The number of entries the archive's directory announces.
  bool entryCount(std::uint64_t& count);
  // Unpacks every entry, in order, below `folder` of `fs`, creating the folders
  // their names need. Refuses links, unsafe names and archives beyond `limits`,
  // counting the bytes actually inflated, not the sizes the archive claims.
  bool extractAll(FileSystem& fs, std::string_view folder, const ZipLimits& limits);
  void close();
  bool isOpen() const;
  int lastError() const { return lastError_; }

 private:
  bool extractCurrent(FileSystem& fs, std::string_view folder, std::uint64_t& budget);

  struct Handle;
  std::unique_ptr<Handle> handle_;
  int lastError_ = zip_error::kNone;
};

}  // namespace brevane
