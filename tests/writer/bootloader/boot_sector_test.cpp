/*
 * Tests CheckBootSector and MakeBootSector on 512-byte sectors. Hand-built FAT12/16, FAT32 and
 * NTFS sectors, each altered in one field through With, run through a table that gives either the
 * exact error text or the accepted filesystem type. Volumes made by mkfs.fat and mkntfs check that
 * real formatter output is judged the same way. The last test checks which bytes MakeBootSector
 * takes from the loader's code and which it keeps from the volume.
 */
#include "writer/bootloader/boot_sector.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>

#include "boot_fixtures.h"
#include "support/temp_dir.h"
#include "writer/bootloader/little_endian.h"

namespace brevane {
namespace {

using Sector = std::array<std::uint8_t, 512>;

// Copies without the terminating NUL, so the fixed 8-byte fields keep the space padding the
// literals carry.
void Text(Sector& s, std::size_t at, const char* text) {
  std::memcpy(s.data() + at, text, std::strlen(text));
}

// FAT12/16 with 512-byte sectors, one sector per cluster, two 16-sector FATs and a
// 32-sector root directory, so the total fixes the cluster count exactly.
Sector Fat16(std::uint32_t clusters, const char* type = "FAT16   ") {
  // Fields sit at the standard FAT offsets: 512 bytes per sector, 1 sector per cluster, 1 reserved
  // sector, 2 FATs, 512 root entries (32 sectors), media 0xF8, 16 sectors per FAT and extended
  // signature 0x29. E.g. Fat16(4085) stores a total of 1 + 32 + 32 + 4085 = 4150, leaving exactly
  // 4085 data sectors and clusters.
  Sector s{};
  Text(s, 3, "mkfs.fat");
  le::Put16(s, 11, 512);
  s[13] = 1;
  le::Put16(s, 14, 1);
  s[16] = 2;
  le::Put16(s, 17, 512);
  le::Put16(s, 19, static_cast<std::uint16_t>(1 + 32 + 32 + clusters));
  s[21] = 0xF8;
  le::Put16(s, 22, 16);
  s[38] = 0x29;
  Text(s, 54, type);
  return s;
}

Sector Fat32(std::uint32_t clusters) {
  // 32 reserved sectors and two FATs of 1024 sectors each, with no root directory sectors, so the
  // total of 32 + 2048 + clusters leaves exactly clusters data sectors.
  Sector s{};
  le::Put16(s, 11, 512);
  s[13] = 1;
  le::Put16(s, 14, 32);
  s[16] = 2;
  s[21] = 0xF8;
  le::Put32(s, 36, 1024);
  le::Put32(s, 32, 32 + 2 * 1024 + clusters);
  le::Put32(s, 44, 2);
  s[66] = 0x29;
  Text(s, 82, "FAT32   ");
  return s;
}

Sector Ntfs(const char* oem = "NTFS    ") {
  // Only the OEM name, sector size, cluster size and media byte are set; every other field stays
  // zero.
  Sector s{};
  Text(s, 3, oem);
  le::Put16(s, 11, 512);
  s[13] = 8;
  s[21] = 0xF8;
  return s;
}

// Takes the sector by value, so each table entry changes its own copy of the base sector.
template <typename F>
Sector With(Sector s, F change) {
  change(s);
  return s;
}

struct Case {
  const char* name;
  Sector sector;
  const char* error;  // nullptr: accepted
  // Checked only for accepted cases.
  int type;
};

TEST(CheckBootSector, RulesInOrder) {
  // Each case changes one field of an otherwise valid sector, so the message shows which rule
  // fires first. The blank sector fails on the media byte although its sector size is also 0, so
  // the media check comes before the size checks.
  const Case cases[] = {
      {"FAT16 with 4085 clusters", Fat16(4085), nullptr, kFsTypeFat},
      {"FAT16 with 4084 clusters", Fat16(4084), "less than 4084 clusters but claims FAT16", 0},
      {"FAT12 with 4084 clusters", Fat16(4084, "FAT12   "), nullptr, kFsTypeFat},
      {"FAT12 with 4085 clusters", Fat16(4085, "FAT12   "), "more than 4084 clusters but claims FAT12", 0},
      {"small volume claiming FAT32", Fat16(5000, "FAT32   "), "less than 65525 clusters but claims FAT32", 0},
      {"plain FAT text", Fat16(100, "FAT     "), nullptr, kFsTypeFat},
      {"foreign type text", Fat16(100, "EXFAT   "), "filesystem type \"EXFAT   \" not supported", 0},
      {"type text without extended signature", With(Fat16(100, "EXFAT   "), [](Sector& s) { s[38] = 0; }), nullptr,
       kFsTypeFat},
      {"media 0xF0", With(Fat16(5000), [](Sector& s) { s[21] = 0xF0; }), nullptr, kFsTypeFat},
      {"media 0xF1", With(Fat16(5000), [](Sector& s) { s[21] = 0xF1; }),
       "invalid media signature (not an FAT/NTFS volume?)", 0},
      {"2048-byte sectors", With(Fat16(5000), [](Sector& s) { le::Put16(s, 11, 2048); }), "unsupported sectors size",
       0},
      {"1000-byte sectors", With(Fat16(5000), [](Sector& s) { le::Put16(s, 11, 1000); }), "impossible sector size", 0},
      {"8192-byte sectors", With(Fat16(5000), [](Sector& s) { le::Put16(s, 11, 8192); }), "impossible sector size", 0},
      {"3 sectors per cluster", With(Fat16(5000), [](Sector& s) { s[13] = 3; }),
       "impossible cluster size on an FAT volume", 0},
      {"0 sectors per cluster", With(Fat16(5000), [](Sector& s) { s[13] = 0; }),
       "impossible cluster size on an FAT volume", 0},
      {"total smaller than the FATs", With(Fat16(5000), [](Sector& s) { le::Put16(s, 19, 40); }),
       "negative number of data sectors on an FAT volume", 0},
      {"no FATs", With(Fat16(5000), [](Sector& s) { s[16] = 0; }), "zero FAT sectors", 0},
      {"FAT16 sized by the 32-bit field",
       With(Fat16(5000),
            [](Sector& s) {
              // The 16-bit FAT size is zeroed and the 32-bit field at 36 is set, yet the checker
              // still reports zero FAT sectors for FAT12/16.
              le::Put16(s, 22, 0);
              le::Put32(s, 36, 16);
            }),
       "zero FAT sectors (FAT12/16)", 0},
      {"FAT32", Fat32(70000), nullptr, kFsTypeFat},
      {"FAT32 without signature", With(Fat32(70000), [](Sector& s) { s[66] = 0; }), "missing FAT32 signature", 0},
      {"FAT32 with FAT16 text", With(Fat32(70000), [](Sector& s) { Text(s, 82, "FAT16   "); }),
       "missing FAT32 signature", 0},
      {"too many clusters", Fat32(268435445), "impossibly large number of clusters on an FAT volume", 0},
      {"NTFS", Ntfs(), nullptr, kFsTypeNtfs},
      {"NTFS by MSWIN4.1", Ntfs("MSWIN4.1"), nullptr, kFsTypeNtfs},
      {"NTFS by another name", Ntfs("EXFAT   "), "unknown OEM name but claims NTFS", 0},
      {"blank sector", Sector{}, "invalid media signature (not an FAT/NTFS volume?)", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int type = -1;
    std::optional<std::string> error = CheckBootSector(c.sector, type);
    if (c.error) {
      ASSERT_TRUE(error.has_value());
      EXPECT_EQ(*error, c.error);
    } else {
      // The message after EXPECT_FALSE is built only when the check fails, that is when error
      // holds a value, so *error is never read from an empty optional.
      EXPECT_FALSE(error.has_value()) << *error;
      EXPECT_EQ(type, c.type);
    }
  }
}

TEST(CheckBootSector, VolumesMadeByTheFormatters) {
  test::TempDir dir;
  struct Made {
    const char* command;
    const char* error;
    int type;
  };
  const Made made[] = {
      {"mkfs.fat -C -F 12 V 1024", nullptr, kFsTypeFat},
      {"mkfs.fat -C -F 16 V 16384", nullptr, kFsTypeFat},
      {"mkfs.fat -C -F 32 -s 1 V 40960", nullptr, kFsTypeFat},
      {"mkfs.fat -C -F 16 -S 4096 V 65536", "unsupported sectors size", 0},
      {"truncate -s 8M V && mkntfs -F -Q -q -s 512 -p 0 -H 0 -S 0 V", nullptr, kFsTypeNtfs},
  };
  for (const Made& m : made) {
    SCOPED_TRACE(m.command);
    std::string command = m.command;
    const std::string volume = dir / "v.img";
    // Replaces the V after every space-V with the image path, so the truncate and mkntfs command
    // gets both of its V's replaced.
    for (std::size_t at; (at = command.find(" V")) != std::string::npos;) command.replace(at + 1, 1, volume);
    // mkfs.fat -C will not overwrite an existing file, so the previous case's image is deleted
    // first; a missing file is ignored.
    std::remove(volume.c_str());
    std::string output;
    ASSERT_EQ(test::RunCommand(command, &output), 0) << output;
    std::vector<std::uint8_t> bytes = test::ReadImage(volume, 0, 512);
    Sector sector;
    std::copy(bytes.begin(), bytes.end(), sector.begin());
    int type = -1;
    std::optional<std::string> error = CheckBootSector(sector, type);
    if (m.error) {
      // value_or makes an accepted sector compare as an empty message instead of throwing.
      EXPECT_EQ(error.value_or(""), m.error);
    } else {
      EXPECT_FALSE(error.has_value()) << *error;
      EXPECT_EQ(type, m.type);
    }
  }
}

TEST(MakeBootSector, KeepsTheVolumesParameterBlock) {
  Sector code;
  // Every code byte has its top bit set, so none equals the 0x11 filler and each byte shows where
  // it came from.
  for (std::size_t i = 0; i < code.size(); ++i) code[i] = static_cast<std::uint8_t>(0x80 | (i & 0x7F));
  struct Layout {
    int type;
    std::size_t codeEnd;    // last byte of the jump (and name)
    std::size_t codeStart;  // first byte of the code after the parameter block
  };
  // FAT keeps bytes 11 to 89 of the volume and NTFS keeps bytes 3 to 83; the code fills the rest
  // up to byte 509.
  for (Layout layout : {Layout{kFsTypeFat, 10, 90}, Layout{kFsTypeNtfs, 2, 84}}) {
    SCOPED_TRACE(layout.type);
    Sector volume;
    volume.fill(0x11);
    MakeBootSector(volume, code, layout.type);
    for (std::size_t i = 0; i < 512; ++i) {
      // Bytes 510 and 511 never come from the code, so the volume's own signature bytes stay.
      const bool fromCode = i <= layout.codeEnd || (i >= layout.codeStart && i <= 509);
      ASSERT_EQ(volume[i], fromCode ? code[i] : 0x11) << "byte " << i;
    }
  }
}

}  // namespace
}  // namespace brevane
