/*
 * Builds an MBR with one NTFS entry, and converts sector numbers to the CHS triples that entry
 * needs.
 */
#include "platform/partition_table.h"

#include "platform/target.h"

namespace brevane {

namespace {
constexpr std::uint64_t kHeads = 255;
constexpr std::uint64_t kSectorsPerTrack = 63;

void PutLe32(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}
}  // namespace

std::array<std::uint8_t, 3> ChsBytes(std::uint64_t lba) {
  // Example for LBA 2048: cylinder 2048/16065 = 0, head (2048/63) % 255 = 32, sector 2048 % 63 + 1
  // = 33, giving {32, 33, 0}.
  const std::uint64_t cylinder = lba / (kHeads * kSectorsPerTrack);
  if (cylinder > 1023) return {0xFE, 0xFF, 0xFF};
  const std::uint64_t head = (lba / kSectorsPerTrack) % kHeads;
  const std::uint64_t sector = lba % kSectorsPerTrack + 1;
  // The cylinder's top two bits go into bits 6-7 of the sector byte; the sector number (1-63) fits
  // in the low six bits.
  return {static_cast<std::uint8_t>(head), static_cast<std::uint8_t>(sector | ((cylinder >> 2) & 0xC0)),
          static_cast<std::uint8_t>(cylinder & 0xFF)};
}

std::array<std::uint8_t, 512> MakeNtfsPartitionMbr(std::uint64_t diskSectors, std::uint32_t diskSignature) {
  std::array<std::uint8_t, 512> mbr{};
  PutLe32(&mbr[440], diskSignature);
  // PartitionSizeFor caps this at 2^32 - 1 sectors, so the 32-bit casts below keep the value; a
  // disk of 2048 sectors or fewer gets 0.
  const std::uint64_t sectors = PartitionSizeFor(diskSectors * BlockDevice::kSectorSize) / BlockDevice::kSectorSize;
  std::uint8_t* entry = &mbr[446];
  entry[0] = 0x00;  // not active
  const auto first = ChsBytes(kPartitionStartSector);
  const auto last = ChsBytes(kPartitionStartSector + (sectors ? sectors - 1 : 0));
  entry[1] = first[0];
  entry[2] = first[1];
  entry[3] = first[2];
  entry[4] = 0x07;  // NTFS (IFS)
  entry[5] = last[0];
  entry[6] = last[1];
  entry[7] = last[2];
  PutLe32(&entry[8], static_cast<std::uint32_t>(kPartitionStartSector));
  PutLe32(&entry[12], static_cast<std::uint32_t>(sectors));
  mbr[510] = 0x55;
  mbr[511] = 0xAA;
  return mbr;
}

}  // namespace brevane
