/*
 * Tests the two ways a sector list for LDLINUX.SYS is built. FatSectorList reads a FAT volume
 * through a block device and follows the file's cluster chain. The FAT tests build real images
 * with mtools, fragment the file, and read the listed sectors back to compare bytes in order.
 * NtfsSectorList turns a file's runs into sector numbers, bounded by a volume size and a count
 * limit, and its tests check the order and the texts written to diag.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <sstream>

#include "boot_fixtures.h"
#include "platform/linux/mtools_file_system.h"
#include "support/temp_dir.h"
#include "writer/bootloader/fat_reader.h"
#include "writer/bootloader/install_boot_loader.h"
#include "writer/bootloader/little_endian.h"

namespace brevane {
namespace {

std::vector<std::uint8_t> Pattern(std::size_t size, std::uint8_t seed) {
  std::vector<std::uint8_t> bytes(size);
  // Byte i is seed + 31 * i + i / 512, modulo 256. Since 31 * 512 = 15872 is a multiple of 256,
  // the first two terms repeat every sector. The i / 512 term makes each 512-byte sector differ,
  // so a sector listed out of place changes the bytes read back.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 31 + i / 512);
  return bytes;
}

// One test volume: FAT width in bits, image size in KiB and sectors per cluster, all passed on to
// MakeFat.
struct Width {
  int bits;
  int kilobytes;
  int sectorsPerCluster;
};

// On each FAT width: a root directory that spans several sectors (clusters on FAT32)
// and a loader file split in two by a freed gap. The listed sectors, read back raw,
// must give the file's bytes in order.
TEST(FatSectorList, FollowsTheChainOnEveryFatWidth) {
  for (Width width : {Width{12, 2048, 2}, Width{16, 32768, 2}, Width{32, 40960, 1}}) {
    SCOPED_TRACE(width.bits);
    test::TempDir dir;
    const std::string image = dir / "fat.img";
    test::MakeFat(image, width.kilobytes, width.bits, width.sectorsPerCluster);
    MtoolsFileSystem fs(image);
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) {
      names.push_back(dir / ("file" + std::to_string(i) + ".txt"));
      test::WriteTextFile(names.back(), "x");
    }
    // mcopy takes its last argument as the destination, here the volume's root.
    names.push_back("::/");
    ASSERT_EQ(fs.run("mcopy", names), 0);
    ASSERT_EQ(fs.writeFile("gap.bin", Pattern(3000, 1)), 0);
    ASSERT_EQ(fs.writeFile("after.bin", Pattern(3000, 2)), 0);
    // Removing gap.bin leaves a free hole before after.bin, so the file written next is placed
    // partly in the hole and partly beyond after.bin.
    ASSERT_EQ(fs.remove("gap.bin"), 0);
    if (width.bits == 32) {
      // FAT32 keeps a next-free hint in its information sector; forgetting it makes the
      // next file start in the gap, as on a volume that has seen some use.
      const std::uint64_t info = le::Get16(test::ReadImage(image, 0, 512), 48);
      test::ImageRange raw(image, 0);
      const std::uint8_t unknown[4] = {0xFF, 0xFF, 0xFF, 0xFF};
      std::size_t wrote = 0;
      ASSERT_EQ(raw.write(info * 512 + 492, unknown, wrote), 0);
    }
    // Long enough for its chain to cross FAT sector boundaries, where 12-bit entries
    // are split between two sectors.
    const std::vector<std::uint8_t> loader = Pattern(400000, 3);
    ASSERT_EQ(fs.writeFile("ldlinux.sys", loader), 0);

    test::ImageRange volume(image, 0);
    // The reader fetches sectors by number and fails on any error or short read.
    std::optional<FatReader> fat = FatReader::Open([&](std::uint64_t sector, std::span<std::uint8_t, 512> buffer) {
      std::size_t got = 0;
      return volume.read(sector * 512, buffer, got) == 0 && got == 512;
    });
    ASSERT_TRUE(fat.has_value());
    EXPECT_EQ(fat->width(), width.bits);

    std::ostringstream diag;
    std::vector<std::uint64_t> sectors;
    // A limit of 1000 is more than the file needs, so the whole chain is listed.
    ASSERT_TRUE(FatSectorList(volume, 1000, sectors, diag));
    EXPECT_EQ(diag.str(), "");
    const std::size_t fileSectors = (loader.size() + 511) / 512;
    const std::size_t clusterSectors = static_cast<std::size_t>(width.sectorsPerCluster);
    // 400000 bytes take 782 sectors, and 782 is already a whole number of 2-sector clusters, so
    // every width expects 782 entries.
    ASSERT_EQ(sectors.size(), (fileSectors + clusterSectors - 1) / clusterSectors * clusterSectors);
    bool split = false;
    for (std::size_t i = 1; i < sectors.size(); ++i) split |= sectors[i] != sectors[i - 1] + 1;
    EXPECT_TRUE(split) << "the fixture should have fragmented the file";
    std::vector<std::uint8_t> read;
    for (std::uint64_t s : sectors) {
      std::vector<std::uint8_t> bytes = test::ReadImage(image, s * 512, 512);
      read.insert(read.end(), bytes.begin(), bytes.end());
    }
    // Drops the unused tail of the last sector before comparing.
    read.resize(loader.size());
    EXPECT_EQ(read, loader);

    // With a limit of 10 the list holds just 10 sectors, and it replaces the earlier contents
    // rather than appending to them.
    ASSERT_TRUE(FatSectorList(volume, 10, sectors, diag));
    EXPECT_EQ(sectors.size(), 10u);
  }
}

TEST(FatSectorList, VolumesItCannotUse) {
  test::TempDir dir;
  std::ostringstream diag;
  // Starts non-empty so the empty-volume case shows that the list is cleared.
  std::vector<std::uint64_t> sectors{1, 2, 3};

  const std::string empty = dir / "empty.img";
  test::MakeFat(empty, 1024, 12, 1);
  test::ImageRange emptyVolume(empty, 0);
  EXPECT_TRUE(FatSectorList(emptyVolume, 75, sectors, diag));
  EXPECT_TRUE(sectors.empty()) << "no LDLINUX.SYS, nothing listed";

  const std::string large = dir / "4k.img";
  // Logical sectors of 4096 bytes are refused.
  test::MakeFat(large, 65536, 16, 1, "-S 4096");
  test::ImageRange largeVolume(large, 0);
  EXPECT_FALSE(FatSectorList(largeVolume, 75, sectors, diag));

  test::MemoryDevice failing(1 << 20);
  failing.readError = EIO;
  EXPECT_FALSE(FatSectorList(failing, 75, sectors, diag));
  EXPECT_EQ(diag.str(), "Cannot read sector 0\n");
}

TEST(NtfsSectorList, MapsRunsInFileOrder) {
  std::ostringstream diag;
  std::vector<std::uint64_t> sectors;
  const std::vector<Extent> runs = {{0, 800, 8}, {8, 96, 16}, {24, 5000, 200}};
  // Each run is {file offset, volume start, length}, e.g. 800 to 807 for the first. The limit of
  // 30 takes 8 + 16 sectors and then only 6 of the third run.
  ASSERT_TRUE(NtfsSectorList(runs, 10000, 30, sectors, diag));
  std::vector<std::uint64_t> expected;
  for (std::uint64_t s = 800; s < 808; ++s) expected.push_back(s);
  for (std::uint64_t s = 96; s < 112; ++s) expected.push_back(s);
  for (std::uint64_t s = 5000; s < 5006; ++s) expected.push_back(s);
  EXPECT_EQ(sectors, expected);
  EXPECT_EQ(diag.str(), "");

  // A short file lists what it has; the patch step then refuses it.
  ASSERT_TRUE(NtfsSectorList(std::vector<Extent>{{0, 800, 8}}, 10000, 30, sectors, diag));
  EXPECT_EQ(sectors.size(), 8u);
}

TEST(NtfsSectorList, RefusesHolesAndRunsOffTheVolume) {
  struct Bad {
    const char* name;
    std::vector<Extent> runs;
    const char* text;
  };
  // The hole skips file sectors 8 to 15, 9990 + 16 runs past the 10000-sector volume, and a length
  // of 2^64 - 1 wraps when added to 5.
  const Bad bad[] = {
      {"hole", {{0, 800, 8}, {16, 900, 8}}, "Could not translate LDLINUX.SYS LCN to disk LBA: Invalid argument\n"},
      {"past the end",
       {{0, 9990, 16}},
       "Could not translate LDLINUX.SYS LCN to disk LBA: Numerical result out of range\n"},
      {"wrapping",
       {{0, 5, ~std::uint64_t{0}}},
       "Could not translate LDLINUX.SYS LCN to disk LBA: Numerical result out of range\n"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.name);
    std::ostringstream diag;
    std::vector<std::uint64_t> sectors;
    EXPECT_FALSE(NtfsSectorList(b.runs, 10000, 30, sectors, diag));
    EXPECT_EQ(diag.str(), b.text);
  }
}

}  // namespace
}  // namespace brevane
