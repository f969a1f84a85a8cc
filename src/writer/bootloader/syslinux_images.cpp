/*
 * Looks up the four embedded boot loader pieces and rejects the set unless each has its expected
 * size. It then splits ldlinux.sys into the loader image and its trailing two ADV sectors.
 */
#include "writer/bootloader/syslinux_images.h"

#include "platform/resources.h"
#include "writer/bootloader/little_endian.h"

namespace brevane {

bool FindSyslinuxImages(const Resources& resources, SyslinuxImages& images) {
  auto sys = resources.find(kLdLinuxSysResource, "BIN");
  auto c32 = resources.find(kLdLinuxC32Resource, "BIN");
  auto boot = resources.find(kBootSectorResource, "BIN");
  auto mbr = resources.find(kMbrCodeResource, "BIN");
  if (!sys || !c32 || !boot || !mbr) return false;
  if (boot->size() != kSectorSize || mbr->size() != kMbrCodeSize) return false;
  // At least four sectors leave two for the image after the two ADV sectors.
  if (sys->size() % kSectorSize != 0 || sys->size() < 4 * kSectorSize) return false;

  // ldlinux.sys is embedded as the installer writes it, so its tail is the ADV.
  const std::size_t advBytes = 2 * kSectorSize;
  const std::size_t imageBytes = sys->size() - advBytes;
  // Both ADV sectors must start with the two magic words.
  for (std::size_t at = imageBytes; at < sys->size(); at += kSectorSize) {
    if (le::Get32(*sys, at) != kAdvMagic1 || le::Get32(*sys, at + 4) != kAdvMagic2) return false;
  }
  images.loader = sys->first(imageBytes);
  images.adv = sys->subspan(imageBytes);
  images.bootSector = *boot;
  images.mbrCode = *mbr;
  images.ldlinuxC32 = *c32;
  return true;
}

}  // namespace brevane
