#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace brevane {

class Resources;

// The embedded boot loader set, type "BIN". The four must come from one build of the
// boot loader: the boot sector loads exactly the loader it was built with.
inline constexpr int kLdLinuxSysResource = 115;   // ld_linux_sys: image + two ADV sectors
inline constexpr int kLdLinuxC32Resource = 9001;  // ld_linux_c32
inline constexpr int kBootSectorResource = 9002;  // syslinux_bootsect
inline constexpr int kMbrCodeResource = 9003;     // syslinux_mbr

inline constexpr std::size_t kSectorSize = 512;
inline constexpr std::size_t kMbrCodeSize = 440;
// Every auxiliary data vector sector begins with these two words.
inline constexpr std::uint32_t kAdvMagic1 = 0x5A2D2FA5;
inline constexpr std::uint32_t kAdvMagic2 = 0xA3041767;

struct SyslinuxImages {
  // The loader image: its sectors are the data sectors whose places the installer
  // patches in, and the words its checksum covers.
  std::span<const std::uint8_t> loader;
  // The auxiliary data vector sectors written after the image in ldlinux.sys; empty
  // for a loader whose file is the image alone.
  std::span<const std::uint8_t> adv;
  std::span<const std::uint8_t> bootSector;  // 512 bytes
  std::span<const std::uint8_t> mbrCode;     // 440 bytes
  // The core module that loaders of version 6 read from the volume; empty when the
  // loader needs none.
  std::span<const std::uint8_t> ldlinuxC32;
};

// Fetches the set from the resources and splits ldlinux.sys into image and auxiliary
// data vector. False when a piece is missing or has the wrong size.
[[nodiscard]] bool FindSyslinuxImages(const Resources& resources, SyslinuxImages& images);

}  // namespace brevane
