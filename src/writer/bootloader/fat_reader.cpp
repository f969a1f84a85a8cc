/*
 * Follows a root-directory file across a FAT volume by sector. Open takes the geometry from the
 * boot sector and picks the FAT width from the cluster count. searchRoot then finds an 8.3 name,
 * and nextSector walks the file, consulting the FAT only at a cluster's end. Boot sector, FAT and
 * directory reads all share one 512-byte buffer cached by sector number, so each call may evict
 * what another loaded.
 */
#include "writer/bootloader/fat_reader.h"

#include <cstring>

#include "writer/bootloader/little_endian.h"

namespace brevane {

namespace {

constexpr std::uint32_t kMaxFat12Clusters = 4084;
constexpr std::uint32_t kMaxFat16Clusters = 65524;
constexpr std::uint32_t kMaxFat32Clusters = 268435444;

constexpr std::uint8_t kAttrVolumeLabel = 0x08;
constexpr std::uint8_t kAttrDirectory = 0x10;
constexpr std::uint8_t kAttrLongName = 0x0F;

}  // namespace

std::optional<FatReader> FatReader::Open(SectorReader read) {
  FatReader fat(std::move(read));
  if (!fat.load(0)) return std::nullopt;
  std::span<const std::uint8_t> bs(fat.buffer_);

  if (le::Get16(bs, 11) != 512) return std::nullopt;
  const std::uint32_t spc = bs[13];
  // Sectors per cluster must be a nonzero power of two; x & (x - 1) clears the lowest set bit, so
  // 8 gives 0 and 6 gives 4.
  if (spc == 0 || (spc & (spc - 1)) != 0) return std::nullopt;
  const std::uint64_t reserved = le::Get16(bs, 14);
  const std::uint64_t fats = bs[16];
  const std::uint64_t rootEntries = le::Get16(bs, 17);
  const std::uint64_t total = le::Get16(bs, 19) != 0 ? le::Get16(bs, 19) : le::Get32(bs, 32);
  const std::uint64_t fatSize = le::Get16(bs, 22) != 0 ? le::Get16(bs, 22) : le::Get32(bs, 36);
  if (fats == 0 || fatSize == 0) return std::nullopt;

  fat.sectorsPerCluster_ = spc;
  fat.fatStart_ = reserved;
  fat.rootStart_ = reserved + fats * fatSize;
  // Rounds the fixed root directory up to whole sectors: 512 entries of 32 bytes give 32 sectors,
  // and a zero entry count gives 0.
  fat.rootSectors_ = (rootEntries * 32 + 511) / 512;
  fat.dataStart_ = fat.rootStart_ + fat.rootSectors_;
  if (total <= fat.dataStart_) return std::nullopt;
  const std::uint64_t clusters = (total - fat.dataStart_) / spc;
  // The cluster count alone decides the FAT width; 1000 data sectors at 4 per cluster give 250
  // clusters, hence FAT12.
  if (clusters <= kMaxFat12Clusters) {
    fat.width_ = 12;
  } else if (clusters <= kMaxFat16Clusters) {
    fat.width_ = 16;
  } else if (clusters <= kMaxFat32Clusters) {
    fat.width_ = 32;
  } else {
    return std::nullopt;
  }
  fat.clusters_ = static_cast<std::uint32_t>(clusters);
  // Entries 0 and 1 are reserved, so the FAT holds clusters + 2 entries.
  if (fatSize * 512 * 8 < (clusters + 2) * static_cast<std::uint64_t>(fat.width_)) return std::nullopt;
  if (fat.width_ == 32) {
    // The top four bits of a FAT32 entry are masked off, and the root cluster must lie among
    // clusters 2 to clusters + 1.
    fat.rootCluster_ = le::Get32(bs, 44) & 0x0FFFFFFF;
    if (fat.rootCluster_ < 2 || fat.rootCluster_ >= clusters + 2) return std::nullopt;
  }
  return fat;
}

bool FatReader::load(std::uint64_t sector) {
  // A hit needs no read; on a miss the cache is cleared first, so a failed read that left the
  // buffer half-filled is never taken for the old sector.
  if (loaded_ == sector) return true;
  loaded_.reset();
  if (!read_(sector, std::span<std::uint8_t, 512>(buffer_.data(), 512))) return false;
  loaded_ = sector;
  return true;
}

std::uint64_t FatReader::clusterToSector(std::uint32_t cluster) const {
  return dataStart_ + static_cast<std::uint64_t>(cluster - 2) * sectorsPerCluster_;
}

int FatReader::fatByte(std::uint64_t offset) {
  if (!load(fatStart_ + offset / 512)) return -1;
  return buffer_[offset % 512];
}

std::int64_t FatReader::fatEntry(std::uint32_t cluster) {
  const std::uint64_t c = cluster;
  if (width_ == 12) {
    // 12-bit entries pack two into three bytes and may straddle a sector boundary.
    const std::uint64_t offset = c + c / 2;
    const int lo = fatByte(offset);
    const int hi = lo < 0 ? -1 : fatByte(offset + 1);
    if (hi < 0) return -1;
    const std::uint32_t pair = static_cast<std::uint32_t>(lo) | (static_cast<std::uint32_t>(hi) << 8);
    // Cluster 3 has offset 4 and, being odd, takes the top 12 bits of bytes 4 and 5; cluster 2
    // (offset 3) takes the low 12 bits of bytes 3 and 4.
    return (c & 1) ? pair >> 4 : pair & 0xFFF;
  }
  const int bytes = width_ / 8;
  std::uint32_t value = 0;
  // Bytes are taken high first, so the little-endian entry comes out in host order.
  for (int i = bytes - 1; i >= 0; --i) {
    const int b = fatByte(c * static_cast<std::uint64_t>(bytes) + static_cast<std::uint64_t>(i));
    if (b < 0) return -1;
    value = (value << 8) | static_cast<std::uint32_t>(b);
  }
  return width_ == 32 ? value & 0x0FFFFFFF : value;
}

std::int64_t FatReader::nextSector(std::uint64_t sector) {
  if (sector < dataStart_) return 0;
  const std::uint64_t relative = sector - dataStart_;
  // With 4 sectors per cluster and data at 100, sectors 100 to 102 step by one, but at 103 the FAT
  // entry of cluster 2 names the next cluster.
  if ((relative + 1) % sectorsPerCluster_ != 0) return static_cast<std::int64_t>(sector + 1);
  const std::int64_t next = fatEntry(static_cast<std::uint32_t>(relative / sectorsPerCluster_ + 2));
  if (next < 0) return -1;
  // End-of-chain marks, bad clusters and anything pointing outside the volume all end
  // the file here.
  if (next < 2 || static_cast<std::uint64_t>(next) >= static_cast<std::uint64_t>(clusters_) + 2) return 0;
  return static_cast<std::int64_t>(clusterToSector(static_cast<std::uint32_t>(next)));
}

std::int64_t FatReader::searchRoot(std::string_view name83) {
  if (name83.size() != 11) return 0;
  std::uint64_t sector = width_ == 32 ? clusterToSector(rootCluster_) : rootStart_;
  std::uint64_t remaining = width_ == 32 ? 0 : rootSectors_;
  // A FAT32 root directory is a cluster chain; a damaged FAT could make it a loop.
  std::uint64_t budget = static_cast<std::uint64_t>(clusters_) * sectorsPerCluster_;
  for (;;) {
    // A FAT12/16 root ends after its fixed sectors; FAT32 stops after as many sectors as the data
    // area holds.
    if (width_ != 32 && remaining-- == 0) return 0;
    if (width_ == 32 && budget-- == 0) return 0;
    if (!load(sector)) return -1;
    for (std::size_t at = 0; at < 512; at += 32) {
      const std::uint8_t* entry = buffer_.data() + at;
      if (entry[0] == 0) return 0;  // no entries after this one
      // A deleted entry is skipped without ending the scan.
      if (entry[0] == 0xE5) continue;
      const std::uint8_t attributes = entry[11];
      // Long-name pieces, volume labels and directories are skipped, so only plain files match.
      if (attributes == kAttrLongName || (attributes & (kAttrVolumeLabel | kAttrDirectory)) != 0) continue;
      if (std::memcmp(entry, name83.data(), 11) != 0) continue;
      std::span<const std::uint8_t> e(entry, 32);
      std::uint32_t cluster = le::Get16(e, 26);
      if (width_ == 32) cluster |= static_cast<std::uint32_t>(le::Get16(e, 20)) << 16;
      if (cluster < 2 || cluster >= clusters_ + 2u) return 0;
      return cluster;
    }
    if (width_ == 32) {
      const std::int64_t next = nextSector(sector);
      // The chain's end (0) and a read error (-1) pass straight to the caller.
      if (next <= 0) return next;
      sector = static_cast<std::uint64_t>(next);
    } else {
      ++sector;
    }
  }
}

}  // namespace brevane
