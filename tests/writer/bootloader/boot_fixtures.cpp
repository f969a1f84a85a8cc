/*
 * Test doubles and builders for the boot loader installer tests. MemoryDevice serves as a raw
 * device over a byte vector, with injectable errors and short transfers; ImageRange is a raw
 * device over a byte range of an image file, reopened on each call. LaidOutFiles keeps files in a
 * map. When ldlinux.sys is closed, it also copies that file's bytes into the MemoryDevice at the
 * sectors listed in layout, which extents then reports, so a test can compare the sectors the
 * installer patches with the file. MakeSyntheticLoader builds a loader image with a findable patch
 * area, ReadPatchedLoader reads the patched fields back, and the two Fat helpers shell out to
 * sfdisk and mkfs.fat.
 */
#include "boot_fixtures.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/unique_fd.h"
#include "support/temp_dir.h"
#include "writer/bootloader/little_endian.h"
#include "writer/bootloader/patch_loader.h"

namespace brevane::test {

int MemoryDevice::read(std::uint64_t offset, std::span<std::uint8_t> buffer, std::size_t& transferred) {
  transferred = 0;
  // An injected readError wins over every other check, and transferred stays 0.
  if (readError) return readError;
  // An offset equal to the size is allowed and reads 0 bytes; only offsets past the end fail.
  if (offset > bytes.size()) return EINVAL;
  std::size_t n = std::min<std::size_t>(buffer.size(), bytes.size() - offset);
  // Clamped so a shortfall larger than the read gives 0 bytes instead of wrapping; e.g. a 512-byte
  // boot sector read with shortReadBy 1 moves 511 bytes.
  n -= std::min(n, shortReadBy);
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), n, buffer.begin());
  transferred = n;
  return 0;
}

int MemoryDevice::write(std::uint64_t offset, std::span<const std::uint8_t> data, std::size_t& transferred) {
  transferred = 0;
  // Counted before any failure check, so failed attempts are counted too.
  ++writes;
  if (writeError) return writeError;
  // An empty failWriteAt never equals an offset; a set one fails only a write that starts exactly
  // there, not one that merely covers it.
  if (failWriteAt == offset) return EIO;
  if (offset > bytes.size()) return ENOSPC;
  std::size_t n = std::min<std::size_t>(data.size(), bytes.size() - offset);
  n -= std::min(n, shortWriteBy);
  std::copy_n(data.begin(), n, bytes.begin() + static_cast<std::ptrdiff_t>(offset));
  transferred = n;
  return 0;
}

int ImageRange::read(std::uint64_t offset, std::span<std::uint8_t> buffer, std::size_t& transferred) {
  // The file is opened per call and closed on return, so no descriptor is held between calls while
  // mtools also writes the same image.
  UniqueFd fd(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return errno;
  // One pread with no retry: near the end of the file, transferred can be less than asked, so
  // callers must check it.
  ssize_t n = ::pread(fd.get(), buffer.data(), buffer.size(), static_cast<off_t>(offset_ + offset));
  if (n < 0) return errno;
  transferred = static_cast<std::size_t>(n);
  return 0;
}

int ImageRange::write(std::uint64_t offset, std::span<const std::uint8_t> data, std::size_t& transferred) {
  UniqueFd fd(::open(path_.c_str(), O_WRONLY | O_CLOEXEC));
  if (!fd) return errno;
  ssize_t n = ::pwrite(fd.get(), data.data(), data.size(), static_cast<off_t>(offset_ + offset));
  if (n < 0) return errno;
  transferred = static_cast<std::size_t>(n);
  return 0;
}

// Throws unless exactly size bytes come back, so a range running past the end of the file is an
// error, not a short vector.
std::vector<std::uint8_t> ReadImage(const std::string& path, std::uint64_t offset, std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  ImageRange range(path, offset);
  std::size_t got = 0;
  if (range.read(0, bytes, got) != 0 || got != size) throw std::runtime_error("cannot read " + path);
  return bytes;
}

namespace {

// Buffers everything written and stores it only on close, so a failed close leaves the empty entry
// that createFile made.
class LaidOutWritable final : public WritableFile {
 public:
  LaidOutWritable(LaidOutFiles& fs, std::string path) : fs_(fs), path_(std::move(path)) {}
  int write(std::span<const std::uint8_t> data) override {
    if (fs_.writeError) return fs_.writeError;
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    return 0;
  }
  int close() override {
    if (fs_.closeError) return fs_.closeError;
    fs_.store(path_, std::move(bytes_));
    return 0;
  }

 private:
  LaidOutFiles& fs_;
  std::string path_;
  std::vector<std::uint8_t> bytes_;
};

}  // namespace

int LaidOutFiles::createFile(std::string_view path, std::unique_ptr<WritableFile>& file) {
  if (createError) return createError;
  // Resets any earlier entry, bytes and attributes alike, so a re-created file starts empty even
  // if its close never succeeds.
  files[std::string(path)] = {};
  file = std::make_unique<LaidOutWritable>(*this, std::string(path));
  return 0;
}

// Only plain files exist here; any path not in the map is Missing, and size is filled only when a
// pointer is given.
FileKind LaidOutFiles::kind(std::string_view path, std::uint64_t* size) {
  auto found = files.find(std::string(path));
  if (found == files.end()) return FileKind::Missing;
  if (size) *size = found->second.bytes.size();
  return FileKind::File;
}

int LaidOutFiles::remove(std::string_view path) {
  return files.erase(std::string(path)) ? 0 : ENOENT;
}

int LaidOutFiles::setAttributes(std::string_view path, const FileAttributes& attributes) {
  auto found = files.find(std::string(path));
  if (found == files.end()) return ENOENT;
  found->second.attributes = attributes;
  return 0;
}

void LaidOutFiles::store(const std::string& path, std::vector<std::uint8_t> bytes) {
  // Only this name is laid out, run by run in layout order, in 512-byte sectors. E.g. with runs at
  // volume sectors 3000 (40 sectors) and 100 (50 sectors), file bytes 0 to 20479 land from sector
  // 3000 on and the next file sector at 100. The last sector may be partial, and bytes beyond the
  // total run length stay in the map but are not laid out.
  if (path == "ldlinux.sys") {
    std::size_t at = 0;
    for (const Extent& run : layout) {
      for (std::uint64_t i = 0; i < run.sectorCount && at < bytes.size(); ++i, at += 512) {
        std::size_t n = std::min<std::size_t>(512, bytes.size() - at);
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), n,
                    volume_.bytes.begin() + static_cast<std::ptrdiff_t>((run.volumeSector + i) * 512));
      }
    }
  }
  files[path].bytes = std::move(bytes);
}

int LaidOutFiles::extents(std::string_view path, std::vector<Extent>& extents) {
  if (extentsError) return extentsError;
  // Returns the whole layout, not just the runs the bytes filled, as soon as the entry exists;
  // createFile alone is enough for that.
  if (path != "ldlinux.sys" || !files.count("ldlinux.sys")) return ENOENT;
  extents = layout;
  return 0;
}

SyntheticLoader MakeSyntheticLoader(std::size_t sectors, std::size_t slots) {
  SyntheticLoader s;
  s.image.assign(sectors * 512, 0);
  std::span<std::uint8_t> image(s.image);
  const char text[] = "\r\nSYSLINUX 4.06 ";
  std::copy_n(text, sizeof text - 1, s.image.begin());
  // Offset 18 is not a multiple of 4, so a search in 4-byte steps skips this copy and finds the
  // one at 40.
  le::Put32(image, 18, kPatchAreaMagic);  // unaligned: not the patch area
  const std::size_t patch = 40;
  const std::size_t extended = 0x80;
  le::Put32(image, patch, kPatchAreaMagic);
  le::Put32(image, patch + 4, 0x12345678);  // instance
  le::Put16(image, patch + 20, 127);        // largest transfer
  le::Put16(image, patch + 22, extended);
  // ReadPatchedLoader uses these entries as follows. Entry 0 (0x200) locates the two 64-bit
  // auxiliary sector pointers, and entry 5 (0x400) the extent slots. Entry 6 holds the slot count.
  // Entries 7 and 8 (282, 288) are the boot sector offsets of the first sector's low and high
  // halves.
  const std::uint16_t words[10] = {0x200, 0x220, 32,   0x240, 32, 0x400, static_cast<std::uint16_t>(slots),
                                   282,   288,   0x260};
  for (int i = 0; i < 10; ++i) le::Put16(image, extended + 2 * static_cast<std::size_t>(i), words[i]);
  // Code and data the checksum has to cover.
  std::uint32_t state = 12345;
  // Deterministic pseudo-random filler from 0x1000 on, so a checksum over the image depends on
  // real content and not on zeros.
  for (std::size_t i = 0x1000; i < s.image.size(); ++i) {
    state = state * 1103515245u + 12345u;
    s.image[i] = static_cast<std::uint8_t>(state >> 16);
  }
  // A 512-byte boot sector: jump and name at 0 to 10, filler, then the 0x55 0xAA signature at 510
  // and 511.
  s.bootSector.assign(512, 0);
  const std::uint8_t head[] = {0xEB, 0x58, 0x90, 'S', 'Y', 'S', 'L', 'I', 'N', 'U', 'X'};
  std::copy(std::begin(head), std::end(head), s.bootSector.begin());
  for (std::size_t i = 11; i < 510; ++i) s.bootSector[i] = static_cast<std::uint8_t>(i * 7);
  s.bootSector[510] = 0x55;
  s.bootSector[511] = 0xAA;
  s.mbrCode.resize(440);
  for (std::size_t i = 0; i < 440; ++i) s.mbrCode[i] = static_cast<std::uint8_t>(0xC0 ^ i);
  return s;
}

PatchedLoader ReadPatchedLoader(std::span<const std::uint8_t> image, std::span<const std::uint8_t> bootSector) {
  PatchedLoader p;
  // Steps in 4-byte strides from 0, so only an aligned copy of the magic is taken; in
  // MakeSyntheticLoader's image that is the one at 40.
  std::size_t patch = 0;
  while (le::Get32(image, patch) != kPatchAreaMagic) patch += 4;
  p.dataSectors = le::Get16(image, patch + 8);
  p.advSectors = le::Get16(image, patch + 10);
  p.words = le::Get32(image, patch + 12);
  const std::size_t extended = le::Get16(image, patch + 22);
  auto word = [&](int i) -> std::size_t { return le::Get16(image, extended + 2 * static_cast<std::size_t>(i)); };
  // The first sector number is split across two 32-bit boot sector fields at offsets word(7) and
  // word(8), low half first.
  p.firstSector = le::Get32(bootSector, word(7)) | (std::uint64_t{le::Get32(bootSector, word(8))} << 32);
  // Each slot is 10 bytes, a 64-bit sector then a 16-bit count; a zero count ends the list early,
  // otherwise all word(6) slots are read.
  for (std::size_t slot = 0; slot < word(6); ++slot) {
    const std::size_t at = word(5) + slot * 10;
    const std::uint16_t length = le::Get16(image, at + 8);
    if (length == 0) break;
    p.extents.emplace_back(le::Get64(image, at), length);
  }
  p.adv[0] = le::Get64(image, word(0));
  p.adv[1] = le::Get64(image, word(0) + 8);
  // The sum is taken only when the named words fit in the given bytes, so a partial image such as
  // one run of a volume yields 0 instead of reading past its end.
  if (std::size_t{p.words} * 4 <= image.size()) {
    for (std::size_t i = 0; i < p.words; ++i) p.sum += le::Get32(image, i * 4);
  }
  return p;
}

std::uint64_t MakePartitionedFat(const std::string& path, int megabytes, int fatBits, int sectorsPerCluster) {
  // mkfs.fat takes the size in KiB, and the volume fills everything after the first MiB; e.g. 64
  // MB gives 63 * 1024 = 64512.
  const std::string size = std::to_string((megabytes - 1) * 1024);
  // The boot code adds the hidden sectors to every sector it reads, so they must be
  // the partition's start, as a partitioning tool sets them.
  const std::string command = "truncate -s " + std::to_string(megabytes) + "M '" + path +
                              "' && echo 'start=2048, type=6' | sfdisk -q '" + path +
                              "' && mkfs.fat --offset 2048 -h 2048 -F " + std::to_string(fatBits) + " -s " +
                              std::to_string(sectorsPerCluster) + " '" + path + "' " + size;
  std::string output;
  if (RunCommand(command, &output) != 0) throw std::runtime_error(command + ": " + output);
  // The same length in 512-byte sectors: 64 MB gives 63 * 2048 = 129024.
  return static_cast<std::uint64_t>(megabytes - 1) * 2048;
}

// -C makes mkfs.fat create the image file itself; extra options go before the path.
void MakeFat(const std::string& path, int kilobytes, int fatBits, int sectorsPerCluster, const std::string& extra) {
  const std::string command = "mkfs.fat -C -F " + std::to_string(fatBits) + " -s " + std::to_string(sectorsPerCluster) +
                              " " + extra + " '" + path + "' " + std::to_string(kilobytes);
  std::string output;
  // Any nonzero exit throws, with the command and its captured output in the message.
  if (RunCommand(command, &output) != 0) throw std::runtime_error(command + ": " + output);
}

}  // namespace brevane::test
