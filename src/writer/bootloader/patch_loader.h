#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <span>
#include <vector>

#include "writer/bootloader/syslinux_images.h"

namespace brevane {

inline constexpr std::uint32_t kPatchAreaMagic = 0x3EB202FE;

// A private, patchable copy of the loader and its boot sector template. The embedded
// images stay untouched, so installs never share state.
struct LoaderImage {
  // Written as ldlinux.sys: the image, then its auxiliary data vector sectors.
  std::vector<std::uint8_t> file;
  // The image's sectors. The loader reads them through the sector list; the checksum
  // covers exactly their words.
  std::size_t dataSectors = 0;
  std::array<std::uint8_t, 512> bootSector{};

  // The sector list needs the data sectors and the two sectors of the auxiliary data
  // vector after them.
  std::size_t listLength() const { return dataSectors + 2; }
  std::size_t checksumWords() const { return dataSectors * (kSectorSize / 4); }
};

LoaderImage MakeLoaderImage(const SyslinuxImages& images);

// Patches where the loader lies on the volume (sectors counted from the volume's first
// sector, in file order) into the loader and into the boot sector template: the first
// sector into the boot sector, the others as extents into the loader, the auxiliary
// data vector's two sectors, and the checksum. Returns the file's length, or -1 when
// the list is shorter than listLength() or the image's patch area cannot hold it; a
// build error is also written to `diag`.
long PatchLoader(LoaderImage& loader, std::span<const std::uint64_t> sectors, std::ostream& diag);

}  // namespace brevane
