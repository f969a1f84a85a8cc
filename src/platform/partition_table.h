#pragma once

#include <array>
#include <cstdint>

namespace brevane {

// A master boot record with one primary partition of type 0x07 (NTFS) from sector
// 2048 to the disk's last sector (at most 2^32 - 1 sectors), not active and
// without boot code: the bootable stage adds both later.
std::array<std::uint8_t, 512> MakeNtfsPartitionMbr(std::uint64_t diskSectors, std::uint32_t diskSignature);

// The CHS triple of an MBR entry for `lba` in the 255-head, 63-sector geometry
// the file system is made with; beyond cylinder 1023 the conventional FE FF FF.
std::array<std::uint8_t, 3> ChsBytes(std::uint64_t lba);

}  // namespace brevane
