/*
 * Tests the tar reading layer. ParseTarNumber reads a header's number fields. TarHeaderIsValid and
 * ParseTarHeader check a header block and read its name, size and type. TarReader walks headers
 * through a TarSource and extracts them into a HostFileSystem, and ConfineTarName keeps member
 * names inside the target folder. Archives are built in memory with the tar_test_util helpers, or
 * by GNU tar for comparison, and are read through MemoryTarSource or TarFile. Walk calls first and
 * then next until the optional header comes back empty, and it requires each call to return 0. A
 * broken or cut archive therefore shows up as a shorter list, not as an error.
 */
#include "hotfix/tar_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "platform/host_file_system.h"
#include "support/temp_dir.h"
#include "tar_test_util.h"

namespace brevane {

// Lets googletest print a TarHeader as name, size and type when a comparison fails.
void PrintTo(const TarHeader& h, std::ostream* os) {
  *os << "{\"" << h.name << "\", " << h.size << ", '" << h.type << "'}";
}

namespace {

using test::AddTarMember;
using test::EndTar;
using test::TarChecksum;
using test::TarHeaderBlock;

std::vector<std::uint8_t> Bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

TEST(TarNumber, OctalTextAndBinarySizes) {
  struct Case {
    std::vector<std::uint8_t> field;
    std::uint64_t value;
  };
  // A first byte of 0x80 marks the binary form: the remaining bytes are a big-endian value, so
  // 0x04 0x00 at the end gives 4 × 256 = 1024. A value that needs more than 64 bits saturates, and
  // a first byte of 0xFF reads as negative, which gives 0.
  const Case cases[] = {
      {Bytes(std::string_view("0000644\0", 8)), 0644},
      {Bytes("   17 99"), 017},  // ends at the space
      {Bytes("0 12"), 012},      // leading spaces and zeros both skipped
      {Bytes("12x4"), 01204},    // a stray character counts as 0
      {Bytes(std::string(8, '\0')), 0},
      {Bytes("777777777777"), 0777777777777},  // all twelve digits, no terminator
      {{0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x04, 0x00}, 1024},
      {{0x80, 0, 0, 0, 0, 0, 0x02, 0, 0, 0, 0, 0}, std::uint64_t{2} << 40},           // 2 TiB: beyond octal's reach
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0},  // negative
      {{0x80, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, UINT64_MAX},  // saturates
  };
  for (const Case& c : cases) EXPECT_EQ(ParseTarNumber(c.field), c.value) << ::testing::PrintToString(c.field);
}

TEST(TarHeader, ChecksumRule) {
  // A name with bytes above 127 makes the signed and unsigned sums differ.
  const std::string accented = "caf\xC3\xA9/hf.config";
  struct Case {
    std::string name;
    TarChecksum checksum;
    bool valid;
  };
  // A block is valid when its stored checksum matches the header's byte sum taken as unsigned or
  // as signed bytes; the accented name makes the two sums differ.
  const Case cases[] = {
      {"hf.config", TarChecksum::Unsigned, true},
      {accented, TarChecksum::Unsigned, true},
      {accented, TarChecksum::Signed, true},
      {"hf.config", TarChecksum::Zero, true},
      {"", TarChecksum::Zero, false},
      {"hf.config", TarChecksum::Wrong, false},
      {accented, TarChecksum::Wrong, false},
  };
  for (const Case& c : cases) {
    auto block = TarHeaderBlock(c.name, 5, '0', c.checksum);
    EXPECT_EQ(TarHeaderIsValid(block), c.valid) << c.name << " " << static_cast<int>(c.checksum);
    TarHeader header = ParseTarHeader(block);
    // An invalid block parses to an empty TarHeader, not to its fields.
    const TarHeader expected = c.valid ? TarHeader{c.name, 5, '0'} : TarHeader{};
    EXPECT_EQ(header, expected) << c.name;
  }
}

// A 100-byte name with no terminator is read whole, and the ustar prefix field at offset 345 is
// not prepended.
TEST(TarHeader, NameIsTheNameFieldAlone) {
  auto block = TarHeaderBlock(std::string(100, 'n'), 0);
  std::memcpy(block.data() + 345, "prefix", 6);  // the ustar prefix is not joined
  // After the prefix is written, the checksum is computed again: the field is set to spaces, all
  // 512 bytes are summed, and six octal digits and a NUL are written, which leaves the eighth byte
  // a space.
  std::memset(block.data() + 148, ' ', 8);
  unsigned sum = 0;
  for (std::uint8_t b : block) sum += b;
  std::snprintf(reinterpret_cast<char*>(block.data()) + 148, 8, "%06o", sum);
  EXPECT_EQ(ParseTarHeader(block).name, std::string(100, 'n'));
}

// Both first and next must return 0 even at the end; the entries seen before the walk stops are
// returned.
std::vector<TarHeader> Walk(TarSource& source) {
  TarReader reader(source);
  std::vector<TarHeader> entries;
  std::optional<TarHeader> entry;
  EXPECT_EQ(reader.first(entry), 0);
  while (entry) {
    entries.push_back(*entry);
    EXPECT_EQ(reader.next(entry), 0);
  }
  return entries;
}

TEST(TarReader, WalksHeadersSkippingDataAndStopsAtTheEnd) {
  std::vector<std::uint8_t> tar;
  AddTarMember(tar, "big", std::string(600, 'x'));  // two data blocks
  auto invalid = TarHeaderBlock("broken", 0, '0', TarChecksum::Wrong);
  tar.insert(tar.end(), invalid.begin(), invalid.end());
  AddTarMember(tar, "dir/", "", '5');
  AddTarMember(tar, "hf.config", "cfg");
  tar.resize(tar.size() + 512, 0);  // a zero block ends the walk
  AddTarMember(tar, "after-zero", "z");
  MemoryTarSource source(tar);
  // The block with a wrong checksum shows up as an empty header and the walk goes on past it. The
  // zero block ends the walk, so after-zero is never reached.
  std::vector<TarHeader> expected = {{"big", 600, '0'}, {}, {"dir/", 0, '5'}, {"hf.config", 3, '0'}};
  EXPECT_EQ(Walk(source), expected);

  // A size past the end, or a huge one, ends the walk at the next read.
  for (std::uint64_t size : {std::uint64_t{5000}, UINT64_MAX}) {
    std::vector<std::uint8_t> cut;
    auto header = TarHeaderBlock("cut", 0);
    // The binary size is written into the last eight bytes of the twelve-byte field at offset 124.
    // For UINT64_MAX the three bytes before them are 0xFF as well, so the value overflows 64 bits
    // and saturates.
    header[124] = 0x80;  // binary size
    for (int i = 0; i < 8; ++i) header[124 + 4 + i] = static_cast<std::uint8_t>(size >> (56 - 8 * i));
    header[125] = header[126] = header[127] = size == UINT64_MAX ? 0xFF : 0;
    std::memset(header.data() + 148, ' ', 8);
    unsigned sum = 0;
    for (std::uint8_t b : header) sum += b;
    std::snprintf(reinterpret_cast<char*>(header.data()) + 148, 8, "%06o", sum);
    cut.insert(cut.end(), header.begin(), header.end());
    AddTarMember(cut, "hf.config", "cfg");
    MemoryTarSource cutSource(cut);
    // The header itself is reported with its size; skipping its data fails at the next read, so
    // hf.config behind it is never seen.
    EXPECT_EQ(Walk(cutSource), (std::vector<TarHeader>{{"cut", size, '0'}}));
  }

  // An empty source and one shorter than a block both give no entries.
  std::vector<std::uint8_t> empty, partial(300, 'a');
  MemoryTarSource emptySource(empty), partialSource(partial);
  EXPECT_TRUE(Walk(emptySource).empty());
  EXPECT_TRUE(Walk(partialSource).empty());
}

TEST(TarReader, ReadsWhatGnuTarWrites) {
  test::TempDir dir;
  const std::string long_name(150, 'L');
  std::filesystem::create_directories(dir / "in/caf\xC3\xA9 dir");
  test::WriteTextFile(dir / "in/caf\xC3\xA9 dir/hf.config", "cfg");
  test::WriteTextFile(dir / ("in/" + long_name), "long");
  test::WriteTextFile(dir / "in/data.bin", std::string(70000, 'd'));
  std::string listing;
  // GNU format stores the 150-character name in an extra entry of type 'L', which the loop below
  // skips.
  ASSERT_EQ(test::RunCommand(
                "cd " + test::Quote(dir / "in") + " && tar --format=gnu -cf ../a.tar * && tar -tf ../a.tar", &listing),
            0);
  std::unique_ptr<TarFile> file;
  ASSERT_EQ(TarFile::Open(dir / "a.tar", file), 0);
  std::ostringstream names;
  for (const TarHeader& h : Walk(*file)) {
    if (h.type != 'L') names << h.name << '\n';
  }
  // Long names are cut to the name field; every other name is as tar lists it.
  std::string expected = listing;
  // The real header's name field holds only the first 100 characters of the long name.
  expected.replace(expected.find(long_name), long_name.size(), long_name.substr(0, 100));
  EXPECT_EQ(names.str(), expected);
}

TEST(TarName, ConfinedToTheFolder) {
  // Leading slashes and "." parts are dropped, and ".." removes the part before it. A name that
  // climbs above the folder gives nullopt, and "." becomes the folder itself.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"a/b", "a/b"},         {"./hf.config", "hf.config"}, {"/etc/passwd", "etc/passwd"},
      {"a/../b", "b"},        {"a//b/./c/", "a/b/c"},       {".", ""},
      {"../x", std::nullopt}, {"a/../../x", std::nullopt},  {"/..", std::nullopt},
  };
  for (const auto& [name, place] : cases) EXPECT_EQ(ConfineTarName(name), place) << name;
}

std::map<std::string, std::string> Tree(const std::string& root) {
  std::map<std::string, std::string> tree;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    std::string rel = std::filesystem::relative(e.path(), root).string();
    tree[rel] = e.is_directory() ? "<dir>" : test::ReadTextFile(e.path().string());
  }
  return tree;
}

TEST(TarReader, ExtractsOnlyInsideTheFolder) {
  test::TempDir dir;
  std::filesystem::create_directories(dir / "volume");
  HostFileSystem volume(dir / "volume");
  std::vector<std::uint8_t> tar;
  AddTarMember(tar, "../escape", "no");
  AddTarMember(tar, "a/../../up", "no");
  AddTarMember(tar, "../dir-out/", "", '5');
  AddTarMember(tar, "/abs.txt", "absolute");
  AddTarMember(tar, "sub/", "", '5');
  tar.resize(tar.size() + 1024, 0);  // zero blocks in the middle are passed over
  AddTarMember(tar, "sub/in.txt", std::string(9000, 'i'));
  AddTarMember(tar, "missing/x.txt", "its folder was never made");
  AddTarMember(tar, "empty", "");
  AddTarMember(tar, "link", "", '2');
  AddTarMember(tar, "./hf.config", "replaced");
  AddTarMember(tar, "hf.config", "cfg");
  EndTar(tar);
  MemoryTarSource source(tar);
  TarReader reader(source);
  int error = -1;
  EXPECT_EQ(reader.extractAll(volume, "work/out", error), TarExtractResult::Extracted);
  EXPECT_EQ(error, 0);
  // Members that climb out are skipped, and the absolute name lands inside. missing/x.txt is not
  // written because its folder was never made, and the empty and link members produce nothing. The
  // later hf.config replaces the one written from "./hf.config".
  std::map<std::string, std::string> expected = {{"volume", "<dir>"},
                                                 {"volume/work", "<dir>"},
                                                 {"volume/work/out", "<dir>"},
                                                 {"volume/work/out/abs.txt", "absolute"},
                                                 {"volume/work/out/sub", "<dir>"},
                                                 {"volume/work/out/sub/in.txt", std::string(9000, 'i')},
                                                 {"volume/work/out/hf.config", "cfg"}};
  EXPECT_EQ(Tree(dir.path()), expected);
}

TEST(TarReader, ExtractionFailures) {
  test::TempDir dir;
  HostFileSystem volume(dir.path());
  {
    // Data that runs past the end of the archive.
    std::vector<std::uint8_t> tar;
    AddTarMember(tar, "first", "1");
    AddTarMember(tar, "X.tgz", std::string(2000, 'x'));
    // Cutting two blocks leaves X.tgz's header with only part of its data.
    tar.resize(tar.size() - 1024);
    MemoryTarSource source(tar);
    TarReader reader(source);
    int error = -1;
    EXPECT_EQ(reader.extractAll(volume, "cut", error), TarExtractResult::StreamFailed);
    // The stream failure is not a folder failure, so directoryResult stays 0.
    EXPECT_EQ(reader.directoryResult(), 0);
  }
  {
    // A folder that cannot be made is recorded.
    test::WriteTextFile(dir / "file", "");
    std::vector<std::uint8_t> tar;
    AddTarMember(tar, "x", "1");
    EndTar(tar);
    MemoryTarSource source(tar);
    TarReader reader(source);
    int error = 0;
    EXPECT_EQ(reader.extractAll(volume, "file/out", error), TarExtractResult::DirectoryFailed);
    EXPECT_EQ(error, ENOTDIR);
    EXPECT_EQ(reader.directoryResult(), ENOTDIR);

    std::vector<std::uint8_t> dirs;
    AddTarMember(dirs, "x", "1");
    // x is first written as a file, so making x/y/ below it fails with ENOTDIR before the missing
    // end of the archive is reached.
    AddTarMember(dirs, "x/y/", "", '5');
    MemoryTarSource dirSource(dirs);
    TarReader dirReader(dirSource);
    EXPECT_EQ(dirReader.extractAll(volume, "d", error), TarExtractResult::DirectoryFailed);
    EXPECT_EQ(dirReader.directoryResult(), ENOTDIR);
  }
}

}  // namespace
}  // namespace brevane
