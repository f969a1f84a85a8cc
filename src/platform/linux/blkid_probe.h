#pragma once

#include <cstdint>
#include <string>

namespace brevane {

// Erases every file-system, RAID and partition-table signature libblkid finds in
// [offset, offset + size) of the open device (size 0: to its end), including a
// GPT's backup header at the end of the disk. 0 or an errno value.
int WipeSignatures(int fd, std::uint64_t offset = 0, std::uint64_t size = 0);

// The label of the file system at [offset, offset + size), or empty.
std::string VolumeLabelAt(int fd, std::uint64_t offset, std::uint64_t size);

// The label of the file system in the first partition of a disk or image.
std::string FirstPartitionLabel(int fd);

}  // namespace brevane
