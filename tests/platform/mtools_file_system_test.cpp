/*
 * Tests MtoolsFileSystem, which works on a FAT volume inside an image file given the volume's byte
 * offset, against a partitioned 16 MiB image built afresh by SetUp. Each test uses the same file
 * operations as on a host directory and checks their errno-style codes, including case-insensitive
 * FAT names, replacing renames and recursive removal. A second test covers FAT attributes through
 * the fs.run helper and mattrib, progress and cancellation of copyIn, and errors that have no FAT
 * equivalent. The fixture's fs is constructed before SetUp runs, so the image exists only by the
 * time a test body starts.
 */
#include "platform/linux/mtools_file_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

#include "support/temp_dir.h"

namespace brevane {
namespace {

// A FAT volume at 1 MiB inside a partitioned image, as on a stick.
class MtoolsFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // One MBR partition of type 6 starting at sector 2048, then a FAT16 volume there: --offset
    // counts 512-byte sectors (2048 × 512 = 1 MiB, matching fs's offset), and 15360 one-KiB blocks
    // fill the 15 MiB left after it.
    const std::string command = "truncate -s 16M '" + image + "' && echo 'start=2048, type=6' | sfdisk -q '" + image +
                                "' && mkfs.fat --offset 2048 -F 16 '" + image + "' 15360";
    std::string output;
    ASSERT_EQ(test::RunCommand(command, &output), 0) << output;
  }

  // Fails the calling test through EXPECT if the listing errors, and sorts by name because FAT
  // gives no guaranteed order.
  std::vector<DirectoryEntry> List(std::string_view path) {
    std::vector<DirectoryEntry> entries;
    EXPECT_EQ(fs.listDirectory(path, entries), 0);
    std::sort(entries.begin(), entries.end(), [](auto& l, auto& r) { return l.name < r.name; });
    return entries;
  }

  test::TempDir dir;
  std::string image = dir / "disk.img";
  MtoolsFileSystem fs{image, 1 << 20};
};

TEST_F(MtoolsFileSystemTest, FilesAndFolders) {
  EXPECT_EQ(fs.makePath("boot/menu"), 0);
  EXPECT_EQ(fs.makeDirectory("boot"), EEXIST);
  EXPECT_EQ(fs.writeFile("boot/menu/LongFileName.cfg", "first"), 0);
  EXPECT_EQ(fs.writeFile("boot/menu/LongFileName.cfg", "2nd"), 0);  // truncates
  std::string text;
  // A path spelled with different case finds the same file.
  EXPECT_EQ(fs.readFile("BOOT/menu/longfilename.CFG", text), 0) << "FAT names ignore case";
  EXPECT_EQ(text, "2nd");
  std::uint64_t size = 0;
  EXPECT_EQ(fs.kind("boot/menu/LongFileName.cfg", &size), FileKind::File);
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(fs.kind("boot"), FileKind::Directory);
  EXPECT_EQ(fs.kind("nothing"), FileKind::Missing);
  // As on the host, a write does not create missing parent folders.
  EXPECT_EQ(fs.writeFile("missing/x", "y"), ENOENT);
  std::unique_ptr<ReadableFile> file;
  EXPECT_EQ(fs.openFile("nothing", file), ENOENT);

  EXPECT_EQ(fs.writeFile("boot/other.bin", "abc"), 0);
  EXPECT_EQ(List("boot"), (std::vector<DirectoryEntry>{{"menu", true}, {"other.bin", false}}));
  std::vector<DirectoryEntry> entries;
  // Listing a file is refused with ENOTDIR.
  EXPECT_EQ(fs.listDirectory("boot/other.bin", entries), ENOTDIR);

  EXPECT_EQ(fs.rename("boot/other.bin", "boot/menu/LongFileName.cfg"), 0);  // replaces
  EXPECT_EQ(fs.readFile("boot/menu/LongFileName.cfg", text), 0);
  EXPECT_EQ(text, "abc");
  // The replacing rename removed the source name.
  EXPECT_FALSE(fs.exists("boot/other.bin"));
  // A file cannot be renamed onto an existing directory.
  EXPECT_EQ(fs.rename("boot/menu/LongFileName.cfg", "boot"), EISDIR);

  EXPECT_EQ(fs.remove("boot/menu"), ENOTEMPTY);
  EXPECT_EQ(fs.removeTree("boot"), 0);
  EXPECT_EQ(List(""), std::vector<DirectoryEntry>{});
  // After removeTree the name is gone, so a plain remove reports ENOENT.
  EXPECT_EQ(fs.remove("boot"), ENOENT);
}

TEST_F(MtoolsFileSystemTest, AttributesCopiesAndRuns) {
  ASSERT_EQ(fs.writeFile("ldlinux.sys", "loader"), 0);
  ASSERT_EQ(fs.setAttributes("ldlinux.sys", {.system = true, .hidden = true, .readOnly = true}), 0);
  std::string out;
  ASSERT_EQ(fs.run("mattrib", {MtoolsFileSystem::DrivePath("ldlinux.sys")}, &out), 0);
  // The leading columns of mattrib's output show the attribute letters; with all three set, S, H
  // and R appear beside the archive flag A.
  EXPECT_EQ(out.substr(0, out.find("::")), "  A  SHR     ");
  // Hidden and system files still appear in listings.
  EXPECT_EQ(List(""), (std::vector<DirectoryEntry>{{"ldlinux.sys", false}})) << "hidden files are listed";
  ASSERT_EQ(fs.setAttributes("ldlinux.sys", {}), 0);
  ASSERT_EQ(fs.run("mattrib", {MtoolsFileSystem::DrivePath("ldlinux.sys")}, &out), 0);
  // Clearing the attributes leaves only the archive flag.
  EXPECT_EQ(out.substr(0, out.find("::")), "  A          ");

  const std::string host = dir / "big.bin";
  test::WriteTextFile(host, std::string(100000, 'z'));
  std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
  ASSERT_EQ(fs.copyIn(host, "big.bin",
                      [&](std::uint64_t total, std::uint64_t done) {
                        calls.emplace_back(total, done);
                        return true;
                      }),
            0);
  // For this file copyIn reports just twice, at the start and the end, each time with the full
  // size.
  EXPECT_EQ(calls, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{100000, 0}, {100000, 100000}}));
  std::uint64_t size = 0;
  EXPECT_EQ(fs.kind("big.bin", &size), FileKind::File);
  EXPECT_EQ(size, 100000u);
  EXPECT_EQ(fs.copyIn(host, "cancelled.bin", [](std::uint64_t, std::uint64_t) { return false; }), ECANCELED);
  // A cancelled copy leaves no partial file behind.
  EXPECT_FALSE(fs.exists("cancelled.bin"));
  EXPECT_EQ(fs.copyIn(dir / "absent", "x", nullptr), ENOENT);

  std::vector<Extent> extents;
  // FAT images have no extent map here, so extents reports ENOTSUP.
  EXPECT_EQ(fs.extents("big.bin", extents), ENOTSUP);
  // A failing mtools command over a missing folder comes back as ENOENT.
  EXPECT_EQ(fs.run("mdir", {"::/no/such/folder"}), ENOENT);
}

}  // namespace
}  // namespace brevane
