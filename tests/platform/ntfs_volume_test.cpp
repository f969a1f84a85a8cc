/*
 * Tests NtfsVolume on a freshly formatted image and then checks its work with the ntfs-3g
 * command-line tools. The fixture formats a 64 MiB image, opens it as an ImageFile and mounts its
 * partition writable. Each test drives the volume's calls, and where it wants outside proof it
 * calls Unmount. Unmount closes the volume, drops the device, copies the partition into a file of
 * its own and has ntfsfix check it. After Unmount volume_ is null, so every call on the volume has
 * to come before it.
 */
#include "platform/linux/ntfs_volume.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <random>

#include "platform/target.h"
#include "target_fixtures.h"

namespace brevane {
namespace {

using test::kMiB;
using test::Shell;

// The same size and seed always give the same bytes, so a failure repeats. Each byte is the low
// eight bits of one generator output.
std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(size, '\0');
  for (char& c : s) c = static_cast<char>(gen());
  return s;
}

// A freshly formatted 64 MiB image with its volume mounted.
class NtfsVolumeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    image_ = dir_ / "stick.img";
    test::FormatImage(dir_, image_, kImageSize, "VOLTEST");
    ASSERT_EQ(ImageFile::Open(image_, true, device_), 0);
    // The false is the read-only flag; the read-only test reopens with true and then gets EROFS.
    ASSERT_EQ(NtfsVolume::Open(*device_, kPartitionOffset, PartitionSizeFor(kImageSize), false, volume_), 0);
  }

  // Unmounts and gives the partition to the ntfs-3g tools.
  std::string Unmount() {
    // close must succeed first. volume_ is then reset ahead of device_, the device it was opened
    // on, and both are gone before the image is copied.
    EXPECT_EQ(volume_->close(), 0);
    volume_.reset();
    device_.reset();
    std::string part = test::ExtractPartition(image_, dir_ / "part");
    // With -n, ntfsfix only checks. Its report must say "processed successfully", or the
    // expectation prints all of it.
    std::string fix = Shell("ntfsfix -n '" + part + "'");
    EXPECT_NE(fix.find("processed successfully"), std::string::npos) << fix;
    return part;
  }

  static constexpr std::uint64_t kImageSize = 64 * kMiB;
  test::TempDir dir_;
  std::string image_;
  std::unique_ptr<ImageFile> device_;
  std::unique_ptr<NtfsVolume> volume_;
};

TEST_F(NtfsVolumeTest, FilesWrittenReadBackByteForByteWithTheStandardTools) {
  // 3 MiB plus 777 bytes, so the last cluster is only partly filled.
  const std::string big = RandomBytes(3 * kMiB + 777, 1);
  const std::string small = "a small file lives inside its MFT record\n";
  const std::string hostBig = dir_ / "big.bin";
  test::WriteTextFile(hostBig, big);

  ASSERT_EQ(volume_->makePath("boot/syslinux"), 0);
  ASSERT_EQ(volume_->writeFile("boot/syslinux/syslinux.cfg", small), 0);
  ASSERT_EQ(volume_->writeFile("empty", std::string_view()), 0);
  ASSERT_EQ(volume_->copyIn(hostBig, "boot/big.bin", nullptr), 0);
  ASSERT_EQ(volume_->writeFile("Größe €.txt", std::string_view("utf-8 name")), 0);
  // Rewriting a file truncates it first.
  ASSERT_EQ(volume_->writeFile("boot/syslinux/syslinux.cfg", small.substr(0, 10)), 0);

  std::string back;
  ASSERT_EQ(volume_->readFile("boot/big.bin", back), 0);
  // Comparing with == inside EXPECT_TRUE keeps a mismatch from printing megabytes of random bytes.
  EXPECT_TRUE(back == big);
  std::uint64_t size = 0;
  // The size reported is exactly big.size(), not a cluster-rounded size.
  EXPECT_EQ(volume_->kind("boot/big.bin", &size), FileKind::File);
  EXPECT_EQ(size, big.size());
  EXPECT_EQ(volume_->kind("boot"), FileKind::Directory);
  EXPECT_EQ(volume_->kind("nothing"), FileKind::Missing);

  std::vector<DirectoryEntry> root;
  ASSERT_EQ(volume_->listDirectory("", root), 0);
  // Sorting makes the check independent of listing order; byte order puts 'G' before 'b'.
  std::sort(root.begin(), root.end(), [](auto& a, auto& b) { return a.name < b.name; });
  // Only the three names made at the root appear, with their directory flags; syslinux stays
  // inside boot.
  EXPECT_EQ(root, (std::vector<DirectoryEntry>{{"Größe €.txt", false}, {"boot", true}, {"empty", false}}))
      << "metadata files and DOS aliases stay hidden";

  const std::string part = Unmount();
  Shell("ntfscat '" + part + "' boot/big.bin > '" + dir_ / "out.bin" + "'");
  EXPECT_TRUE(test::ReadTextFile(dir_ / "out.bin") == big);
  // ntfscat finds only the rewrite's 10 bytes, so no tail of the longer first text is left.
  EXPECT_EQ(Shell("ntfscat '" + part + "' boot/syslinux/syslinux.cfg"), small.substr(0, 10));
  EXPECT_EQ(Shell("ntfscat '" + part + "' 'Größe €.txt'"), "utf-8 name");
  std::string listing = Shell("ntfsls -p /boot '" + part + "'");
  EXPECT_NE(listing.find("big.bin"), std::string::npos);
  EXPECT_NE(listing.find("syslinux"), std::string::npos);
}

TEST_F(NtfsVolumeTest, ExtentsNameTheSectorsHoldingTheData) {
  const std::string data = RandomBytes(2 * kMiB + 1000, 2);
  test::WriteTextFile(dir_ / "loader.bin", data);
  ASSERT_EQ(volume_->copyIn(dir_ / "loader.bin", "ldlinux.sys", nullptr), 0);
  ASSERT_EQ(volume_->writeFile("tiny", std::string_view("resident")), 0);
  ASSERT_EQ(volume_->writeFile("zero", std::string_view()), 0);

  std::vector<Extent> extents;
  ASSERT_EQ(volume_->extents("ldlinux.sys", extents), 0);
  ASSERT_FALSE(extents.empty());
  std::uint64_t sectors = 0;
  // Extents run in file order without gaps: each starts at the file sector where the ones before
  // it end.
  for (const Extent& e : extents) {
    EXPECT_EQ(e.fileSector, sectors);
    sectors += e.sectorCount;
  }
  // The sectors cover the data rounded up to 512-byte sectors, not to clusters: (2097152 + 1000 +
  // 511) / 512 = 4098.
  EXPECT_EQ(sectors, (data.size() + 511) / 512);

  std::vector<Extent> none;
  // The tiny file has no sectors to name and gets EOPNOTSUPP. The empty file succeeds with no
  // extents.
  EXPECT_EQ(volume_->extents("tiny", none), EOPNOTSUPP);
  EXPECT_EQ(volume_->extents("zero", none), 0);
  EXPECT_TRUE(none.empty());
  // Nothing named boot exists on this fresh volume, hence ENOENT.
  EXPECT_EQ(volume_->extents("boot", none), ENOENT);

  const std::string part = Unmount();
  // The raw sectors, read from the image at the partition's offset, are the file.
  std::ifstream raw(image_, std::ios::binary);
  std::string fromDisk;
  for (const Extent& e : extents) {
    std::string run(e.sectorCount * 512, '\0');
    // volumeSector counts from the partition's start, so the image offset adds kPartitionOffset.
    raw.seekg(static_cast<std::streamoff>(kPartitionOffset + e.volumeSector * 512));
    raw.read(run.data(), static_cast<std::streamsize>(run.size()));
    fromDisk += run;
  }
  // Drops the bytes of the last sector that lie past the file's end.
  fromDisk.resize(data.size());
  EXPECT_TRUE(fromDisk == data);
  // ntfs-3g's own tool finds the file in the first and last sector of each run.
  for (const Extent& e : extents) {
    // ntfscluster -s takes an inclusive range, so the last sector is volumeSector + sectorCount -
    // 1.
    const std::string range = std::to_string(e.volumeSector) + "-" + std::to_string(e.volumeSector + e.sectorCount - 1);
    EXPECT_NE(Shell("ntfscluster -s " + range + " '" + part + "'").find("ldlinux.sys"), std::string::npos) << range;
  }
}

TEST_F(NtfsVolumeTest, DirectoriesRenamesAndRemovals) {
  EXPECT_EQ(volume_->makeDirectory("dir"), 0);
  // A second makeDirectory of a name, or one over a file, is EEXIST.
  EXPECT_EQ(volume_->makeDirectory("dir"), EEXIST);
  EXPECT_EQ(volume_->writeFile("file", std::string_view("x")), 0);
  EXPECT_EQ(volume_->makeDirectory("file"), EEXIST);
  // A missing parent gives ENOENT, and a parent that is a file gives ENOTDIR.
  EXPECT_EQ(volume_->makeDirectory("missing/dir"), ENOENT);
  EXPECT_EQ(volume_->makeDirectory("file/dir"), ENOTDIR);
  // The empty path names the root, which always exists.
  EXPECT_EQ(volume_->makeDirectory(""), EEXIST);

  // Replacing: the new name gets the source's content, the old name is gone.
  ASSERT_EQ(volume_->writeFile("syslinux.cfg", std::string_view("old menu")), 0);
  ASSERT_EQ(volume_->writeFile("syslinux.cfg.tmp", std::string_view("new menu")), 0);
  EXPECT_EQ(volume_->rename("syslinux.cfg.tmp", "syslinux.cfg"), 0);
  std::string text;
  EXPECT_EQ(volume_->readFile("syslinux.cfg", text), 0);
  EXPECT_EQ(text, "new menu");
  EXPECT_FALSE(volume_->exists("syslinux.cfg.tmp"));
  std::vector<DirectoryEntry> left;
  ASSERT_EQ(volume_->listDirectory("", left), 0);
  // No root entry may contain ~brevane once the replace is done.
  for (const DirectoryEntry& e : left) EXPECT_EQ(e.name.find("~brevane"), std::string::npos) << e.name;

  // The file moves into dir, then dir is renamed with the file inside, and the file reads back
  // under the new path.
  EXPECT_EQ(volume_->rename("file", "dir/moved"), 0);
  EXPECT_EQ(volume_->rename("dir", "folder"), 0);
  EXPECT_EQ(volume_->readFile("folder/moved", text), 0);
  EXPECT_EQ(text, "x");
  EXPECT_EQ(volume_->rename("nothing", "else"), ENOENT);
  // Renaming a file onto a directory gives EISDIR. Moving a directory into its own subtree gives
  // EINVAL. Renaming a name to itself succeeds.
  EXPECT_EQ(volume_->rename("syslinux.cfg", "folder"), EISDIR);
  EXPECT_EQ(volume_->rename("folder", "folder/inside"), EINVAL);
  EXPECT_EQ(volume_->rename("syslinux.cfg", "syslinux.cfg"), 0);

  // remove takes only empty directories; removeTree deletes a whole subtree.
  EXPECT_EQ(volume_->remove("folder"), ENOTEMPTY);
  EXPECT_EQ(volume_->remove("folder/moved"), 0);
  EXPECT_EQ(volume_->remove("folder"), 0);
  EXPECT_EQ(volume_->remove(""), EINVAL);
  EXPECT_EQ(volume_->remove("folder"), ENOENT);
  EXPECT_EQ(volume_->makePath("a/b/c"), 0);
  EXPECT_EQ(volume_->writeFile("a/b/c/d", std::string_view("deep")), 0);
  EXPECT_EQ(volume_->removeTree("a"), 0);
  EXPECT_FALSE(volume_->exists("a"));

  // Paths the volume cannot hold, or that climb out of it.
  EXPECT_EQ(volume_->writeFile("../x", std::string_view("x")), EINVAL);
  // A colon gives EINVAL, and a 256-character name gives ENAMETOOLONG.
  EXPECT_EQ(volume_->writeFile("a:b", std::string_view("x")), EINVAL);
  EXPECT_EQ(volume_->writeFile(std::string(256, 'n'), std::string_view("x")), ENAMETOOLONG);

  const std::string part = Unmount();
  std::string listing = Shell("ntfsls '" + part + "'");
  EXPECT_NE(listing.find("syslinux.cfg"), std::string::npos);
  EXPECT_EQ(listing.find("folder"), std::string::npos);
}

TEST_F(NtfsVolumeTest, AttributesReachTheRecordAndTheDirectoryEntry) {
  ASSERT_EQ(volume_->writeFile("ldlinux.sys", std::string_view("loader")), 0);
  // All three flags set show in ntfsinfo as READONLY HIDDEN SYSTEM.
  ASSERT_EQ(volume_->setAttributes("ldlinux.sys", {true, true, true}), 0);
  ASSERT_EQ(volume_->writeFile("plain", std::string_view("p")), 0);
  ASSERT_EQ(volume_->setAttributes("plain", {true, true, true}), 0);
  // A default set clears the flags again, so plain must show no HIDDEN.
  ASSERT_EQ(volume_->setAttributes("plain", {}), 0);
  EXPECT_EQ(volume_->setAttributes("none", {}), ENOENT);
  const std::string part = Unmount();
  std::string info = Shell("ntfsinfo -F ldlinux.sys '" + part + "'");
  EXPECT_NE(info.find("File attributes:\t READONLY HIDDEN SYSTEM"), std::string::npos) << info;
  std::string plain = Shell("ntfsinfo -F plain '" + part + "'");
  EXPECT_EQ(plain.find("HIDDEN"), std::string::npos);
}

TEST_F(NtfsVolumeTest, CopyInReportsProgressAndLeavesNothingWhenItFails) {
  const std::string data = RandomBytes(9 * kMiB + 5, 3);
  test::WriteTextFile(dir_ / "iso.bin", data);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
  // The callback gets (total, done) and returns whether to go on.
  ASSERT_EQ(volume_->copyIn(dir_ / "iso.bin", "image.iso",
                            [&](std::uint64_t total, std::uint64_t done) {
                              calls.emplace_back(total, done);
                              return true;
                            }),
            0);
  // At least three reports: the first is (size, 0), the last is (size, size), with one or more in
  // between.
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls.front(), (std::pair<std::uint64_t, std::uint64_t>(data.size(), 0)));
  EXPECT_EQ(calls.back(), (std::pair<std::uint64_t, std::uint64_t>(data.size(), data.size())));

  int seen = 0;
  EXPECT_EQ(
      volume_->copyIn(dir_ / "iso.bin", "cancelled.iso", [&](std::uint64_t, std::uint64_t) { return ++seen < 2; }),
      ECANCELED);
  EXPECT_FALSE(volume_->exists("cancelled.iso"));

  // A file larger than the volume: refused before anything is copied.
  {
    std::ofstream big(dir_ / "huge.bin", std::ios::binary);
    // A sparse host file of 64 MiB + 1 bytes, more than the whole image; it is refused with
    // ENOSPC.
    big.seekp(static_cast<std::streamoff>(kImageSize));
    big.put('x');
  }
  EXPECT_EQ(volume_->copyIn(dir_ / "huge.bin", "huge.bin", nullptr), ENOSPC);
  EXPECT_FALSE(volume_->exists("huge.bin"));
  EXPECT_EQ(volume_->copyIn(dir_ / "absent", "x", nullptr), ENOENT);
  // A missing source gives ENOENT, and a directory as source gives EISDIR.
  EXPECT_EQ(volume_->copyIn(dir_.path(), "x", nullptr), EISDIR);

  // Replacing an existing file with a copy.
  ASSERT_EQ(volume_->copyIn(dir_ / "iso.bin", "image.iso", nullptr), 0);
  std::string back;
  ASSERT_EQ(volume_->readFile("image.iso", back), 0);
  EXPECT_TRUE(back == data);
  Unmount();
}

// A file of most of a volume's room has no single free run large enough (the
// log file sits in the volume's middle); it must still be copied, into the runs
// there are. The copy's data observer sees every byte on its way.
TEST_F(NtfsVolumeTest, CopyInOfAFileOfMostOfTheVolume) {
  constexpr std::uint64_t kLargeImage = 192 * kMiB;
  const std::string image = dir_ / "large.img";
  test::FormatImage(dir_, image, kLargeImage, "LARGE");
  std::unique_ptr<ImageFile> device;
  ASSERT_EQ(ImageFile::Open(image, true, device), 0);
  std::unique_ptr<NtfsVolume> volume;
  ASSERT_EQ(NtfsVolume::Open(*device, kPartitionOffset, PartitionSizeFor(kLargeImage), false, volume), 0);
  const std::string source = dir_ / "iso.bin";
  Shell("head -c 150M /dev/urandom > '" + source + "'");
  std::uint64_t seen = 0;
  ASSERT_EQ(
      volume->copyIn(source, "image.iso", nullptr, [&](std::span<const std::uint8_t> piece) { seen += piece.size(); }),
      0);
  EXPECT_EQ(seen, 150 * kMiB);
  ASSERT_EQ(volume->close(), 0);
  const std::string part = test::ExtractPartition(image, dir_ / "large.part");
  // ntfscat's output and the source must have the same SHA-256.
  EXPECT_EQ(Shell("ntfscat '" + part + "' image.iso | sha256sum"), Shell("sha256sum < '" + source + "'"));
}

TEST_F(NtfsVolumeTest, ReadOnlyMountRefusesChangesAndFindsWhatWasWritten) {
  ASSERT_EQ(volume_->writeFile("kept", std::string_view("kept")), 0);
  ASSERT_EQ(volume_->close(), 0);
  // The same device is mounted again with the read-only flag set.
  ASSERT_EQ(NtfsVolume::Open(*device_, kPartitionOffset, PartitionSizeFor(kImageSize), true, volume_), 0);
  // The label given when the fixture formatted the image.
  EXPECT_EQ(volume_->label(), "VOLTEST");
  std::string text;
  EXPECT_EQ(volume_->readFile("kept", text), 0);
  EXPECT_EQ(text, "kept");
  EXPECT_EQ(volume_->writeFile("new", std::string_view("x")), EROFS);
  EXPECT_EQ(volume_->makeDirectory("new"), EROFS);
  EXPECT_EQ(volume_->remove("kept"), EROFS);

  // No NTFS volume where one is looked for.
  MemoryBlockDevice blank(8 * kMiB);
  std::unique_ptr<NtfsVolume> none;
  // A blank 8 MiB memory device gives EINVAL. So does a range starting 4 MiB in with 8 MiB of
  // length, which reaches past the device's end.
  EXPECT_EQ(NtfsVolume::Open(blank, 0, blank.size(), true, none), EINVAL);
  EXPECT_EQ(NtfsVolume::Open(blank, 4 * kMiB, 8 * kMiB, true, none), EINVAL);
}

}  // namespace
}  // namespace brevane
