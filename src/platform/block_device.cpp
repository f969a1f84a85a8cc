/*
 * Reads and writes of the in-memory device check the whole range first, so a refused call copies
 * nothing.
 */
#include "platform/block_device.h"

#include <cerrno>
#include <cstring>

namespace brevane {

int MemoryBlockDevice::read(std::uint64_t offset, std::span<std::uint8_t> buffer) {
  if (!RangeFits(offset, buffer.size(), bytes_.size())) return EIO;
  // Skipped when empty, as an empty span or vector may hold a null pointer, which memcpy must not
  // get.
  if (!buffer.empty()) std::memcpy(buffer.data(), bytes_.data() + offset, buffer.size());
  return 0;
}

int MemoryBlockDevice::write(std::uint64_t offset, std::span<const std::uint8_t> data) {
  if (!RangeFits(offset, data.size(), bytes_.size())) return ENOSPC;
  if (!data.empty()) std::memcpy(bytes_.data() + offset, data.data(), data.size());
  return 0;
}

}  // namespace brevane
