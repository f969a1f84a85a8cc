/*
 * Checks that PatchLoader records a loader's sector list where the boot sector and the patch area
 * expect it. The first listed sector goes into the boot sector, the other data sectors go in as
 * extents, and the two auxiliary sectors follow, with a checksum that comes out to
 * kPatchAreaMagic. Each test builds a LoaderImage with MakeLoaderImage from a synthetic or an
 * embedded image set and patches it with a list of disk sectors. It then reads the result back
 * with ReadPatchedLoader. A list that is too short returns -1 and leaves the file bytes unchanged.
 */
#include "writer/bootloader/patch_loader.h"

#include <gtest/gtest.h>

#include <numeric>
#include <sstream>

#include "boot_fixtures.h"
#include "brevane_syslinux_images.h"
#include "platform/resources.h"
#include "writer/bootloader/little_endian.h"

namespace brevane {
namespace {

// Builds count consecutive sector numbers starting at first, e.g. Contiguous(1000, 3) gives 1000,
// 1001, 1002.
std::vector<std::uint64_t> Contiguous(std::uint64_t first, std::size_t count) {
  std::vector<std::uint64_t> sectors(count);
  std::iota(sectors.begin(), sectors.end(), first);
  return sectors;
}

TEST(PatchLoader, ContiguousFileOfTheOldLayout) {
  test::SyntheticLoader synthetic = test::MakeSyntheticLoader();
  LoaderImage loader = MakeLoaderImage(synthetic.images());
  // The 73 data sectors plus 2 auxiliary sectors make a list of 75, and 73 sectors of 512 bytes
  // hold 73 * 128 = 9344 four-byte checksum words.
  EXPECT_EQ(loader.dataSectors, 73u);
  EXPECT_EQ(loader.listLength(), 75u);
  EXPECT_EQ(loader.checksumWords(), 9344u);

  std::ostringstream diag;
  // The result here equals 73 * 512 = 37376.
  ASSERT_EQ(PatchLoader(loader, Contiguous(1000, 75), diag), 37376);
  EXPECT_EQ(diag.str(), "");

  test::PatchedLoader p = test::ReadPatchedLoader(loader.file, loader.bootSector);
  EXPECT_EQ(p.firstSector, 1000u);
  ASSERT_EQ(p.extents.size(), 1u);
  // Sector 1000 is stored in the boot sector, so the single extent covers the other 72 data
  // sectors, 1001 to 1072, and the auxiliary sectors are the next two list entries, 1073 and 1074.
  EXPECT_EQ(p.extents[0], std::make_pair(std::uint64_t{1001}, std::uint16_t{72}));
  EXPECT_EQ(p.adv[0], 1073u);
  EXPECT_EQ(p.adv[1], 1074u);
  EXPECT_EQ(p.dataSectors, 73);
  EXPECT_EQ(p.advSectors, 2);
  EXPECT_EQ(p.words, 9344u);
  EXPECT_EQ(p.sum, kPatchAreaMagic);
  // The stray unaligned magic before the patch area is not taken for it.
  EXPECT_EQ(le::Get32(loader.file, 18), kPatchAreaMagic);
  // Only the patch fields of the boot sector change.
  for (std::size_t i = 0; i < 512; ++i) {
    // Only these two four-byte ranges of the boot sector may differ from the synthetic original.
    if (i >= 282 && i < 286) continue;
    if (i >= 288 && i < 292) continue;
    ASSERT_EQ(loader.bootSector[i], synthetic.bootSector[i]) << "byte " << i;
  }
}

TEST(PatchLoader, ExtentsBreakAtGapsAndAtTheTransferLimit) {
  // 300 data sectors: a run of 200 (longer than one transfer), a jump, then a run that
  // starts above 2 TiB so the first sector's high half matters too.
  test::SyntheticLoader synthetic = test::MakeSyntheticLoader(300, 302);
  LoaderImage loader = MakeLoaderImage(synthetic.images());
  const std::uint64_t high = (std::uint64_t{1} << 32) + 5;
  std::vector<std::uint64_t> sectors = Contiguous(high, 200);
  std::vector<std::uint64_t> rest = Contiguous(7000, 102);
  sectors.insert(sectors.end(), rest.begin(), rest.end());

  std::ostringstream diag;
  ASSERT_GT(PatchLoader(loader, sectors, diag), 0);
  test::PatchedLoader p = test::ReadPatchedLoader(loader.file, loader.bootSector);
  EXPECT_EQ(p.firstSector, high);
  using E = std::pair<std::uint64_t, std::uint16_t>;
  // The 199 high sectors after the first are split at the transfer limit into 127 and 72, the
  // remaining 300 - 1 - 199 = 100 data sectors form the run at 7000, and the last two list
  // entries, 7100 and 7101, are the auxiliary sectors.
  EXPECT_EQ(p.extents, (std::vector<E>{{high + 1, 127}, {high + 128, 72}, {7000, 100}}));
  EXPECT_EQ(p.adv[0], 7100u);
  EXPECT_EQ(p.adv[1], 7101u);
  EXPECT_EQ(p.sum, kPatchAreaMagic);
}

TEST(PatchLoader, RefusesShortListsAndSmallPatchAreas) {
  std::ostringstream diag;
  LoaderImage loader = MakeLoaderImage(test::MakeSyntheticLoader().images());
  const std::vector<std::uint8_t> before = loader.file;
  // 74 sectors is one short of listLength 75, so the call is refused with no message and the file
  // stays byte for byte the same.
  EXPECT_EQ(PatchLoader(loader, Contiguous(1000, 74), diag), -1);
  EXPECT_EQ(diag.str(), "");
  EXPECT_EQ(loader.file, before);

  // The last argument caps the extent space too tightly for this list.
  LoaderImage cramped = MakeLoaderImage(test::MakeSyntheticLoader(73, 74).images());
  EXPECT_EQ(PatchLoader(cramped, Contiguous(1000, 75), diag), -1);
  EXPECT_EQ(diag.str(), "Insufficient extent space, build error!\n");

  // An extent table that would run past the image is refused the same way.
  test::SyntheticLoader synthetic = test::MakeSyntheticLoader();
  // Writes 60000 into the 16-bit field at 0x80 + 2 * 6 = 0x8C of the image, so the extent table it
  // describes extends past the image.
  le::Put16(synthetic.image, 0x80 + 2 * 6, 60000);
  LoaderImage overflowing = MakeLoaderImage(synthetic.images());
  diag.str("");
  EXPECT_EQ(PatchLoader(overflowing, Contiguous(1000, 75), diag), -1);
  EXPECT_EQ(diag.str(), "Insufficient extent space, build error!\n");
}

TEST(SyslinuxImages, TheDistributionSetAndItsNumbers) {
  EmbeddedResources resources(embedded::brevane_syslinux_images());
  SyslinuxImages images;
  ASSERT_TRUE(FindSyslinuxImages(resources, images));
  // 1024 bytes of auxiliary data are 2 sectors, which leaves 58368 bytes: 114 data sectors, 116
  // listed sectors and 114 * 128 = 14592 checksum words.
  EXPECT_EQ(images.loader.size() + images.adv.size(), 59392u);
  EXPECT_EQ(images.adv.size(), 1024u);
  EXPECT_EQ(images.mbrCode.size(), 440u);
  EXPECT_EQ(images.bootSector.size(), 512u);
  EXPECT_FALSE(images.ldlinuxC32.empty());

  LoaderImage loader = MakeLoaderImage(images);
  EXPECT_EQ(loader.dataSectors, 114u);
  EXPECT_EQ(loader.listLength(), 116u);
  EXPECT_EQ(loader.checksumWords(), 14592u);

  const std::vector<std::uint8_t> pristine(images.loader.begin(), images.loader.end());
  std::ostringstream diag;
  // Returns 116 * 512 = 59392 here.
  ASSERT_EQ(PatchLoader(loader, Contiguous(2048, 116), diag), 59392);
  test::PatchedLoader p = test::ReadPatchedLoader(loader.file, loader.bootSector);
  EXPECT_EQ(p.firstSector, 2048u);
  ASSERT_EQ(p.extents.size(), 1u);
  EXPECT_EQ(p.extents[0], std::make_pair(std::uint64_t{2049}, std::uint16_t{113}));
  // The auxiliary sectors follow the data on disk at 2048 + 114 = 2162, and in the file they start
  // at 114 * 512 = 58368.
  EXPECT_EQ(p.adv[0], 2162u);
  EXPECT_EQ(p.adv[1], 2163u);
  EXPECT_EQ(p.sum, kPatchAreaMagic);
  // The auxiliary data sectors travel unchanged, and the embedded image is not touched.
  EXPECT_TRUE(std::equal(images.adv.begin(), images.adv.end(), loader.file.begin() + 58368));
  EXPECT_TRUE(std::equal(pristine.begin(), pristine.end(), images.loader.begin()));
}

TEST(SyslinuxImages, IncompleteSetIsRefused) {
  test::SyntheticLoader synthetic = test::MakeSyntheticLoader();
  // The last entry borrows the MBR code bytes as its content.
  const EmbeddedResource table[] = {
      {kLdLinuxSysResource, "BIN", "ld_linux_sys", synthetic.image.data(), synthetic.image.size()},
      {kBootSectorResource, "BIN", "syslinux_bootsect", synthetic.bootSector.data(), synthetic.bootSector.size()},
      {kMbrCodeResource, "BIN", "syslinux_mbr", synthetic.mbrCode.data(), synthetic.mbrCode.size()},
      {kLdLinuxC32Resource, "BIN", "ld_linux_c32", synthetic.mbrCode.data(), synthetic.mbrCode.size()},
  };
  SyslinuxImages images;
  // The synthetic image has no auxiliary data sectors at its end.
  EXPECT_FALSE(FindSyslinuxImages(EmbeddedResources(table), images));
  // Dropping the first entry also removes the loader image itself, which is refused as well.
  EXPECT_FALSE(FindSyslinuxImages(EmbeddedResources(std::span(table).subspan(1)), images));
}

}  // namespace
}  // namespace brevane
