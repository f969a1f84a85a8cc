#pragma once

#include <zlib.h>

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

// A gzip file of `head`, then `zeroMiB` MiB of zeros, then `tail`, made in
// milliseconds whatever it decompresses to: after a full flush deflate refers to
// nothing before it, so the compressed form of one MiB of zeros can be repeated, and
// the trailer's CRC is combined rather than computed over the whole.
inline std::string GzipBomb(const std::string& head, std::uint64_t zeroMiB, const std::string& tail = {}) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  auto deflatePiece = [&z](const void* data, std::size_t size, int flush) {
    std::string out;
    z.next_in = static_cast<Bytef*>(const_cast<void*>(data));
    z.avail_in = static_cast<uInt>(size);
    unsigned char buffer[16384];
    do {
      z.next_out = buffer;
      z.avail_out = sizeof buffer;
      deflate(&z, flush);
      out.append(reinterpret_cast<char*>(buffer), sizeof buffer - z.avail_out);
    } while (z.avail_out == 0);
    return out;
  };
  const std::vector<unsigned char> mib(1 << 20, 0);
  // Header: magic, deflate, no flags, no time, Unix.
  std::string gz("\x1f\x8b\x08\0\0\0\0\0\0\x03", 10);
  gz += deflatePiece(head.data(), head.size(), Z_FULL_FLUSH);
  const std::string piece = deflatePiece(mib.data(), mib.size(), Z_FULL_FLUSH);
  for (std::uint64_t i = 0; i < zeroMiB; ++i) gz += piece;
  gz += deflatePiece(tail.data(), tail.size(), Z_FINISH);
  deflateEnd(&z);

  const auto bytes = [](const std::string& s) { return reinterpret_cast<const Bytef*>(s.data()); };
  uLong crc = crc32(0, bytes(head), static_cast<uInt>(head.size()));
  const uLong zerosCrc = crc32(0, mib.data(), static_cast<uInt>(mib.size()));
  for (std::uint64_t i = 0; i < zeroMiB; ++i) crc = crc32_combine(crc, zerosCrc, 1 << 20);
  crc = crc32_combine(crc, crc32(0, bytes(tail), static_cast<uInt>(tail.size())), static_cast<z_off_t>(tail.size()));
  const std::uint64_t total = head.size() + (zeroMiB << 20) + tail.size();
  for (std::uint64_t field : {static_cast<std::uint64_t>(crc), total}) {
    for (int i = 0; i < 4; ++i) gz += static_cast<char>((field >> (8 * i)) & 0xFF);
  }
  return gz;
}

}  // namespace brevane::test
