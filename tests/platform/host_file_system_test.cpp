/*
 * Tests HostFileSystem, which carries out file operations on paths taken relative to a host
 * directory, against a fresh temporary directory for each test. Every operation returns an
 * errno-style code, 0 on success, and the tests check both those codes and what lands on disk,
 * often by reading the same directory directly with stat or the test helpers. Together they cover
 * path normalisation and confinement to the root, repeat-safe creation and removal, tree removal
 * that does not follow links, progress and cancellation of large copies, the read-only attribute,
 * and extent maps where the host has them.
 */
#include "platform/host_file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "support/temp_dir.h"

namespace brevane {
namespace {

class HostFileSystemTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  // Declared after dir, so dir is constructed first and its path exists when fs is rooted there.
  HostFileSystem fs{dir.path()};
};

TEST_F(HostFileSystemTest, FilesAndFolders) {
  EXPECT_EQ(fs.makePath("a/b/c"), 0);
  // makePath succeeds again on an existing directory, unlike makeDirectory just below.
  EXPECT_EQ(fs.makePath("a/b/c"), 0);  // already there
  EXPECT_EQ(fs.makeDirectory("a/b"), EEXIST);
  EXPECT_EQ(fs.writeFile("a/b/file.txt", "first"), 0);
  // A second write of a shorter text must leave exactly "2nd", not "2ndst".
  EXPECT_EQ(fs.writeFile("a/b/file.txt", "2nd"), 0);  // truncates
  std::string text;
  EXPECT_EQ(fs.readFile("a/b/file.txt", text), 0);
  EXPECT_EQ(text, "2nd");
  std::uint64_t size = 0;
  EXPECT_EQ(fs.kind("a/b/file.txt", &size), FileKind::File);
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(fs.kind("a/b"), FileKind::Directory);
  EXPECT_EQ(fs.kind("nothing"), FileKind::Missing);
  // A file in the middle of the path stops creation with ENOTDIR.
  EXPECT_EQ(fs.makePath("a/b/file.txt/d"), ENOTDIR);
  // writeFile does not create missing parent directories.
  EXPECT_EQ(fs.writeFile("missing/x", "y"), ENOENT);

  std::vector<DirectoryEntry> entries;
  EXPECT_EQ(fs.listDirectory("a/b", entries), 0);
  // The listing order is not specified, so entries are sorted by name before comparing; the bool
  // marks directories.
  std::sort(entries.begin(), entries.end(), [](auto& l, auto& r) { return l.name < r.name; });
  EXPECT_EQ(entries, (std::vector<DirectoryEntry>{{"c", true}, {"file.txt", false}}));

  EXPECT_EQ(fs.writeFile("a/new.tmp", "new"), 0);
  EXPECT_EQ(fs.rename("a/new.tmp", "a/b/file.txt"), 0);  // replaces
  EXPECT_EQ(fs.readFile("a/b/file.txt", text), 0);
  EXPECT_EQ(text, "new");
  // remove deletes only empty directories; removeTree deletes recursively.
  EXPECT_EQ(fs.remove("a/b"), ENOTEMPTY);
  EXPECT_EQ(fs.removeTree("a"), 0);
  EXPECT_FALSE(fs.exists("a"));
  // Removing a tree that is already gone still returns 0.
  EXPECT_EQ(fs.removeTree("a"), 0);
}

TEST_F(HostFileSystemTest, MakePathTakesSlashesAndNeverReplacesAFile) {
  test::WriteTextFile(dir / "file", "x");
  EXPECT_EQ(fs.makePath("a/b/c/"), 0);
  EXPECT_TRUE(fs.isDirectory("a/b/c"));
  // The empty path is the root, which already exists.
  EXPECT_EQ(fs.makePath(""), 0);
  EXPECT_EQ(fs.makePath("file"), ENOTDIR);
  // The refused makePath left the existing file's content as it was.
  EXPECT_EQ(test::ReadTextFile(dir / "file"), "x");
  EXPECT_EQ(fs.makePath("file/below"), ENOTDIR);
}

TEST_F(HostFileSystemTest, PathsStayInsideTheRoot) {
  EXPECT_EQ(fs.writeFile("../escaped", "x"), EINVAL);
  // "a/.." climbs back to the root, and the second ".." would leave it, so the whole path is
  // refused.
  EXPECT_EQ(fs.makeDirectory("a/../../b"), EINVAL);
  // A leading slash is still relative to the root; doubled slashes and "." segments collapse.
  EXPECT_EQ(fs.hostPath("/x//y/./z"), dir.path() + "/x/y/z");
  // The root itself cannot be removed.
  EXPECT_EQ(fs.remove(""), EINVAL);
}

TEST_F(HostFileSystemTest, RemovingATreeNeverFollowsLinks) {
  test::TempDir outside;
  test::WriteTextFile(outside / "precious.txt", "keep");
  ASSERT_EQ(fs.makePath("tree/sub"), 0);
  // The link points outside the root; removeTree must delete the link itself and not descend into
  // its target.
  ASSERT_EQ(symlink(outside.path().c_str(), (dir / "tree/sub/link").c_str()), 0);
  EXPECT_EQ(fs.removeTree("tree"), 0);
  EXPECT_FALSE(fs.exists("tree"));
  EXPECT_EQ(test::ReadTextFile(outside / "precious.txt"), "keep");
}

TEST_F(HostFileSystemTest, CopyInReportsProgressAndCanBeCancelled) {
  test::TempDir source;
  // 9 MiB plus 17 bytes, large enough for several progress reports and not a whole number of MiB.
  std::string data(9 * 1024 * 1024 + 17, '\0');
  // Each byte depends on its position; since 31 is odd the values repeat only every 256 bytes, so
  // a zero-filled copy or one shifted by less than 256 bytes fails the comparison.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 31 + 7);
  test::WriteTextFile(source / "big.iso", data);

  std::vector<std::uint64_t> seen;
  EXPECT_EQ(fs.copyIn(source / "big.iso", "big.iso",
                      [&](std::uint64_t total, std::uint64_t done) {
                        EXPECT_EQ(total, data.size());
                        seen.push_back(done);
                        return true;
                      }),
            0);
  EXPECT_EQ(test::ReadTextFile(dir / "big.iso"), data);
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen.front(), 0u);
  EXPECT_EQ(seen.back(), data.size());
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));

  // The callback allows the first report (done 0) and refuses the next, so the copy stops part-way
  // with ECANCELED.
  EXPECT_EQ(fs.copyIn(source / "big.iso", "cancelled", [](auto, std::uint64_t done) { return done == 0; }), ECANCELED);
  EXPECT_EQ(fs.copyIn(source / "absent.iso", "x", nullptr), ENOENT);
}

TEST_F(HostFileSystemTest, ReadOnlyAttribute) {
  ASSERT_EQ(fs.writeFile("f", "x"), 0);
  EXPECT_EQ(fs.setAttributes("f", {.system = true, .hidden = true, .readOnly = true}), 0);
  struct stat st {};
  ASSERT_EQ(stat((dir / "f").c_str(), &st), 0);
  // 0222 covers the write bits of owner, group and others; all must be cleared.
  EXPECT_EQ(st.st_mode & 0222, 0u);
  EXPECT_EQ(fs.setAttributes("f", {}), 0);
  ASSERT_EQ(stat((dir / "f").c_str(), &st), 0);
  // Empty attributes give the owner write access back.
  EXPECT_NE(st.st_mode & S_IWUSR, 0u);
}

TEST_F(HostFileSystemTest, ExtentsCoverTheFile) {
  std::string data(200 * 1024, 'x');
  ASSERT_EQ(fs.writeFile("f", data), 0);
  std::vector<Extent> extents;
  int error = fs.extents("f", extents);
  // Hosts without an extent map skip the test instead of failing it.
  if (error == EOPNOTSUPP || error == ENOTTY) GTEST_SKIP() << "this file system has no extent map";
  ASSERT_EQ(error, 0);
  std::uint64_t sectors = 0, next = 0;
  for (const Extent& e : extents) {
    // Extents must follow one another without gaps, starting at file sector 0.
    EXPECT_EQ(e.fileSector, next);
    next = e.fileSector + e.sectorCount;
    sectors += e.sectorCount;
  }
  // 200 KiB is 400 sectors of 512 bytes; the extents together must cover at least that.
  EXPECT_GE(sectors * 512, data.size());
}

}  // namespace
}  // namespace brevane
