/*
 * Checks a volume's first sector to tell FAT from NTFS, and lays a boot loader's sector over it.
 * CheckBootSector reads the parameter block at fixed offsets and returns a reason text on refusal,
 * or nullopt with fsType set. MakeBootSector takes that fsType to choose which template ranges to
 * copy, so the check runs first on the same sector.
 */
#include "writer/bootloader/boot_sector.h"

#include <algorithm>
#include <cstring>

#include "writer/bootloader/little_endian.h"

namespace brevane {

namespace {

// Zero is excluded; 8 & 7 is 0 and passes, while 6 & 5 is 4 and fails.
bool IsPowerOfTwo(std::uint64_t v) {
  return v != 0 && (v & (v - 1)) == 0;
}

// Exactly 8 bytes are compared, so each text must be 8 characters padded with spaces.
bool TextIs(std::span<const std::uint8_t, 512> sector, std::size_t offset, const char* text) {
  return std::memcmp(sector.data() + offset, text, 8) == 0;
}

}  // namespace

std::optional<std::string> CheckBootSector(std::span<const std::uint8_t, 512> sector, int& fsType) {
  // Reset first, so any refusal leaves it 0.
  fsType = 0;
  const std::uint8_t media = sector[21];
  // Accepts 0xF0 and 0xF8 through 0xFF only.
  if (media != 0xF0 && media < 0xF8) return "invalid media signature (not an FAT/NTFS volume?)";

  const std::uint32_t bytesPerSector = le::Get16(sector, 11);
  if (bytesPerSector != 512) {
    // 1024, 2048 and 4096 are real sizes that are not handled; any other value cannot exist.
    if (IsPowerOfTwo(bytesPerSector) && bytesPerSector >= 512 && bytesPerSector <= 4096) {
      return "unsupported sectors size";
    }
    return "impossible sector size";
  }

  const std::uint32_t sectorsPerCluster = sector[13];
  const std::uint32_t reserved = le::Get16(sector, 14);
  const std::uint32_t fats = sector[16];
  const std::uint32_t rootEntries = le::Get16(sector, 17);
  const std::uint32_t total16 = le::Get16(sector, 19);
  const std::uint32_t fatSize16 = le::Get16(sector, 22);
  const std::uint32_t total32 = le::Get32(sector, 32);

  // With every FAT count zero the volume is taken for NTFS, but only under one of the three
  // accepted names after the jump.
  if (reserved == 0 && fats == 0 && rootEntries == 0 && total16 == 0 && total32 == 0 && fatSize16 == 0) {
    if (!TextIs(sector, 3, "NTFS    ") && !TextIs(sector, 3, "MSWIN4.0") && !TextIs(sector, 3, "MSWIN4.1")) {
      return "unknown OEM name but claims NTFS";
    }
    fsType = kFsTypeNtfs;
    return std::nullopt;
  }

  if (!IsPowerOfTwo(sectorsPerCluster)) return "impossible cluster size on an FAT volume";

  // A nonzero 16-bit field wins; zero means the 32-bit one holds the value.
  const std::int64_t total = total16 != 0 ? total16 : total32;
  const std::int64_t fatSize = fatSize16 != 0 ? fatSize16 : le::Get32(sector, 36);
  const std::int64_t fatSectors = static_cast<std::int64_t>(fats) * fatSize;
  // Rounds up to whole sectors: 512 entries of 32 bytes give 32 sectors, one entry gives 1.
  const std::int64_t rootSectors = (static_cast<std::int64_t>(rootEntries) * 32 + bytesPerSector - 1) / bytesPerSector;
  const std::int64_t dataSectors = total - reserved - fatSectors - rootSectors;
  if (dataSectors < 0) return "negative number of data sectors on an FAT volume";

  const std::int64_t clusters = dataSectors / sectorsPerCluster;
  if (fatSectors == 0) return "zero FAT sectors";
  if (clusters > 0xFFFFFFFFll) return "impossibly large number of clusters on an FAT volume";

  // Below 65525 clusters the volume is FAT12 or FAT16, split at 4084.
  if (clusters < 65525) {
    if (fatSize16 == 0) return "zero FAT sectors (FAT12/16)";
    // Without the extended signature 0x29 the type label is not checked.
    if (sector[38] == 0x29) {
      if (TextIs(sector, 54, "FAT12   ")) {
        if (clusters > 4084) return "more than 4084 clusters but claims FAT12";
      } else if (TextIs(sector, 54, "FAT16   ")) {
        if (clusters <= 4084) return "less than 4084 clusters but claims FAT16";
      } else if (TextIs(sector, 54, "FAT32   ")) {
        return "less than 65525 clusters but claims FAT32";
      } else if (!TextIs(sector, 54, "FAT     ")) {
        return "filesystem type \"" + std::string(reinterpret_cast<const char*>(sector.data() + 54), 8) +
               "\" not supported";
      }
    }
  } else {
    if (clusters > 268435444) return "impossibly large number of clusters on an FAT volume";
    // FAT32 keeps its extended signature at 66 and its label at 82.
    if (sector[66] != 0x29 || !TextIs(sector, 82, "FAT32   ")) return "missing FAT32 signature";
  }
  fsType = kFsTypeFat;
  return std::nullopt;
}

void MakeBootSector(std::span<std::uint8_t, 512> sector, std::span<const std::uint8_t, 512> bootTemplate, int fsType) {
  // Only the jump, the name and the code are the loader's; the parameter block between
  // them describes the volume and must stay as the formatter wrote it. NTFS is known by
  // the name after the jump, so there only the jump is taken, and its block runs to 83.
  auto copy = [&](std::size_t from, std::size_t to) {
    std::copy(bootTemplate.begin() + static_cast<std::ptrdiff_t>(from),
              bootTemplate.begin() + static_cast<std::ptrdiff_t>(to) + 1,
              sector.begin() + static_cast<std::ptrdiff_t>(from));
  };
  // Bytes 510 and 511 are never copied, so the sector's own closing pair stays.
  if (fsType == kFsTypeNtfs) {
    copy(0, 2);
    copy(84, 509);
  } else {
    copy(0, 10);
    copy(90, 509);
  }
}

}  // namespace brevane
