#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/unique_fd.h"

namespace brevane {

class FileSystem;

inline constexpr std::size_t kTarBlockSize = 512;
using TarBlock = std::span<const std::uint8_t, kTarBlockSize>;

// Where the bytes of a tar archive come from: a file, a decompressed stream, or
// memory for tests and fuzzers. TarReader only ever reads further on than its last
// read, so a source may be a stream that cannot go back.
class TarSource {
 public:
  virtual ~TarSource() = default;
  // Reads up to buffer.size() bytes at offset; fewer only at the end of the source.
  // Returns 0 or an errno value.
  virtual int readAt(std::uint64_t offset, std::span<std::uint8_t> buffer, std::size_t& got) = 0;
};

class MemoryTarSource final : public TarSource {
 public:
  explicit MemoryTarSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  int readAt(std::uint64_t offset, std::span<std::uint8_t> buffer, std::size_t& got) override;

 private:
  std::span<const std::uint8_t> bytes_;
};

class TarFile final : public TarSource {
 public:
  // Opens a tar file of the host for reading; 0 or an errno value.
  static int Open(const std::string& path, std::unique_ptr<TarFile>& file);
  int readAt(std::uint64_t offset, std::span<std::uint8_t> buffer, std::size_t& got) override;

 private:
  TarFile(UniqueFd fd, std::uint64_t size) : fd_(std::move(fd)), size_(size) {}
  UniqueFd fd_;
  std::uint64_t size_;
};

// The header fields the program uses. The name is the 100-byte name field alone;
// the ustar prefix is never joined to it.
struct TarHeader {
  std::string name;
  std::uint64_t size = 0;
  char type = '\0';
  friend bool operator==(const TarHeader&, const TarHeader&) = default;
};

// A numeric header field: octal text after leading spaces and zeros, ending at a
// NUL or a space, any other character counting as the digit 0. A field whose first
// byte has the high bit set holds a big-endian binary number instead (how GNU tar
// stores sizes of 8 GiB and more); negative ones read as 0.
std::uint64_t ParseTarNumber(std::span<const std::uint8_t> field);

// A header is valid when its stored checksum is the sum of its bytes, with the
// checksum field counted as spaces, taken as signed or as unsigned bytes (old
// writers used the one, POSIX the other), or when the stored checksum is 0 and the
// name is not empty.
bool TarHeaderIsValid(TarBlock block);

// An invalid header reads as an empty name of size 0, so a walk moves on by one block.
TarHeader ParseTarHeader(TarBlock block);

// The place inside the extraction folder for a member name: "." and empty parts
// dropped, a leading "/" taken as the folder itself, ".." resolved. Nothing when the
// name would climb out of the folder.
std::optional<std::string> ConfineTarName(std::string_view name);

enum class TarExtractResult {
  Extracted,
  DirectoryFailed,  // a folder could not be made; directoryResult() tells why
  StreamFailed,     // the archive ended inside a member's data, or reading or writing failed
};

class TarReader {
 public:
  explicit TarReader(TarSource& source) : source_(source) {}

  // Reads the first or the next entry into `entry`, or leaves it empty at the end
  // (a short read or a block of zeros). Returns 0 or the errno value of a failed read.
  // The walk goes forward only: first() once, then next().
  int first(std::optional<TarHeader>& entry);
  int next(std::optional<TarHeader>& entry);

  // Extracts every regular file and folder into `folder` of `volume`, creating it
  // first. Blocks of zeros are passed over; members that cannot be created, and
  // members whose names would leave the folder, are passed over with their data.
  // `error` gets the errno value behind a failure (0 for a truncated archive).
  TarExtractResult extractAll(FileSystem& volume, std::string_view folder, int& error);

  // The result of the last failed folder creation since extractAll began, else 0.
  int directoryResult() const { return directoryResult_; }

 private:
  int readEntryAt(std::uint64_t offset, std::optional<TarHeader>& entry);

  TarSource& source_;
  std::uint64_t nextOffset_ = 0;
  int directoryResult_ = 0;
};

}  // namespace brevane
