#pragma once

#include <cstdint>
#include <string>

namespace brevane::test {

// The three ways an image names its files.
enum class IsoFlavour { Plain, Joliet, RockRidge };
const char* FlavourName(IsoFlavour flavour);

// Makes an ISO of the folder tree with xorriso; fails the current test when it cannot.
void MakeIso(const std::string& tree, const std::string& isoPath, IsoFlavour flavour);

// Writes a file of `size` bytes whose content depends on seed, creating folders.
void WritePatternFile(const std::string& path, std::uint64_t size, unsigned seed = 1);
void WriteFile(const std::string& path, const std::string& bytes);

// Corrupting a plain ISO 9660 image: a directory record is found by the extent of
// the directory holding it and its stored name ("A", "F.TXT;1").
struct IsoRecord {
  std::uint32_t extent = 0;
  std::uint32_t size = 0;
  std::uint64_t offset = 0;  // of the record in the image file
};
std::uint32_t RootExtent(const std::string& isoPath);
IsoRecord FindRecord(const std::string& isoPath, std::uint32_t dirExtent, const std::string& name);
void PatchRecord(const std::string& isoPath, const IsoRecord& record, std::uint32_t extent, std::uint32_t size);

}  // namespace brevane::test
