/*
 * End-to-end tests of InstallBootLoader on three kinds of target. A partitioned FAT16 image made
 * by sfdisk and mkfs.fat receives the distribution's loader through mtools and is checked by
 * reading the image back as the boot code would. A bare FAT12 image receives the synthetic
 * old-layout loader, showing how cluster size decides success. The in-memory NtfsStick, whose
 * files lie at fixed runs, checks the run patching, the backup boot sector and each failure code
 * and message. LoadAsAtBoot and test::ReadPatchedLoader together rebuild the loader from the
 * sectors the patched fields point to.
 */
#include "writer/bootloader/install_boot_loader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <sstream>

#include "boot_fixtures.h"
#include "brevane_syslinux_images.h"
#include "platform/linux/mtools_file_system.h"
#include "platform/resources.h"
#include "support/temp_dir.h"
#include "writer/bootloader/little_endian.h"
#include "writer/bootloader/patch_loader.h"

namespace brevane {
namespace {

SyslinuxImages DistributionImages() {
  // Built once and kept for the whole run; a failed lookup records a test failure but still
  // returns the images.
  static EmbeddedResources resources(embedded::brevane_syslinux_images());
  SyslinuxImages images;
  EXPECT_TRUE(FindSyslinuxImages(resources, images));
  return images;
}

std::vector<std::uint8_t> Bytes(std::span<const std::uint8_t> s) {
  return {s.begin(), s.end()};
}

// Loads the loader the way the boot code will: the boot sector's pointer, then the
// extents, then the auxiliary data sectors; returns the bytes found there.
std::vector<std::uint8_t> LoadAsAtBoot(const std::function<std::vector<std::uint8_t>(std::uint64_t)>& sector,
                                       const test::PatchedLoader& p) {
  // One sector from the boot sector's pointer, then every extent sector in order, then the two
  // auxiliary sectors. For the distribution loader that is 1 + 113 + 2 = 116 sectors, the
  // 59392-byte file.
  std::vector<std::uint8_t> loaded = sector(p.firstSector);
  for (auto [start, count] : p.extents) {
    for (std::uint64_t s = start; s < start + count; ++s) {
      std::vector<std::uint8_t> bytes = sector(s);
      loaded.insert(loaded.end(), bytes.begin(), bytes.end());
    }
  }
  for (std::uint64_t s : p.adv) {
    std::vector<std::uint8_t> bytes = sector(s);
    loaded.insert(loaded.end(), bytes.begin(), bytes.end());
  }
  return loaded;
}

std::string Attributes(MtoolsFileSystem& files, const std::string& path) {
  std::string out;
  files.run("mattrib", {MtoolsFileSystem::DrivePath(path)}, &out);
  // Keeps only the attribute columns that mattrib prints before the file's drive path.
  return out.substr(0, out.find("::"));
}

// The distribution's loader on a FAT volume in the first partition of an image, as a
// stick formatted with FAT would be: everything read back from the image.
TEST(InstallBootLoader, MakesAPartitionedFatImageBootable) {
  test::TempDir dir;
  const std::string image = dir / "disk.img";
  // 64 MB, FAT16, 4 sectors per cluster; the partition is 63 * 2048 = 129024 sectors long.
  const std::uint64_t partitionSectors = test::MakePartitionedFat(image, 64, 16, 4);
  const std::vector<std::uint8_t> mbrBefore = test::ReadImage(image, 0, 512);
  const std::vector<std::uint8_t> bootBefore = test::ReadImage(image, test::kPartitionOffset, 512);
  const SyslinuxImages images = DistributionImages();

  test::ImageRange volume(image, test::kPartitionOffset);
  test::ImageRange disk(image, 0);
  MtoolsFileSystem files(image, test::kPartitionOffset);
  BootTarget target{volume, partitionSectors, files, disk, 512, 1};

  for (int round = 0; round < 2; ++round) {  // the second install replaces the first
    SCOPED_TRACE(round);
    std::ostringstream diag;
    ASSERT_EQ(InstallBootLoader(target, images, diag), 0);
    EXPECT_EQ(diag.str(), "");

    const std::vector<std::uint8_t> mbr = test::ReadImage(image, 0, 512);
    EXPECT_TRUE(std::equal(images.mbrCode.begin(), images.mbrCode.end(), mbr.begin()));
    // Everything after the 440 bytes of code must be as before, except byte 446, the first
    // partition entry's boot flag, which becomes 0x80 (active).
    std::vector<std::uint8_t> table(mbrBefore.begin() + 440, mbrBefore.end());
    table[446 - 440] = 0x80;
    EXPECT_EQ(std::vector<std::uint8_t>(mbr.begin() + 440, mbr.end()), table);

    const std::vector<std::uint8_t> boot = test::ReadImage(image, test::kPartitionOffset, 512);
    // The jump and name (bytes 0 to 10) and the code from byte 292 on come from the loader; bytes
    // 11 to 89 come from the volume; bytes 90 to 291 are not compared.
    EXPECT_TRUE(std::equal(boot.begin() + 11, boot.begin() + 90, bootBefore.begin() + 11)) << "parameter block";
    EXPECT_TRUE(std::equal(boot.begin(), boot.begin() + 11, images.bootSector.begin()));
    EXPECT_TRUE(std::equal(boot.begin() + 292, boot.end(), images.bootSector.begin() + 292));

    std::string text;
    ASSERT_EQ(files.readFile("ldlinux.sys", text), 0);
    const std::vector<std::uint8_t> file(text.begin(), text.end());
    // 59392 bytes is 116 sectors: 14592 words * 4 = 58368 bytes, the 114 data sectors, plus two
    // auxiliary sectors.
    ASSERT_EQ(file.size(), 59392u);
    const test::PatchedLoader p = test::ReadPatchedLoader(file, boot);
    EXPECT_EQ(p.dataSectors, 114);
    EXPECT_EQ(p.words, 14592u);
    // After patching, the 32-bit words named by the patch area must add up, with wraparound, to
    // the magic value.
    EXPECT_EQ(p.sum, kPatchAreaMagic);
    auto sector = [&](std::uint64_t s) { return test::ReadImage(image, test::kPartitionOffset + s * 512, 512); };
    EXPECT_EQ(LoadAsAtBoot(sector, p), file) << "the sectors patched in are the file's, in order";

    // The mattrib letters are archive, then system, hidden and read-only.
    EXPECT_EQ(Attributes(files, "ldlinux.sys"), "  A  SHR     ");
    EXPECT_EQ(Attributes(files, "ldlinux.c32"), "  A  SHR     ");
    ASSERT_EQ(files.readFile("ldlinux.c32", text), 0);
    EXPECT_EQ(std::vector<std::uint8_t>(text.begin(), text.end()), Bytes(images.ldlinuxC32));
  }
  std::string output;
  const std::string partition = dir / "partition.img";
  // Copies the partition out from 1 MiB and runs a read-only fsck.fat, so the two installs must
  // leave the FAT consistent.
  EXPECT_EQ(test::RunCommand("dd if='" + image + "' of='" + partition + "' bs=1M skip=1 status=none && fsck.fat -n '" +
                                 partition + "'",
                             &output),
            0)
      << output;
}

// The old loader's file is its 73 sectors alone, and its list wants 75: with 1 KiB
// clusters the file's clusters hold only 74, with 2 KiB clusters they hold 76.
TEST(InstallBootLoader, ClusterSizeDecidesForTheOldLayout) {
  const test::SyntheticLoader synthetic = test::MakeSyntheticLoader();
  struct Case {
    int sectorsPerCluster;
    int result;
  };
  // 2 sectors per cluster is the 1 KiB case, which fails with -11; 4 is the 2 KiB case, which
  // succeeds.
  for (Case c : {Case{2, -11}, Case{4, 0}}) {
    SCOPED_TRACE(c.sectorsPerCluster);
    test::TempDir dir;
    const std::string image = dir / "fat.img";
    // 4096 KiB as FAT12, matching the 8192 sectors given to the target.
    test::MakeFat(image, 4096, 12, c.sectorsPerCluster);
    const std::vector<std::uint8_t> bootBefore = test::ReadImage(image, 0, 512);
    test::ImageRange volume(image, 0);
    MtoolsFileSystem files(image);
    // No partition table: the disk's first sector is the volume's boot sector.
    BootTarget target{volume, 8192, files, volume, 512, 0};
    std::ostringstream diag;
    ASSERT_EQ(InstallBootLoader(target, synthetic.images(), diag), c.result);
    EXPECT_EQ(diag.str(), "");

    std::string text;
    ASSERT_EQ(files.readFile("ldlinux.sys", text), 0);
    const std::vector<std::uint8_t> file(text.begin(), text.end());
    ASSERT_EQ(file.size(), 37376u);
    const std::vector<std::uint8_t> boot = test::ReadImage(image, 0, 512);
    // On -11, the file keeps the unpatched image and the boot sector keeps its previous bytes.
    if (c.result != 0) {
      EXPECT_EQ(file, synthetic.image) << "a complete but unpatched loader stays";
      EXPECT_EQ(boot, bootBefore);
      continue;
    }
    EXPECT_TRUE(std::equal(boot.begin() + 11, boot.begin() + 90, bootBefore.begin() + 11));
    // No partition table, so no master boot record code: the first sector keeps the
    // loader's boot code.
    EXPECT_TRUE(std::equal(boot.begin() + 292, boot.begin() + 510, synthetic.bootSector.begin() + 292));
    const test::PatchedLoader p = test::ReadPatchedLoader(file, boot);
    EXPECT_EQ(p.sum, kPatchAreaMagic);
    auto sector = [&](std::uint64_t s) { return test::ReadImage(image, s * 512, 512); };
    std::vector<std::uint8_t> loaded = LoadAsAtBoot(sector, p);
    // 1 sector, plus the extents, plus 2 auxiliary sectors make 75, the count the old layout's
    // list needs; trimming to the file's 73 sectors drops the auxiliary ones before comparing.
    ASSERT_EQ(loaded.size(), 75u * 512);
    loaded.resize(file.size());
    EXPECT_EQ(loaded, file);
    // The auxiliary data pointers name the two sectors after the file in its last cluster.
    EXPECT_EQ(p.adv[1], p.adv[0] + 1);
  }
}

// An NTFS-like volume in memory whose files lie at known runs: the volume's own sector
// map, the backup boot sector, and every failure the installer reports.
struct NtfsStick {
  static constexpr std::uint64_t kVolumeSectors = 8192;

  NtfsStick()
      : volume(kVolumeSectors * 512), disk(4096), files(volume, {{0, 3000, 40}, {40, 100, 50}, {90, 6000, 26}}) {
    // A sector of 0x5A filler with NTFS parameter block fields set: OEM name, 512 bytes per
    // sector, 8 sectors per cluster, media 0xF8, and the FAT-only fields zero.
    std::span<std::uint8_t> boot(volume.bytes.data(), 512);
    std::fill(boot.begin(), boot.end(), 0x5A);
    const char oem[] = "NTFS    ";
    std::copy_n(oem, 8, boot.begin() + 3);
    le::Put16(boot, 11, 512);
    boot[13] = 8;
    le::Put16(boot, 14, 0);
    boot[16] = 0;
    le::Put16(boot, 17, 0);
    le::Put16(boot, 19, 0);
    boot[21] = 0xF8;
    le::Put16(boot, 22, 0);
    le::Put32(boot, 32, 0);
    // Total sectors is one less than the volume, and the test then expects the backup boot sector
    // in the last sector, 8191.
    le::Put64(boot, 40, kVolumeSectors - 1);
    bootBefore.assign(boot.begin(), boot.end());
    // Gives the disk the 0x55 0xAA signature that a master boot record carries.
    disk.bytes[510] = 0x55;
    disk.bytes[511] = 0xAA;
  }

  std::vector<std::uint8_t> sector(std::uint64_t s) const {
    return {volume.bytes.begin() + static_cast<std::ptrdiff_t>(s * 512),
            volume.bytes.begin() + static_cast<std::ptrdiff_t>(s * 512 + 512)};
  }

  // Copying is deleted because files and target hold references to this object's own volume, disk
  // and files.
  NtfsStick(const NtfsStick&) = delete;
  NtfsStick& operator=(const NtfsStick&) = delete;

  // Declared before files and target, which are built from references to them, since members
  // initialize in declaration order.
  test::MemoryDevice volume;
  test::MemoryDevice disk;
  test::LaidOutFiles files;
  BootTarget target{volume, kVolumeSectors, files, disk, 512, 1};
  std::vector<std::uint8_t> bootBefore;
  SyslinuxImages images = DistributionImages();
};

TEST(InstallBootLoaderOnNtfs, PatchesTheRunsAndTheBackupBootSector) {
  NtfsStick t;
  test::MemoryDevice& volume = t.volume;
  const SyslinuxImages& images = t.images;
  auto sector = [&](std::uint64_t s) { return t.sector(s); };
  const std::uint64_t kVolumeSectors = NtfsStick::kVolumeSectors;
  std::ostringstream diag;
  ASSERT_EQ(InstallBootLoader(t.target, images, diag), 0);
  EXPECT_EQ(diag.str(), "");

  const std::vector<std::uint8_t> boot = sector(0);
  EXPECT_EQ(sector(kVolumeSectors - 1), boot);
  EXPECT_TRUE(std::equal(boot.begin(), boot.begin() + 3, images.bootSector.begin()));
  EXPECT_TRUE(std::equal(boot.begin() + 3, boot.begin() + 84, t.bootBefore.begin() + 3)) << "NTFS parameter block";

  // The first run holds the patch area and the extent table: read them from there.
  std::vector<std::uint8_t> firstRun(volume.bytes.begin() + 3000 * 512, volume.bytes.begin() + 3040 * 512);
  test::PatchedLoader p = test::ReadPatchedLoader(firstRun, boot);
  // The boot sector pointer takes sector 3000, so the first extent starts at 3001 with 39 sectors.
  // The last run's final 2 sectors, 6024 and 6025, are the auxiliary pointers: 1 + 39 + 50 + 24 +
  // 2 = 116.
  EXPECT_EQ(p.firstSector, 3000u);
  using E = std::pair<std::uint64_t, std::uint16_t>;
  EXPECT_EQ(p.extents, (std::vector<E>{{3001, 39}, {100, 50}, {6000, 24}}));
  EXPECT_EQ(p.adv[0], 6024u);
  EXPECT_EQ(p.adv[1], 6025u);
  std::vector<std::uint8_t> file = LoadAsAtBoot([&](std::uint64_t s) { return sector(s); }, p);
  EXPECT_EQ(test::ReadPatchedLoader(file, boot).sum, kPatchAreaMagic);
  // The auxiliary data begins at byte 58368, right after the 114 data sectors.
  EXPECT_TRUE(std::equal(images.adv.begin(), images.adv.end(), file.begin() + 58368));

  EXPECT_TRUE(std::equal(images.mbrCode.begin(), images.mbrCode.end(), t.disk.bytes.begin()));
  EXPECT_EQ(t.disk.bytes[446], 0x80);
  const FileAttributes hidden{true, true, true};
  EXPECT_EQ(t.files.files.at("ldlinux.sys").attributes, hidden);
  EXPECT_EQ(t.files.files.at("ldlinux.c32").attributes, hidden);
  EXPECT_EQ(t.files.files.at("ldlinux.c32").bytes, Bytes(images.ldlinuxC32));
}

TEST(InstallBootLoaderOnNtfs, ReportsEveryFailure) {
  struct Case {
    const char* name;
    std::function<void(NtfsStick&)> arrange;
    int result;
    const char* text;
  };
  // Each case arranges one failure. The last two affect only the master boot record step, so the
  // install still returns 0 and just prints a message.
  const Case cases[] = {
      {"boot sector unreadable", [](NtfsStick& t) { t.volume.readError = EIO; }, -4,
       "Reading boot sector: Input/output error\n"},
      {"boot sector short", [](NtfsStick& t) { t.volume.shortReadBy = 1; }, -5,
       "Could not read the whole boot sector\n"},
      {"not a volume", [](NtfsStick& t) { std::fill_n(t.volume.bytes.begin(), 512, 0); }, 1,
       "invalid media signature (not an FAT/NTFS volume?)\n"},
      {"loader not created", [](NtfsStick& t) { t.files.createError = EACCES; }, -6,
       "Unable to create ldlinux.sys: Permission denied\n"},
      {"loader not written", [](NtfsStick& t) { t.files.writeError = ENOSPC; }, -7,
       "Could not write ldlinux.sys: No space left on device\n"},
      {"loader not flushed", [](NtfsStick& t) { t.files.closeError = EIO; }, -9,
       "FlushFileBuffers failed: Input/output error\n"},
      {"no runs", [](NtfsStick& t) { t.files.extentsError = EIO; }, 1,
       "Could not fetch NTFS volume info: Input/output error\n"},
      {"runs too short",
       [](NtfsStick& t) {
         // A single 100-sector run for a 116-sector file: the installer returns -11 and prints
         // nothing.
         t.files.layout = {{0, 3000, 100}};
       },
       -11, ""},
      {"patched loader not written", [](NtfsStick& t) { t.volume.failWriteAt = 3000 * 512; }, -7,
       "Could not write ldlinux.sys: Input/output error\n"},
      {"boot sector not written", [](NtfsStick& t) { t.volume.failWriteAt = 0; }, 5,
       "Could not write the whole boot sector\n"},
      {"backup boot sector not written",
       [](NtfsStick& t) { t.volume.failWriteAt = (NtfsStick::kVolumeSectors - 1) * 512; }, 5,
       "Could not write the whole boot sector\n"},
      {"no device number", [](NtfsStick& t) { t.target.partitionNumber = -1; }, 0,
       "Could not find device number for updating MBR; continuing...\n"},
      {"disk with 4 KiB sectors", [](NtfsStick& t) { t.target.diskSectorSize = 4096; }, 0,
       "Error: Sector size of this drive is 4096; must be 512\n"
       "Did not successfully update the MBR; continuing...\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh stick per case, so a fault injected by one case never reaches the next.
    NtfsStick t;
    c.arrange(t);
    std::ostringstream diag;
    EXPECT_EQ(InstallBootLoader(t.target, t.images, diag), c.result);
    EXPECT_EQ(diag.str(), c.text);
  }
}

}  // namespace
}  // namespace brevane
