/*
 * Writes deflated zip archives from files of a FileSystem and unpacks archives into a folder of
 * one, under caps on entry count and inflated bytes. ZipWriter and ZipReader each own a Handle
 * whose destructor closes the library file, so destroying or reopening either one releases it.
 * lastError_ records the kind of each failure: the library's own code as it comes, except that
 * Z_ERRNO becomes a read or write failure. A writer is used as create(), then addFile() once per
 * entry, then close(). A reader is used as open(), then extractAll(), which walks the entries in
 * order and hands each to extractCurrent() with one shared byte budget.
 */
#include "autoconf/zip_archive.h"

#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <cstdio>
#include <ctime>
#include <vector>

#include "platform/file_system.h"

namespace brevane {

namespace {

// 64 KiB is the chunk size for copying in both directions; each entry gets its own buffer of this
// size.
constexpr std::size_t kBuffer = 64u << 10;

// Unix hosts keep the file's mode in the upper half of the external attributes.
constexpr unsigned long kModeTypeMask = 0170000;
// The type bits of a symbolic link in a Unix mode; kModeTypeMask keeps only the type bits before
// the comparison.
constexpr unsigned long kModeLink = 0120000;

// Converts seconds since the epoch to the local broken-down time the zip library stores: tm_mon
// stays 0-based, and tm_year becomes the full year, so 2 becomes 1902 before the clamp and 124
// becomes 2024.
tm_zip ZipTime(std::int64_t seconds) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  localtime_r(&t, &local);
  tm_zip z{};
  // DOS dates start in 1980; an earlier clock would wrap into nonsense.
  if (local.tm_year < 80) {
    // Clearing the whole struct, and not only the year, makes the clamped value midnight of the
    // first day the format can hold, with no stray month or time of day.
    local = {};
    local.tm_year = 80;
    local.tm_mday = 1;
  }
  z.tm_sec = static_cast<uInt>(local.tm_sec);
  z.tm_min = static_cast<uInt>(local.tm_min);
  z.tm_hour = static_cast<uInt>(local.tm_hour);
  z.tm_mday = static_cast<uInt>(local.tm_mday);
  z.tm_mon = static_cast<uInt>(local.tm_mon);
  z.tm_year = static_cast<uInt>(local.tm_year + 1900);
  return z;
}

// The library cannot open an archive without entries (only its end record), which
// is still a valid zip file. True when `path` is one: its end record, found where
// the format puts it, announces no entries and ends the file with its comment.
bool IsEmptyArchive(std::FILE* file) {
  // The fixed part of the end record is 22 bytes, and its comment length is a 16-bit field, so the
  // record starts at most 22 + 65535 bytes before the end of the file.
  constexpr long kEndRecord = 22;
  constexpr long kMaxComment = 0xFFFF;
  if (std::fseek(file, 0, SEEK_END) != 0) return false;
  const long size = std::ftell(file);
  if (size < kEndRecord) return false;
  // Reads only the window where the record can lie: a 100-byte file is read from offset 0, and a
  // 70000-byte file from 70000 - 65557 = 4443.
  const long start = size > kEndRecord + kMaxComment ? size - kEndRecord - kMaxComment : 0;
  std::vector<unsigned char> tail(static_cast<std::size_t>(size - start));
  if (std::fseek(file, start, SEEK_SET) != 0 || std::fread(tail.data(), 1, tail.size(), file) != tail.size()) {
    return false;
  }
  // Scans backward so that the record nearest the end is found first; starting at tail.size() - 21
  // and decrementing in the condition makes the first position tried tail.size() - 22. A tail of
  // exactly 22 bytes tries only position 0.
  for (std::size_t at = tail.size() - kEndRecord + 1; at-- > 0;) {
    const unsigned char* r = tail.data() + at;
    if (r[0] != 'P' || r[1] != 'K' || r[2] != 5 || r[3] != 6) continue;
    // The total entry count sits at offset 10 and the comment length at offset 20, both
    // little-endian.
    const unsigned entries = r[10] | (r[11] << 8);
    const std::size_t comment = r[20] | (r[21] << 8);
    // The first signature found from the end decides. A record followed by bytes beyond its stated
    // comment gives false, and so does a match whose comment length does not reach the end.
    return entries == 0 && at + kEndRecord + comment == tail.size();
  }
  return false;
}

}  // namespace

// The zip_error kinds lie at -1000 and below, apart from the library's small codes, so one switch
// covers both. kNone shares the open-failure text.
std::string ArchiveErrorText(int error) {
  switch (error) {
    case zip_error::kNone:
    case zip_error::kCannotOpen: return "Couldn't create/open file";
    case Z_MEM_ERROR: return "Failed to allocate memory";
    case zip_error::kWriteFailed: return "Error writing to file";
    case zip_error::kReadFailed: return "Error reading file";
    case UNZ_END_OF_LIST_OF_FILE: return "File not found in the zipfile";
    case UNZ_BADZIPFILE:
    case UNZ_CRCERROR:
    case Z_DATA_ERROR: return "Zipfile is corrupt or not a zipfile";
    case UNZ_PARAMERROR: return "Caller: faulty arguments";
    case zip_error::kPreviousError: return "Caller: there was a previous error";
    case UNZ_INTERNALERROR:
    case Z_STREAM_ERROR: return "Zip-bug: an internal error during flation";
    case zip_error::kUnsafeName: return "Zipfile entry name points outside the package folder";
    case zip_error::kLink: return "Zipfile holds a link, which a configuration package never does";
    case zip_error::kTooManyEntries: return "Zipfile holds more entries than a configuration package can";
    case zip_error::kTooLarge: return "Zipfile unpacks to more data than a configuration package can";
    default: return "unknown zip result code";
  }
}

// Examples: "a/./b//c" gives "a/b/c", "dir\sub\" gives "dir/sub/", and "a/../b" and "C:x" give
// empty. "./" also gives empty, because no component remains.
std::string SafeEntryPath(std::string_view name) {
  if (name.empty() || name.find('\0') != std::string_view::npos) return {};
  if (name.front() == '/' || name.front() == '\\') return {};
  if (name.size() >= 2 && name[1] == ':') return {};  // a drive prefix
  const bool directory = name.back() == '/' || name.back() == '\\';
  std::string out;
  std::size_t pos = 0;
  // The condition runs one pass past the last separator, so the final component is handled; after
  // a trailing separator that pass sees an empty part and skips it.
  while (pos <= name.size()) {
    std::size_t end = name.find_first_of("/\\", pos);
    if (end == std::string_view::npos) end = name.size();
    std::string_view part = name.substr(pos, end - pos);
    pos = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") return {};
    if (!out.empty()) out += '/';
    out += part;
  }
  if (out.empty()) return {};
  if (directory) out += '/';
  return out;
}

// ---------------------------------------------------------------------------

struct ZipWriter::Handle {
  // Owns the open library file. failed marks a stream that a broken entry has left unusable;
  // addFile refuses once it is set, and close reports it.
  explicit Handle(zipFile f) : file(f) {}
  ~Handle() {
    if (file) zipClose(file, nullptr);
  }
  zipFile file;
  bool failed = false;
};

ZipWriter::ZipWriter() = default;
ZipWriter::~ZipWriter() = default;

bool ZipWriter::isOpen() const {
  return handle_ != nullptr;
}

bool ZipWriter::create(const std::string& path) {
  // Closes any archive already held, which writes its directory, before the path is opened again.
  handle_.reset();
  zipFile file = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (!file) {
    lastError_ = zip_error::kCannotOpen;
    return false;
  }
  handle_ = std::make_unique<Handle>(file);
  lastError_ = zip_error::kNone;
  return true;
}

bool ZipWriter::addFile(FileSystem& fs, std::string_view path, const std::string& entryName,
                        std::int64_t modifiedSeconds) {
  if (!handle_) {
    // Calling without an open archive is reported with the library's parameter error.
    lastError_ = UNZ_PARAMERROR;
    return false;
  }
  // A failed entry leaves the archive's stream in an unknown state.
  if (handle_->failed) {
    lastError_ = zip_error::kPreviousError;
    return false;
  }
  std::unique_ptr<ReadableFile> source;
  if (fs.openFile(path, source) != 0) {
    lastError_ = zip_error::kReadFailed;
    return false;
  }
  zip_fileinfo info{};
  info.tmz_date = ZipTime(modifiedSeconds);
  // Entries whose size reaches 0xFFFFFFFF get zip64 headers, because 32-bit size fields cannot
  // hold that size.
  const int zip64 = source->size() >= 0xFFFFFFFFu ? 1 : 0;
  int result = zipOpenNewFileInZip64(handle_->file, entryName.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                     Z_DEFLATED, Z_DEFAULT_COMPRESSION, zip64);
  // Marks the handle so that later additions refuse. Z_ERRNO, the library's file I/O error, is
  // reported as a write failure.
  auto fail = [&](int error) {
    handle_->failed = true;
    lastError_ = error == Z_ERRNO ? zip_error::kWriteFailed : error;
    return false;
  };
  if (result != ZIP_OK) return fail(result);
  std::vector<std::uint8_t> buffer(kBuffer);
  for (;;) {
    std::size_t got = 0;
    if (source->read(buffer, got) != 0) {
      // The entry is closed so the library's state is released, but the archive is still marked
      // failed because the entry is truncated.
      zipCloseFileInZip(handle_->file);
      handle_->failed = true;
      lastError_ = zip_error::kReadFailed;
      return false;
    }
    // A read of zero bytes ends the source.
    if (got == 0) break;
    result = zipWriteInFileInZip(handle_->file, buffer.data(), static_cast<unsigned>(got));
    if (result != ZIP_OK) return fail(result);
  }
  result = zipCloseFileInZip(handle_->file);
  if (result != ZIP_OK) return fail(result);
  return true;
}

bool ZipWriter::close() {
  if (!handle_) {
    lastError_ = UNZ_PARAMERROR;
    return false;
  }
  // The file is detached before the Handle is reset, so the destructor does not close it a second
  // time; zipClose below then writes the directory.
  zipFile file = handle_->file;
  handle_->file = nullptr;
  const bool failed = handle_->failed;
  handle_.reset();
  int result = zipClose(file, nullptr);
  if (result != ZIP_OK) {
    lastError_ = result == Z_ERRNO ? zip_error::kWriteFailed : result;
    return false;
  }
  // The file is closed either way, but an earlier failed entry makes the result false and leaves
  // that failure's lastError_ in place.
  return !failed;
}

// ---------------------------------------------------------------------------

struct ZipReader::Handle {
  // A null file stands for an archive without entries, which open() accepts after the library
  // itself refuses it.
  explicit Handle(unzFile f) : file(f) {}
  ~Handle() {
    if (file) unzClose(file);
  }
  unzFile file;
};

ZipReader::ZipReader() = default;
ZipReader::~ZipReader() = default;

bool ZipReader::isOpen() const {
  return handle_ != nullptr;
}

void ZipReader::close() {
  handle_.reset();
}

bool ZipReader::open(const std::string& path) {
  handle_.reset();
  unzFile file = unzOpen64(path.c_str());
  if (!file) {
    // The library does not say why; a file that opens is no zip archive, unless it
    // is one without entries.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> probe(std::fopen(path.c_str(), "rb"), std::fclose);
    if (probe && IsEmptyArchive(probe.get())) {
      // With a null file, entryCount reports 0, so extractAll loops zero times and never touches
      // the file.
      handle_ = std::make_unique<Handle>(nullptr);
      lastError_ = zip_error::kNone;
      return true;
    }
    // A file that opens but that the library rejects counts as corrupt; one that cannot be opened
    // at all counts as unopenable.
    lastError_ = probe ? UNZ_BADZIPFILE : zip_error::kCannotOpen;
    return false;
  }
  handle_ = std::make_unique<Handle>(file);
  lastError_ = zip_error::kNone;
  return true;
}

bool ZipReader::entryCount(std::uint64_t& count) {
  if (!handle_) {
    lastError_ = UNZ_PARAMERROR;
    return false;
  }
  if (!handle_->file) {
    count = 0;  // an archive without entries
    return true;
  }
  unz_global_info64 info{};
  int result = unzGetGlobalInfo64(handle_->file, &info);
  if (result != UNZ_OK) {
    lastError_ = result == Z_ERRNO ? zip_error::kReadFailed : result;
    return false;
  }
  count = info.number_entry;
  return true;
}

bool ZipReader::extractAll(FileSystem& fs, std::string_view folder, const ZipLimits& limits) {
  std::uint64_t count = 0;
  if (!entryCount(count)) return false;
  // Refuses before anything is written.
  if (count > limits.maxEntries) {
    lastError_ = zip_error::kTooManyEntries;
    return false;
  }
  // One budget covers all entries, and extractCurrent lowers it by the bytes it inflates: with 64
  // MiB, a first entry of 60 MiB leaves 4 MiB for the rest.
  std::uint64_t budget = limits.maxTotalBytes;
  for (std::uint64_t i = 0; i < count; ++i) {
    int result = i == 0 ? unzGoToFirstFile(handle_->file) : unzGoToNextFile(handle_->file);
    if (result != UNZ_OK) {
      lastError_ = result == Z_ERRNO ? zip_error::kReadFailed : result;
      return false;
    }
    if (!extractCurrent(fs, folder, budget)) return false;
  }
  return true;
}

bool ZipReader::extractCurrent(FileSystem& fs, std::string_view folder, std::uint64_t& budget) {
  unzFile file = handle_->file;
  auto fail = [&](int error) {
    lastError_ = error == Z_ERRNO ? zip_error::kReadFailed : error;
    return false;
  };
  unz_file_info64 info{};
  int result = unzGetCurrentFileInfo64(file, &info, nullptr, 0, nullptr, 0, nullptr, 0);
  if (result != UNZ_OK) return fail(result);
  // The first call learns the name's length, and the second fills a string of exactly that size.
  std::string name(info.size_filename, '\0');
  result = unzGetCurrentFileInfo64(file, &info, name.data(), static_cast<uLong>(name.size()), nullptr, 0, nullptr, 0);
  if (result != UNZ_OK) return fail(result);

  // Unix hosts keep the mode in the upper 16 bits; a link is refused before any path is created.
  if (((info.external_fa >> 16) & kModeTypeMask) == kModeLink) return fail(zip_error::kLink);
  const std::string relative = SafeEntryPath(name);
  if (relative.empty()) return fail(zip_error::kUnsafeName);
  const std::string target = JoinPath(folder, relative);

  // A directory entry only creates its folder, passing the path without its trailing '/'.
  if (relative.back() == '/') {
    if (fs.makePath(std::string_view(target).substr(0, target.size() - 1)) != 0) {
      return fail(zip_error::kWriteFailed);
    }
    return true;
  }
  // Sizes in the archive are claims; they only allow refusing early.
  if (info.uncompressed_size > budget) return fail(zip_error::kTooLarge);
  // makePath is skipped when the target has no parent part.
  if (!ParentPath(target).empty() && fs.makePath(ParentPath(target)) != 0) return fail(zip_error::kWriteFailed);

  std::unique_ptr<WritableFile> out;
  if (fs.createFile(target, out) != 0) return fail(zip_error::kWriteFailed);
  result = unzOpenCurrentFile(file);
  if (result != UNZ_OK) return fail(result);
  std::vector<std::uint8_t> buffer(kBuffer);
  for (;;) {
    int got = unzReadCurrentFile(file, buffer.data(), static_cast<unsigned>(buffer.size()));
    if (got < 0) {
      unzCloseCurrentFile(file);
      return fail(got);
    }
    if (got == 0) break;
    const auto n = static_cast<std::size_t>(got);
    // Counts the bytes actually inflated, so a size the archive understates is still caught; a
    // chunk beyond the remaining budget fails the whole extraction.
    if (n > budget) {
      unzCloseCurrentFile(file);
      return fail(zip_error::kTooLarge);
    }
    budget -= n;
    if (out->write(std::span<const std::uint8_t>(buffer.data(), n)) != 0) {
      unzCloseCurrentFile(file);
      return fail(zip_error::kWriteFailed);
    }
  }
  // Reports a checksum mismatch once the whole entry has been read.
  result = unzCloseCurrentFile(file);
  if (result != UNZ_OK) return fail(result);
  // The output is closed only after the checksum passes, and a failed close is reported as a write
  // failure.
  if (out->close() != 0) return fail(zip_error::kWriteFailed);
  return true;
}

}  // namespace brevane
