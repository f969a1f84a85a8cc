/*
 * Reads and writes unsigned little-endian integers of 2, 4 or 8 bytes at a byte offset in a span.
 * Get assembles from the highest byte down and Put emits the lowest byte first, so results do not
 * depend on host byte order.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace brevane::le {

// Boot records and loader images are little-endian whatever the host is; callers
// check that offset + width lies inside the buffer.

inline std::uint64_t Get(std::span<const std::uint8_t> bytes, std::size_t offset, int width) {
  std::uint64_t value = 0;
  // Bytes 34 12 at the offset give 0x1234 from Get16.
  for (int i = width - 1; i >= 0; --i) value = (value << 8) | bytes[offset + static_cast<std::size_t>(i)];
  return value;
}
inline std::uint16_t Get16(std::span<const std::uint8_t> b, std::size_t o) {
  return static_cast<std::uint16_t>(Get(b, o, 2));
}
inline std::uint32_t Get32(std::span<const std::uint8_t> b, std::size_t o) {
  return static_cast<std::uint32_t>(Get(b, o, 4));
}
inline std::uint64_t Get64(std::span<const std::uint8_t> b, std::size_t o) {
  return Get(b, o, 8);
}

inline void Put(std::span<std::uint8_t> bytes, std::size_t offset, int width, std::uint64_t value) {
  for (int i = 0; i < width; ++i) {
    // Put16 of 0x1234 stores 34 then 12; bits beyond the width are dropped.
    bytes[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value & 0xFF);
    value >>= 8;
  }
}
inline void Put16(std::span<std::uint8_t> b, std::size_t o, std::uint16_t v) {
  Put(b, o, 2, v);
}
inline void Put32(std::span<std::uint8_t> b, std::size_t o, std::uint32_t v) {
  Put(b, o, 4, v);
}
inline void Put64(std::span<std::uint8_t> b, std::size_t o, std::uint64_t v) {
  Put(b, o, 8, v);
}

}  // namespace brevane::le
