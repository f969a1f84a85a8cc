/*
 * Implements the test helpers that build images and that corrupt plain ISO 9660 images in place.
 * MakeIso runs xorriso. RootExtent, FindRecord and PatchRecord work on raw 2048-byte blocks:
 * RootExtent reads the primary volume descriptor at block 16, FindRecord walks the records of one
 * directory block to get a child's extent, size and file offset, and PatchRecord rewrites those
 * two fields at that offset.
 */
#include "iso/iso_fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "support/temp_dir.h"

namespace brevane::test {

namespace {

constexpr std::uint64_t kBlock = 2048;

// ISO 9660 stores such numbers twice, little-endian then big-endian; only the little-endian copy
// is read.
std::uint32_t Le32(const unsigned char* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

// Fills an 8-byte both-endian field: bytes 0–3 little-endian, bytes 4–7 big-endian. For example,
// 0x800 gives 00 08 00 00 00 00 08 00.
void PutBoth32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    p[i] = static_cast<unsigned char>(v >> (8 * i));
    p[7 - i] = static_cast<unsigned char>(v >> (8 * i));
  }
}

// Stream state is not checked, so a short read leaves the remaining bytes zero.
std::vector<unsigned char> ReadAt(const std::string& path, std::uint64_t offset, std::size_t size) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  std::vector<unsigned char> bytes(size);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
  return bytes;
}

}  // namespace

const char* FlavourName(IsoFlavour flavour) {
  switch (flavour) {
    case IsoFlavour::Plain: return "Plain";
    case IsoFlavour::Joliet: return "Joliet";
    case IsoFlavour::RockRidge: return "RockRidge";
  }
  return "?";
}

void MakeIso(const std::string& tree, const std::string& isoPath, IsoFlavour flavour) {
  const char* options = flavour == IsoFlavour::Plain    ? "-rockridge off -joliet off"
                        : flavour == IsoFlavour::Joliet ? "-rockridge off -joliet on"
                                                        : "-rockridge on -joliet off";
  std::string output;
  // -map places the whole tree at the image root; the command's output is kept only to report a
  // failure.
  int status = RunCommand("xorriso -outdev '" + isoPath + "' " + options + " -map '" + tree + "' / -commit", &output);
  // ASSERT inside a void helper returns only from this function; the calling test goes on unless
  // it checks for a fatal failure.
  ASSERT_EQ(status, 0) << output;
}

void WritePatternFile(const std::string& path, std::uint64_t size, unsigned seed) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::vector<char> chunk(1 << 16);
  // A linear congruential generator seeded per file. Each byte is taken from the high bits of the
  // state, whose low bits repeat in short cycles.
  std::uint32_t state = seed * 2654435761u + 1;
  for (std::uint64_t done = 0; done < size;) {
    for (char& c : chunk) {
      state = state * 1103515245u + 12345u;
      c = static_cast<char>(state >> 24);
    }
    // The last chunk is cut to what remains, so a 2049-byte file writes just 2049 bytes of the
    // first 64 KiB chunk.
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), size - done));
    out.write(chunk.data(), static_cast<std::streamsize>(n));
    done += n;
  }
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  WriteTextFile(path, bytes);
}

std::uint32_t RootExtent(const std::string& isoPath) {
  // The root's directory record sits at offset 156 of the primary volume descriptor.
  std::vector<unsigned char> pvd = ReadAt(isoPath, 16 * kBlock, kBlock);
  // The record starts at byte 156 and its extent field at byte 2 within it, so the root's block
  // number is read from byte 158.
  return Le32(&pvd[156 + 2]);
}

IsoRecord FindRecord(const std::string& isoPath, std::uint32_t dirExtent, const std::string& name) {
  std::vector<unsigned char> dir = ReadAt(isoPath, dirExtent * kBlock, kBlock);
  // Only the first block of the directory is searched, and a zero length byte ends the records.
  // Byte 32 holds the name length and the name starts at byte 33.
  for (std::size_t at = 0; at + 33 < dir.size() && dir[at] != 0; at += dir[at]) {
    std::string stored(reinterpret_cast<const char*>(&dir[at + 33]), dir[at + 32]);
    // The extent is at byte 2 and the data length at byte 10; the offset is the record's absolute
    // position in the image file.
    if (stored == name) return {Le32(&dir[at + 2]), Le32(&dir[at + 10]), dirExtent * kBlock + at};
  }
  ADD_FAILURE() << "no record " << name << " in directory at block " << dirExtent;
  // On failure it returns an all-zero record.
  return {};
}

void PatchRecord(const std::string& isoPath, const IsoRecord& record, std::uint32_t extent, std::uint32_t size) {
  // Reads the first 18 bytes, which cover both fields, and writes them back, so the record's
  // neighbouring bytes keep their values.
  std::vector<unsigned char> head = ReadAt(isoPath, record.offset, 18);
  PutBoth32(&head[2], extent);
  PutBoth32(&head[10], size);
  std::fstream io(isoPath, std::ios::binary | std::ios::in | std::ios::out);
  io.seekp(static_cast<std::streamoff>(record.offset));
  io.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
}

}  // namespace brevane::test
