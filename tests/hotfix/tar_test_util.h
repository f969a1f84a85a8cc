#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace brevane::test {

enum class TarChecksum { Unsigned, Signed, Zero, Wrong };

// One hand-made ustar header block, for names and fields that tar will not write.
inline std::array<std::uint8_t, 512> TarHeaderBlock(const std::string& name, std::uint64_t size, char type = '0',
                                                    TarChecksum checksum = TarChecksum::Unsigned) {
  std::array<std::uint8_t, 512> block{};
  std::memcpy(block.data(), name.data(), std::min<std::size_t>(name.size(), 100));
  std::snprintf(reinterpret_cast<char*>(block.data()) + 100, 8, "%07o", 0644);
  std::snprintf(reinterpret_cast<char*>(block.data()) + 124, 12, "%011llo", static_cast<unsigned long long>(size));
  block[156] = static_cast<std::uint8_t>(type);
  std::memcpy(block.data() + 257,
              "ustar\0"
              "00",
              8);
  std::memset(block.data() + 148, ' ', 8);
  long long sum = 0;
  for (std::uint8_t b : block) sum += checksum == TarChecksum::Signed ? static_cast<std::int8_t>(b) : b;
  if (checksum == TarChecksum::Zero) sum = 0;
  if (checksum == TarChecksum::Wrong) sum += 1;
  // Six octal digits hold any sum of 512 bytes; the mask only tells the compiler so.
  std::snprintf(reinterpret_cast<char*>(block.data()) + 148, 8, "%06llo",
                static_cast<unsigned long long>(sum) & 0777777u);
  return block;
}

// Appends a member: its header and its data padded to whole blocks.
inline void AddTarMember(std::vector<std::uint8_t>& tar, const std::string& name, const std::string& data,
                         char type = '0', TarChecksum checksum = TarChecksum::Unsigned) {
  auto header = TarHeaderBlock(name, data.size(), type, checksum);
  tar.insert(tar.end(), header.begin(), header.end());
  tar.insert(tar.end(), data.begin(), data.end());
  tar.resize(tar.size() + (512 - data.size() % 512) % 512, 0);
}

inline void EndTar(std::vector<std::uint8_t>& tar) {
  tar.resize(tar.size() + 1024, 0);
}

}  // namespace brevane::test
