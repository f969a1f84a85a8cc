/*
 * Maps the installer's raw device interface onto byte ranges of a target's block device.
 * BlockRange moves offsets by its base and bounds them by its length. TargetBootAdapter builds one
 * range over the partition and one over the whole device, and hands both, with the volume's file
 * system, to the boot target.
 */
#include "writer/target_boot_adapter.h"

#include <algorithm>
#include <cerrno>

#include "platform/target.h"

namespace brevane {

int BlockRange::read(std::uint64_t offset, std::span<std::uint8_t> buffer, std::size_t& transferred) {
  transferred = 0;
  if (offset >= length_) return 0;
  // Example: with length 1000, offset 900 and a 512-byte buffer, 100 bytes are read.
  const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), length_ - offset));
  if (int error = device_.read(base_ + offset, buffer.first(count)); error != 0) return error;
  transferred = count;
  return 0;
}

int BlockRange::write(std::uint64_t offset, std::span<const std::uint8_t> data, std::size_t& transferred) {
  transferred = 0;
  // Writes all or nothing: a write past the range's end gives ENOSPC and transfers nothing.
  if (!RangeFits(offset, data.size(), length_)) return ENOSPC;
  if (int error = device_.write(base_ + offset, data); error != 0) return error;
  transferred = data.size();
  return 0;
}

TargetBootAdapter::TargetBootAdapter(Target& target, FileSystem& files)
    : volume_(target.device(), target.partitionOffset(), target.partitionSize()),
      disk_(target.device(), 0, target.device().size()),
      bootTarget_{volume_, target.partitionSize() / BlockDevice::kSectorSize, files, disk_, BlockDevice::kSectorSize,
                  1} {}

}  // namespace brevane
