#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace brevane {

// File-system type codes of a checked boot sector.
inline constexpr int kFsTypeFat = 3;  // FAT12, FAT16 or FAT32
inline constexpr int kFsTypeNtfs = 4;

// Checks that a volume boot sector belongs to a FAT or NTFS volume the boot loader can
// live on. Returns the reason it cannot, or nothing and the file-system type.
std::optional<std::string> CheckBootSector(std::span<const std::uint8_t, 512> sector, int& fsType);

// Puts the boot loader's code from the (patched) template into a volume's boot sector,
// keeping the volume's own parameter block.
void MakeBootSector(std::span<std::uint8_t, 512> sector, std::span<const std::uint8_t, 512> bootTemplate, int fsType);

}  // namespace brevane
