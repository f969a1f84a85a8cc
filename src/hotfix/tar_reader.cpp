/*
 * Parses tar header blocks, checks their checksum, and walks an archive held in any TarSource by
 * offset. first and next each read one header and pass over the member's data by moving
 * nextOffset_ past its size, rounded up to whole blocks. extractAll instead reads the members in
 * order, writing regular files and making directories under a folder of a FileSystem volume. It
 * first runs each member name through ConfineTarName, so no '..' climbs above that folder.
 * MemoryTarSource and TarFile return zero bytes at or past their end, which the walkers take as
 * the end of the archive.
 */
#include "hotfix/tar_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/file_system.h"

namespace brevane {

namespace {

constexpr std::size_t kNameOffset = 0, kNameSize = 100;
constexpr std::size_t kSizeOffset = 124, kSizeSize = 12;
constexpr std::size_t kChecksumOffset = 148, kChecksumSize = 8;
constexpr std::size_t kTypeOffset = 156;
// Bytes 500-511 are padding in every format this program meets; the signed sum of
// old writers left them out.
constexpr std::size_t kSignedSumEnd = 500;
// Offsets saturate at kMax, so a huge size read from a damaged header yields an offset past any
// real source, and the next read simply finds nothing.
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// Extraction copies member data in whole blocks through a bounded buffer.
constexpr std::size_t kExtractBuffer = 64 * 1024;

std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b) {
  return a > kMax - b ? kMax : a + b;
}

// Member data is stored in whole blocks.
std::uint64_t PaddedSize(std::uint64_t size) {
  // A size of 1 plus kTarBlockSize - 1, cut back to a multiple, gives one whole block; a size of 0
  // stays 0.
  std::uint64_t padded = SaturatingAdd(size, kTarBlockSize - 1);
  return padded - padded % kTarBlockSize;
}

bool IsZeroBlock(TarBlock block) {
  return std::all_of(block.begin(), block.end(), [](std::uint8_t b) { return b == 0; });
}

std::string NameField(TarBlock block) {
  const char* begin = reinterpret_cast<const char*>(block.data()) + kNameOffset;
  // strnlen stops at the field's end, so a name filling all 100 bytes with no terminator stays
  // within its field.
  return std::string(begin, strnlen(begin, kNameSize));
}

// Reads exactly buffer.size() bytes unless the source ends first.
int ReadFully(TarSource& source, std::uint64_t offset, std::span<std::uint8_t> buffer, std::size_t& got) {
  got = 0;
  while (got < buffer.size()) {
    std::size_t n = 0;
    if (int error = source.readAt(offset + got, buffer.subspan(got), n)) return error;
    // Zero bytes means the source ended; got then tells the caller how short the read fell.
    if (n == 0) break;
    got += n;
  }
  return 0;
}

}  // namespace

int MemoryTarSource::readAt(std::uint64_t offset, std::span<std::uint8_t> buffer, std::size_t& got) {
  got = 0;
  if (offset >= bytes_.size()) return 0;
  got = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), bytes_.size() - offset));
  std::memcpy(buffer.data(), bytes_.data() + offset, got);
  return 0;
}

int TarFile::Open(const std::string& path, std::unique_ptr<TarFile>& file) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return errno;
  struct stat st {};
  if (fstat(fd.get(), &st) != 0) return errno;
  // A directory opens read-only without complaint, so it is refused here rather than at the first
  // read.
  if (S_ISDIR(st.st_mode)) return EISDIR;
  file.reset(new TarFile(std::move(fd), static_cast<std::uint64_t>(st.st_size)));
  return 0;
}

int TarFile::readAt(std::uint64_t offset, std::span<std::uint8_t> buffer, std::size_t& got) {
  got = 0;
  // Offsets past the end may be beyond what pread accepts; there is nothing there anyway.
  if (offset >= size_) return 0;
  for (;;) {
    // One pread may return fewer bytes than asked; ReadFully loops for the rest.
    ssize_t n = ::pread(fd_.get(), buffer.data(), buffer.size(), static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    got = static_cast<std::size_t>(n);
    return 0;
  }
}

std::uint64_t ParseTarNumber(std::span<const std::uint8_t> field) {
  // Base-256 form: the top bit marks a big-endian binary number in the remaining bits, and the
  // next bit a negative one, taken as 0.
  if (!field.empty() && (field[0] & 0x80) != 0) {
    if ((field[0] & 0x40) != 0) return 0;  // negative
    std::uint64_t value = field[0] & 0x3F;
    for (std::size_t i = 1; i < field.size(); ++i) {
      // Checked before each shift, so eight more bits cannot overflow; a value too large is capped
      // at kMax.
      if (value > (kMax >> 8)) return kMax;
      value = (value << 8) | field[i];
    }
    return value;
  }
  // Leading spaces and zeros are skipped, and the digits then run until a NUL or space.
  std::size_t i = 0;
  while (i < field.size() && (field[i] == ' ' || field[i] == '0')) ++i;
  std::uint64_t value = 0;
  for (; i < field.size() && field[i] != '\0' && field[i] != ' '; ++i) {
    // A byte that is not an octal digit counts as 0 rather than ending the number: "1x7" parses as
    // octal 107, which is 71.
    unsigned digit = (field[i] >= '0' && field[i] <= '7') ? field[i] - '0' : 0;
    if (value > (kMax >> 3)) return kMax;
    value = (value << 3) | digit;
  }
  return value;
}

bool TarHeaderIsValid(TarBlock block) {
  const std::uint64_t stored = ParseTarNumber(block.subspan(kChecksumOffset, kChecksumSize));
  // The checksum field itself counts as eight spaces in both sums.
  std::int64_t signedSum = 8 * ' ';
  std::uint64_t unsignedSum = 8 * ' ';
  for (std::size_t i = 0; i < kTarBlockSize; ++i) {
    if (i >= kChecksumOffset && i < kChecksumOffset + kChecksumSize) continue;
    // The signed sum treats each byte as signed and stops at kSignedSumEnd, while the unsigned sum
    // covers the whole block; either may match.
    if (i < kSignedSumEnd) signedSum += static_cast<std::int8_t>(block[i]);
    unsignedSum += block[i];
  }
  if (stored == unsignedSum) return true;
  if (signedSum >= 0 && stored == static_cast<std::uint64_t>(signedSum)) return true;
  // Otherwise a stored checksum that reads as 0 passes only when the name field is not empty.
  return stored == 0 && block[kNameOffset] != 0;
}

TarHeader ParseTarHeader(TarBlock block) {
  TarHeader header;
  // A block that fails the check is not an error: the caller gets a default-constructed TarHeader
  // instead.
  if (!TarHeaderIsValid(block)) return header;
  header.name = NameField(block);
  header.size = ParseTarNumber(block.subspan(kSizeOffset, kSizeSize));
  header.type = static_cast<char>(block[kTypeOffset]);
  return header;
}

std::optional<std::string> ConfineTarName(std::string_view name) {
  std::vector<std::string_view> parts;
  std::size_t pos = 0;
  // The loop runs once more at pos == size, so the last part is handled. Examples: "a/./../b"
  // gives "b", "/etc//x" gives "etc/x", and "../x" gives nullopt.
  while (pos <= name.size()) {
    std::size_t slash = name.find('/', pos);
    if (slash == std::string_view::npos) slash = name.size();
    std::string_view part = name.substr(pos, slash - pos);
    pos = slash + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A '..' with nothing left to cancel would climb above the folder, so the whole name is
      // refused.
      if (parts.empty()) return std::nullopt;
      parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string result;
  for (std::string_view part : parts) {
    if (!result.empty()) result += '/';
    result += part;
  }
  // A name made only of slashes and dots gives an empty string, which extractAll passes over.
  return result;
}

int TarReader::first(std::optional<TarHeader>& entry) {
  return readEntryAt(0, entry);
}

int TarReader::next(std::optional<TarHeader>& entry) {
  return readEntryAt(nextOffset_, entry);
}

int TarReader::readEntryAt(std::uint64_t offset, std::optional<TarHeader>& entry) {
  entry.reset();
  // Set before the read, so after the end or a failure, next() tries the same offset again rather
  // than moving on.
  nextOffset_ = offset;
  std::array<std::uint8_t, kTarBlockSize> block{};
  std::size_t got = 0;
  if (int error = ReadFully(source_, offset, block, got)) return error;
  // A short block or an all-zero block ends the walk with no entry and no error.
  if (got < kTarBlockSize || IsZeroBlock(block)) return 0;
  entry = ParseTarHeader(block);
  // The next header follows this header's block and the member's data, rounded up to whole blocks.
  nextOffset_ = SaturatingAdd(SaturatingAdd(offset, kTarBlockSize), PaddedSize(entry->size));
  return 0;
}

TarExtractResult TarReader::extractAll(FileSystem& volume, std::string_view folder, int& error) {
  // Reset on each run, so it reports only this run's directory failure.
  directoryResult_ = 0;
  error = volume.makePath(folder);
  if (error != 0) {
    directoryResult_ = error;
    return TarExtractResult::DirectoryFailed;
  }
  std::vector<std::uint8_t> buffer(kExtractBuffer);
  std::array<std::uint8_t, kTarBlockSize> block{};
  std::uint64_t offset = 0;
  for (;;) {
    std::size_t got = 0;
    if ((error = ReadFully(source_, offset, block, got)) != 0) return TarExtractResult::StreamFailed;
    // A last piece shorter than a block holds no header.
    if (got < kTarBlockSize) break;
    offset = SaturatingAdd(offset, kTarBlockSize);
    // Zero blocks are passed over, not taken as the end, so members after an early end marker are
    // still extracted.
    if (IsZeroBlock(block)) continue;
    const TarHeader header = ParseTarHeader(block);
    const std::optional<std::string> place = ConfineTarName(header.name);

    // Only regular members with data are written; an empty regular member creates no file.
    if ((header.type == '\0' || header.type == '0') && header.size > 0) {
      std::unique_ptr<WritableFile> file;
      // A member that cannot be placed or created still has its data skipped, so the offset stays
      // on a header.
      if (!place || place->empty() || volume.createFile(JoinPath(folder, *place), file) != 0) {
        offset = SaturatingAdd(offset, PaddedSize(header.size));
        continue;
      }
      std::uint64_t remaining = header.size;
      while (remaining > 0) {
        // Reads whole blocks, at most the buffer's size, so the offset stays on a block boundary:
        // with 10 bytes remaining it reads one padded block and writes 10 bytes.
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), PaddedSize(remaining)));
        if ((error = ReadFully(source_, offset, std::span(buffer.data(), want), got)) != 0) {
          return TarExtractResult::StreamFailed;
        }
        const std::size_t useful = static_cast<std::size_t>(std::min<std::uint64_t>(got, remaining));
        // The data itself must be there; a missing tail of padding is forgiven.
        if (useful < std::min<std::uint64_t>(want, remaining)) return TarExtractResult::StreamFailed;
        if ((error = file->write(std::span(buffer.data(), useful))) != 0) return TarExtractResult::StreamFailed;
        remaining -= useful;
        offset += want;
      }
      if ((error = file->close()) != 0) return TarExtractResult::StreamFailed;
    } else if (header.type == '5' && place && !place->empty()) {
      int result = volume.makePath(JoinPath(folder, *place));
      // EEXIST is accepted, so a directory already made by an earlier member or path is not a
      // failure.
      if (result != 0 && result != EEXIST) {
        directoryResult_ = error = result;
        return TarExtractResult::DirectoryFailed;
      }
    }
  }
  error = 0;
  return TarExtractResult::Extracted;
}

}  // namespace brevane
