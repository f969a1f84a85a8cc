#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "writer/bootloader/boot_target.h"
#include "writer/bootloader/syslinux_images.h"

namespace brevane::test {

// A device in memory that can be told to fail or to move fewer bytes than asked.
class MemoryDevice final : public RawDevice {
 public:
  explicit MemoryDevice(std::size_t size) : bytes(size) {}
  int read(std::uint64_t offset, std::span<std::uint8_t> buffer, std::size_t& transferred) override;
  int write(std::uint64_t offset, std::span<const std::uint8_t> data, std::size_t& transferred) override;
  int flush() override { return flushError; }

  std::vector<std::uint8_t> bytes;
  int readError = 0;
  int writeError = 0;
  int flushError = 0;
  std::size_t shortReadBy = 0;  // every read falls this many bytes short
  std::size_t shortWriteBy = 0;
  std::optional<std::uint64_t> failWriteAt;  // a write at this offset fails with EIO
  int writes = 0;
};

// A byte range of an image file, as a partition or a whole disk.
class ImageRange final : public RawDevice {
 public:
  ImageRange(std::string path, std::uint64_t offset) : path_(std::move(path)), offset_(offset) {}
  int read(std::uint64_t offset, std::span<std::uint8_t> buffer, std::size_t& transferred) override;
  int write(std::uint64_t offset, std::span<const std::uint8_t> data, std::size_t& transferred) override;
  int flush() override { return 0; }

 private:
  std::string path_;
  std::uint64_t offset_;
};

std::vector<std::uint8_t> ReadImage(const std::string& path, std::uint64_t offset, std::size_t size);

// Files of a volume held in memory. ldlinux.sys-like files are laid out at the given
// runs of a MemoryDevice when closed, so their extents are known and their bytes lie
// where the extents say, as on a real volume.
class LaidOutFiles final : public FileSystem {
 public:
  struct File {
    std::vector<std::uint8_t> bytes;
    FileAttributes attributes;
  };
  LaidOutFiles(MemoryDevice& volume, std::vector<Extent> runs) : layout(std::move(runs)), volume_(volume) {}

  int createFile(std::string_view path, std::unique_ptr<WritableFile>& file) override;
  int openFile(std::string_view, std::unique_ptr<ReadableFile>&) override { return ENOTSUP; }
  FileKind kind(std::string_view path, std::uint64_t* size = nullptr) override;
  int listDirectory(std::string_view, std::vector<DirectoryEntry>&) override { return ENOTSUP; }
  int makeDirectory(std::string_view) override { return ENOTSUP; }
  int rename(std::string_view, std::string_view) override { return ENOTSUP; }
  int remove(std::string_view path) override;
  int setAttributes(std::string_view path, const FileAttributes& attributes) override;
  int copyIn(const std::string&, std::string_view, const CopyProgress&, const CopyData& = {}) override {
    return ENOTSUP;
  }
  int extents(std::string_view path, std::vector<Extent>& extents) override;

  void store(const std::string& path, std::vector<std::uint8_t> bytes);

  std::map<std::string, File> files;
  int createError = 0;
  int writeError = 0;
  int closeError = 0;
  int extentsError = 0;
  std::vector<Extent> layout;  // where ldlinux.sys goes

 private:
  MemoryDevice& volume_;
};

// A loader set in the 4.06 layout: a 37,376-byte image (73 sectors, no separate
// auxiliary data sectors) with a patch area at a 4-byte boundary, a stray unaligned
// copy of the magic before it, and an extended patch area with `slots` extent slots.
struct SyntheticLoader {
  std::vector<std::uint8_t> image;
  std::vector<std::uint8_t> bootSector;
  std::vector<std::uint8_t> mbrCode;
  SyslinuxImages images() const { return {image, {}, bootSector, mbrCode, {}}; }
};
SyntheticLoader MakeSyntheticLoader(std::size_t sectors = 73, std::size_t slots = 75);

// The patch fields as the loader will read them at boot, from an image that reaches at
// least past its extended patch area.
struct PatchedLoader {
  std::uint64_t firstSector = 0;  // from the boot sector
  std::vector<std::pair<std::uint64_t, std::uint16_t>> extents;
  std::uint64_t adv[2] = {0, 0};
  std::uint16_t dataSectors = 0;
  std::uint16_t advSectors = 0;
  std::uint32_t words = 0;
  std::uint32_t sum = 0;  // of the words the patch area names (0 when the bytes end first)
};
PatchedLoader ReadPatchedLoader(std::span<const std::uint8_t> image, std::span<const std::uint8_t> bootSector);

// Makes an image file of `megabytes` with an MBR partition table whose one partition
// (type FAT16) starts at 1 MiB and holds a FAT volume made by mkfs.fat with the given
// FAT width and sectors per cluster. Returns the partition's length in sectors.
std::uint64_t MakePartitionedFat(const std::string& path, int megabytes, int fatBits, int sectorsPerCluster);
// An unpartitioned FAT volume made by mkfs.fat.
void MakeFat(const std::string& path, int kilobytes, int fatBits, int sectorsPerCluster, const std::string& extra = "");

inline constexpr std::uint64_t kPartitionOffset = 1 << 20;

}  // namespace brevane::test
