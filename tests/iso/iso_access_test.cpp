/*
 * Exercises the image reader on real images built with xorriso in three naming flavours:
 * extracting single files, listing a folder recursively, extracting a whole tree with progress
 * callbacks, and failing on images whose directory records were patched to lie. The parameterised
 * fixture builds one tree per flavour in SetUp. Its name() helper adapts paths because plain ISO
 * 9660 names are compared lower-cased. CorruptIsoTest builds a plain image and keeps the root
 * extent and the records of folders a and a/b, so each test can rewrite one record with
 * PatchRecord before calling the reader.
 */
#include "iso/iso_access.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "iso/iso_fixtures.h"
#include "platform/host_file_system.h"
#include "support/temp_dir.h"

namespace brevane {
namespace {

using test::IsoFlavour;

// One small tree in every flavour: sizes around the block size, a file that takes
// more than one read chunk, nested folders and mixed-case names.
class IsoAccessTest : public ::testing::TestWithParam<IsoFlavour> {
 protected:
  // The 2048- and 2049-byte files sit exactly on, and one byte past, a 2048-byte block. big.bin is
  // 5 MiB + 3, so it ends in a partial block. Distinct seeds give each file different content.
  void SetUp() override {
    const std::string tree = dir / "tree";
    test::WriteFile(tree + "/empty", "");
    test::WritePatternFile(tree + "/boot/b2048.bin", 2048, 2);
    test::WritePatternFile(tree + "/boot/sub/b2049.bin", 2049, 3);
    test::WritePatternFile(tree + "/boot/sub/deep/big.bin", (5u << 20) + 3, 4);
    test::WriteFile(tree + "/Readme.txt", "read me\n");
    iso = dir / "image.iso";
    test::MakeIso(tree, iso, GetParam());
    // Extraction destinations are relative to out, whose root folder is created here.
    std::filesystem::create_directory(dir / "out");
  }

  bool plain() const { return GetParam() == IsoFlavour::Plain; }
  // Plain ISO 9660 names are matched lower-cased.
  std::string name(const std::string& n) const {
    // Only the plain flavour is lowered; Joliet and Rock Ridge keep the stored case, so
    // "/Readme.txt" stays as written.
    std::string s = n;
    if (plain()) {
      for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return s;
  }

  test::TempDir dir;
  std::string iso;
  // Built before SetUp runs; dir is declared first, so its path is already set, but the folder
  // itself is created in SetUp.
  HostFileSystem out{dir / "out"};
};

TEST_P(IsoAccessTest, ExtractsFilesByteForByte) {
  struct Case {
    const char* isoFile;
    const char* source;
  } cases[] = {
      {"//empty", "empty"},
      {"/boot/b2048.bin", "boot/b2048.bin"},
      {"//boot//sub//b2049.bin", "boot/sub/b2049.bin"},
      {"boot/sub/deep/big.bin", "boot/sub/deep/big.bin"},
      {"/Readme.txt", "Readme.txt"},
  };
  // Leading, doubled and missing slashes must all resolve to the same file, and the empty file
  // must extract as a zero-length copy.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.isoFile);
    // Every case overwrites the same "copy" destination, so the comparison has to follow each
    // extraction directly.
    ASSERT_EQ(IsoExtractFile(iso, name(c.isoFile), out, "copy"), 0);
    EXPECT_EQ(test::ReadTextFile(dir / "out/copy"), test::ReadTextFile(dir / ("tree/" + std::string(c.source))));
  }
}

TEST_P(IsoAccessTest, ExtractFileFailures) {
  // 64 KiB covers the descriptor area starting at block 16 (offset 32768), so the file is long
  // enough but its descriptor bytes are all 'x'.
  test::WriteTextFile(dir / "not.iso", std::string(64 * 1024, 'x'));
  struct Case {
    std::string image, isoFile, dest;
    int error;
  } cases[] = {
      {dir / "missing.iso", "/Readme.txt", "a", ENOENT},
      {dir / "not.iso", "/Readme.txt", "b", EIO},
      {iso, "/no/such/file", "c", ENOENT},
      {iso, "/Boot/b2048.bin", "d", ENOENT},  // names are matched case-sensitively
      {iso, "/boot", "e", EISDIR},
      {iso, name("/Readme.txt"), "no-folder/f", ENOENT},
  };
  // The expected codes are: ENOENT for a missing image, EIO for a file that is not an image,
  // ENOENT for an unknown path, EISDIR for a folder, and ENOENT for a destination inside a folder
  // that does not exist.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.isoFile + " -> " + c.dest);
    EXPECT_EQ(IsoExtractFile(c.image, c.isoFile, out, c.dest), c.error);
    // For every failing case the destination must be absent afterwards, so no partial output may
    // remain.
    if (c.error) {
      EXPECT_FALSE(out.exists(c.dest)) << "nothing is written when the file is not extracted";
    }
  }
}

// Files of a folder are listed before the files of its subfolders. The order of names inside one
// folder, and whether separators are doubled, depend on the flavour.
TEST_P(IsoAccessTest, ListsFilesDepthFirstWithTheFlavoursPaths) {
  std::vector<IsoFileEntry> entries;
  ASSERT_EQ(IsoListFiles(iso, "/", entries), 0);
  std::vector<std::string> paths;
  for (const IsoFileEntry& e : entries) paths.push_back(e.isoPath);

  std::vector<std::string> expected;
  switch (GetParam()) {
    case IsoFlavour::Plain:
      // Without Rock Ridge every folder level adds a doubled separator.
      expected = {"/empty", "/readme.txt", "//boot/b2048.bin", "//boot//sub/b2049.bin", "//boot//sub//deep/big.bin"};
      break;
    case IsoFlavour::Joliet:
      // Joliet sorts the upper-case 'R' before 'e', so Readme.txt comes first, and its paths still
      // carry doubled separators.
      expected = {"/Readme.txt", "/empty", "//boot/b2048.bin", "//boot//sub/b2049.bin", "//boot//sub//deep/big.bin"};
      break;
    case IsoFlavour::RockRidge:
      // Only Rock Ridge gives paths with single separators.
      expected = {"/empty", "/Readme.txt", "/boot/b2048.bin", "/boot/sub/b2049.bin", "/boot/sub/deep/big.bin"};
      break;
  }
  EXPECT_EQ(paths, expected);

  // Names are as stored; sizes are the files'.
  const IsoFileEntry& big = entries.back();
  // Plain names keep their upper case and ";1" version suffix, even though paths are matched
  // lower-cased.
  EXPECT_EQ(big.name, plain() ? "BIG.BIN;1" : "big.bin");
  // 5 × 1048576 + 3 = 5242883 bytes.
  EXPECT_EQ(big.size, (5u << 20) + 3);

  // Every listed path extracts.
  for (const IsoFileEntry& e : entries) EXPECT_EQ(IsoExtractFile(iso, e.isoPath, out, "x"), 0) << e.isoPath;

  // A sub-folder, with or without its trailing separator.
  for (const char* folder : {"/boot", "//boot/"}) {
    entries.clear();
    ASSERT_EQ(IsoListFiles(iso, folder, entries), 0);
    // /boot holds b2048.bin, sub/b2049.bin and sub/deep/big.bin, with big.bin last as in the full
    // listing.
    ASSERT_EQ(entries.size(), 3u) << folder;
    EXPECT_EQ(IsoExtractFile(iso, entries[0].isoPath, out, "x"), 0) << entries[0].isoPath;
    EXPECT_EQ(entries[2].size, (5u << 20) + 3);
  }

  entries.clear();
  // A folder that is not in the image lists nothing and still returns 0, unlike a missing image.
  EXPECT_EQ(IsoListFiles(iso, "/no-such-folder", entries), 0);
  EXPECT_TRUE(entries.empty());
  EXPECT_EQ(IsoListFiles(dir / "missing.iso", "/", entries), ENOENT);
}

TEST_P(IsoAccessTest, ExtractsTheWholeTreeWithProgress) {
  struct Call {
    std::uint32_t count;
    std::uint64_t total;
    std::uint32_t index;
    std::uint64_t done;
    std::string name;
  };
  std::vector<Call> calls;
  // The arguments are the file count, the total bytes, the index of the file about to be written
  // and the bytes done before it; reserved must be 0.
  auto progress = [&](std::uint32_t count, std::uint64_t total, std::uint32_t index, std::uint64_t done,
                      std::string_view n, int reserved) {
    EXPECT_EQ(reserved, 0);
    calls.push_back({count, total, index, done, std::string(n)});
  };
  ASSERT_EQ(IsoExtractAll(iso, out, "some/folder", progress), 0);

  std::vector<IsoFileEntry> entries;
  ASSERT_EQ(IsoListFiles(iso, "/", entries), 0);
  // 2048 + 2049 + 5242883 + 8 ("read me\n") = 5246988; the empty file adds nothing.
  const std::uint64_t total = 2048 + 2049 + (5u << 20) + 3 + 8;
  // One call per file, in listing order, so entries[i] gives the expected name and size at each
  // index.
  ASSERT_EQ(calls.size(), entries.size());
  std::uint64_t done = 0;
  for (std::uint32_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].count, 5u);
    EXPECT_EQ(calls[i].total, total);
    EXPECT_EQ(calls[i].index, i);
    // done excludes the current file. The first call reports 0, and the last call, for big.bin,
    // reports 5246988 − 5242883 = 4105.
    EXPECT_EQ(calls[i].done, done);
    EXPECT_EQ(calls[i].name, entries[i].name);
    done += entries[i].size;
  }

  // Only out existed before, so "some/folder" must have been created by the extraction.
  const std::string root = dir / "out/some/folder";
  for (const char* file : {"empty", "boot/b2048.bin", "boot/sub/b2049.bin", "boot/sub/deep/big.bin", "Readme.txt"}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(test::ReadTextFile(root + "/" + name(file)), test::ReadTextFile(dir / ("tree/" + std::string(file))));
  }
}

INSTANTIATE_TEST_SUITE_P(Flavours, IsoAccessTest,
                         ::testing::Values(IsoFlavour::Plain, IsoFlavour::Joliet, IsoFlavour::RockRidge),
                         [](const auto& flavour) { return std::string(test::FlavourName(flavour.param)); });

TEST(IsoExtractAll, ReportsFailuresInsteadOfSuccess) {
  test::TempDir dir;
  test::WriteFile(dir / "tree/a/f.txt", "f");
  test::MakeIso(dir / "tree", dir / "image.iso", IsoFlavour::RockRidge);
  test::WriteTextFile(dir / "not.iso", std::string(64 * 1024, 'x'));
  std::filesystem::create_directory(dir / "out");
  HostFileSystem out(dir / "out");

  // Each failure stops the whole tree and returns the code of its cause.
  EXPECT_EQ(IsoExtractAll(dir / "missing.iso", out, "", nullptr), ENOENT);
  EXPECT_EQ(IsoExtractAll(dir / "not.iso", out, "", nullptr), EIO);
  // A file where the image has a folder.
  test::WriteTextFile(dir / "out/a", "in the way");
  // ENOTDIR because the file "a" stands where the image's folder a must go.
  EXPECT_EQ(IsoExtractAll(dir / "image.iso", out, "", nullptr), ENOTDIR);
  // A destination that cannot be written.
  std::filesystem::remove(dir / "out/a");
  // A directory named f.txt makes the file write fail; only a non-zero code is required, not a
  // particular errno.
  std::filesystem::create_directories(dir / "out/a/f.txt");
  EXPECT_NE(IsoExtractAll(dir / "image.iso", out, "", nullptr), 0);
}

// Images whose records lie: they must fail cleanly, never crash or hang.
class CorruptIsoTest : public ::testing::Test {
 protected:
  // inb.bin is 3 × 2048 + 5 = 6149 bytes, four blocks, so a cut inside it is possible. Plain
  // records are named in upper case, hence "A" and "B" below.
  void SetUp() override {
    test::WriteFile(dir / "tree/top.txt", "top");
    test::WriteFile(dir / "tree/a/ina.txt", "in a");
    test::WritePatternFile(dir / "tree/a/b/inb.bin", 3 * 2048 + 5);
    iso = dir / "image.iso";
    test::MakeIso(dir / "tree", iso, IsoFlavour::Plain);
    std::filesystem::create_directory(dir / "out");
    root = test::RootExtent(iso);
    // b is searched within a's extent, so every test relies on the chain root → A → B existing.
    a = test::FindRecord(iso, root, "A");
    b = test::FindRecord(iso, a.extent, "B");
  }
  std::vector<std::string> List() {
    std::vector<IsoFileEntry> entries;
    // Listing must return 0 even on corrupt images; broken folders are simply left out.
    EXPECT_EQ(IsoListFiles(iso, "/", entries), 0);
    std::vector<std::string> paths;
    for (const IsoFileEntry& e : entries) paths.push_back(e.isoPath);
    return paths;
  }

  test::TempDir dir;
  std::string iso;
  HostFileSystem out{dir / "out"};
  std::uint32_t root = 0;
  test::IsoRecord a, b;
};

TEST_F(CorruptIsoTest, DirectoryLoopIsListedOnce) {
  // Points a/b at the root's extent with a size of one block; the reader must notice the revisited
  // extent instead of recursing forever.
  test::PatchRecord(iso, b, root, 2048);  // a/b is the root again
  // The loop adds nothing: neither the root's files a second time nor inb.bin.
  EXPECT_EQ(List(), (std::vector<std::string>{"/top.txt", "//a/ina.txt"}));
  EXPECT_EQ(IsoExtractAll(iso, out, "", nullptr), 0);
  EXPECT_EQ(test::ReadTextFile(dir / "out/a/ina.txt"), "in a");
}

TEST_F(CorruptIsoTest, AbsurdDirectorySizeIsSkippedAndFailsTheTree) {
  // 0xFFFFF800 is the largest 32-bit multiple of 2048 (4294965248 bytes). Listing skips the
  // folder, while whole-tree extraction reports EIO.
  test::PatchRecord(iso, b, b.extent, 0xFFFFF800u);
  EXPECT_EQ(List(), (std::vector<std::string>{"/top.txt", "//a/ina.txt"}));
  EXPECT_EQ(IsoExtractAll(iso, out, "", nullptr), EIO);
  EXPECT_NE(IsoExtractFile(iso, "/a/b/inb.bin", out, "x"), 0);
  EXPECT_FALSE(out.exists("x"));
}

TEST_F(CorruptIsoTest, FileBeyondTheImageFailsCleanly) {
  test::IsoRecord file = test::FindRecord(iso, b.extent, "INB.BIN;1");
  // Extent 0xFFFFFFFF × 2048 lies far beyond the image, so reading it gives EIO and leaves no
  // file.
  test::PatchRecord(iso, file, file.extent, 0xFFFFFFFFu);
  EXPECT_EQ(IsoExtractFile(iso, "/a/b/inb.bin", out, "x"), EIO);
  EXPECT_FALSE(out.exists("x"));
  EXPECT_EQ(IsoExtractAll(iso, out, "", nullptr), EIO);
}

TEST_F(CorruptIsoTest, TruncatedImageFailsAndLeavesNoPartialFile) {
  test::IsoRecord file = test::FindRecord(iso, b.extent, "INB.BIN;1");
  // Cut the image in the middle of the file's blocks.
  std::filesystem::resize_file(iso, (file.extent + 2) * 2048);
  EXPECT_EQ(IsoExtractFile(iso, "/a/b/inb.bin", out, "x"), EIO);
  EXPECT_FALSE(out.exists("x"));
  EXPECT_EQ(IsoExtractAll(iso, out, "", nullptr), EIO);
}

}  // namespace
}  // namespace brevane
