#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace brevane {

class FileSystem;

// Raw access to a range of a device at byte offsets from the range's start. Returns 0
// or an errno value; `transferred` tells how many bytes moved, which may fall short of
// the request without an error (a device that ended, a partial write).
class RawDevice {
 public:
  virtual ~RawDevice() = default;
  virtual int read(std::uint64_t offset, std::span<std::uint8_t> buffer, std::size_t& transferred) = 0;
  virtual int write(std::uint64_t offset, std::span<const std::uint8_t> data, std::size_t& transferred) = 0;
  // Makes the writes so far durable; a deferred write error surfaces here.
  virtual int flush() = 0;
};

// Everything the boot loader installer touches on the target.
struct BootTarget {
  // The volume: offset 0 is its boot sector, the partition's first byte.
  RawDevice& volume;
  // The partition's length in 512-byte sectors; NTFS keeps a copy of its boot sector
  // in the last one.
  std::uint64_t volumeSectors = 0;
  // The volume's files (ldlinux.sys, ldlinux.c32) and the disk runs they occupy.
  FileSystem& files;
  // The whole disk, for the master boot record.
  RawDevice& disk;
  // The disk's logical sector size; 0 when it cannot be told.
  std::uint32_t diskSectorSize = 0;
  // The volume's entry in the master boot record's partition table (1-4, or higher for
  // a logical partition); 0 when the disk has no partition table and the volume starts
  // at its first sector; -1 when it cannot be told.
  int partitionNumber = -1;
};

}  // namespace brevane
