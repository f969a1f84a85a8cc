#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace brevane {

// Reads one 512-byte sector of the volume; false when it cannot.
using SectorReader = std::function<bool(std::uint64_t sector, std::span<std::uint8_t, 512> buffer)>;

// Just enough of a FAT12/16/32 reader to find where a file of the root directory lies:
// the boot loader is started from a list of its sectors, not through the file system.
class FatReader {
 public:
  // Reads the boot sector and takes the volume's geometry from it. Nothing when the
  // volume is not one this reader handles: 512-byte sectors, a power of two sectors per
  // cluster, a FAT long enough for the clusters, and no more clusters than FAT32 allows.
  static std::optional<FatReader> Open(SectorReader read);

  int width() const { return width_; }  // 12, 16 or 32
  std::uint32_t clusters() const { return clusters_; }

  // The first cluster of the root-directory file with this 8.3 name (11 characters,
  // blank-padded, as stored): 0 when there is none, -1 when a sector cannot be read.
  std::int64_t searchRoot(std::string_view name83);
  std::uint64_t clusterToSector(std::uint32_t cluster) const;
  // The file's sector after this one: within the cluster, else along the FAT chain.
  // 0 at the end of the chain, -1 when a sector cannot be read.
  std::int64_t nextSector(std::uint64_t sector);

 private:
  explicit FatReader(SectorReader read) : read_(std::move(read)) {}
  // The FAT entry of a cluster; -1 when a sector cannot be read.
  std::int64_t fatEntry(std::uint32_t cluster);
  // A byte of the first FAT, through a one-sector cache.
  int fatByte(std::uint64_t offset);
  bool load(std::uint64_t sector);

  SectorReader read_;
  int width_ = 0;
  std::uint32_t sectorsPerCluster_ = 0;
  std::uint64_t fatStart_ = 0;
  std::uint64_t rootStart_ = 0;  // FAT12/16: the fixed root directory
  std::uint64_t rootSectors_ = 0;
  std::uint32_t rootCluster_ = 0;  // FAT32: the root directory's first cluster
  std::uint64_t dataStart_ = 0;
  std::uint32_t clusters_ = 0;
  std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(512);
  std::optional<std::uint64_t> loaded_;
};

}  // namespace brevane
