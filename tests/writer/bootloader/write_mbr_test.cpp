/*
 * Tests WriteMbr on an in-memory disk. It must replace the first 440 bytes of sector 0 with the
 * new code, set partition status bytes as each case asks, and keep every other byte. Each failure
 * of the sector size check, the read, the write and the flush must be reported to diag with the
 * system's reason.
 */
#include "writer/bootloader/write_mbr.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sstream>

#include "boot_fixtures.h"

namespace brevane {
namespace {

// Offsets of the status byte in each of the four 16-byte partition entries, starting at 446.
constexpr std::size_t kStatus[4] = {446, 462, 478, 494};

// A disk whose first sector has old boot code, a disk signature, four partition
// entries with the given status bytes, and the record signature.
test::MemoryDevice Disk(std::array<std::uint8_t, 4> status) {
  test::MemoryDevice disk(4096);
  // A pattern with period 251 makes any stray change in the sector show, including in bytes 440 to
  // 445 between the code and the table.
  for (std::size_t i = 0; i < 512; ++i) disk.bytes[i] = static_cast<std::uint8_t>(i % 251);
  for (std::size_t e = 0; e < 4; ++e) disk.bytes[kStatus[e]] = status[e];
  disk.bytes[510] = 0x55;
  disk.bytes[511] = 0xAA;
  return disk;
}

std::vector<std::uint8_t> Code() {
  // 440 bytes fill exactly the code area.
  return std::vector<std::uint8_t>(440, 0xC3);
}

TEST(WriteMbr, ReplacesTheCodeAndActivatesThePartition) {
  struct Case {
    const char* name;
    std::array<std::uint8_t, 4> before;
    int partition;
    std::array<std::uint8_t, 4> after;
  };
  // An active partition 1 keeps the table even beside a second active entry. Partition 2 gets 0x80
  // and the others get 0. Partitions 5 and 0 touch no entry, even when the status bytes are
  // neither 0 nor 0x80.
  const Case cases[] = {
      {"partition 1 already active: table kept", {0x80, 0, 0, 0}, 1, {0x80, 0, 0, 0}},
      {"partition 1 already active beside another", {0x80, 0x80, 0, 0}, 1, {0x80, 0x80, 0, 0}},
      {"partition 2 made the only active one", {0x80, 0, 0x80, 0}, 2, {0, 0x80, 0, 0}},
      {"partition 4", {0, 0, 0, 0}, 4, {0, 0, 0, 0x80}},
      {"logical partition 5: no entry to touch", {0x80, 0, 0, 0}, 5, {0x80, 0, 0, 0}},
      {"no partition table", {0x12, 0x34, 0x56, 0x78}, 0, {0x12, 0x34, 0x56, 0x78}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::MemoryDevice disk = Disk(c.before);
    std::vector<std::uint8_t> expected = disk.bytes;
    // Only the code area and the status bytes may differ from the disk as built.
    std::fill_n(expected.begin(), 440, 0xC3);
    for (std::size_t e = 0; e < 4; ++e) expected[kStatus[e]] = c.after[e];
    std::ostringstream diag;
    EXPECT_TRUE(WriteMbr(disk, 512, c.partition, Code(), true, true, diag));
    EXPECT_EQ(disk.bytes, expected);
    EXPECT_EQ(diag.str(), "");
  }
}

TEST(WriteMbr, ReportsEveryFailure) {
  struct Case {
    const char* name;
    std::uint32_t sectorSize;
    int readError, writeError, flushError;
    std::size_t shortRead, shortWrite;
    const char* text;
  };
  // shortRead and shortWrite take 12 bytes off the transfer, giving 500 of 512; a flush error is
  // reported as a close error.
  const Case cases[] = {
      {"4096-byte sectors", 4096, 0, 0, 0, 0, 0, "Error: Sector size of this drive is 4096; must be 512\n"},
      {"unknown sector size", 0, 0, 0, 0, 0, 0, "Error: Sector size of this drive is 0; must be 512\n"},
      {"read error", 512, EIO, 0, 0, 0, 0, "Reading raw drive: Input/output error\n"},
      {"short read", 512, 0, 0, 0, 12, 0, "Error: ReadFile on drive only got 500 of 512 bytes\n"},
      {"write error", 512, 0, EROFS, 0, 0, 0, "Writing MBR: Read-only file system\n"},
      {"short write", 512, 0, 0, 0, 0, 12, "Error: WriteFile on drive only wrote 500 of 512 bytes\n"},
      {"close error", 512, 0, 0, EIO, 0, 0, "CloseFile on drive: Input/output error\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::MemoryDevice disk = Disk({0, 0, 0, 0});
    disk.readError = c.readError;
    disk.writeError = c.writeError;
    disk.flushError = c.flushError;
    disk.shortReadBy = c.shortRead;
    disk.shortWriteBy = c.shortWrite;
    std::ostringstream diag;
    EXPECT_FALSE(WriteMbr(disk, c.sectorSize, 1, Code(), true, true, diag));
    EXPECT_EQ(diag.str(), c.text);
    // The sector size check and the read come before any write, so those failures must leave
    // writes at 0.
    const bool failedBeforeWriting = c.sectorSize != 512 || c.readError != 0 || c.shortRead != 0;
    if (failedBeforeWriting) {
      EXPECT_EQ(disk.writes, 0);
    }
  }
}

}  // namespace
}  // namespace brevane
