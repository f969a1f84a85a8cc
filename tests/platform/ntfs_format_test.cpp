/*
 * Tests the NTFS formatting path: LinuxFormatter writes an MBR with one NTFS partition at sector
 * 2048 and runs mkntfs for the volume, reporting through FormatLog as progress, output lines and a
 * final status. Image-file tests check the result byte by byte and with the ntfs-3g, blkid and
 * wipefs tools. In-memory targets, handed over by ScriptedOpener and sometimes made to fail by
 * FailingDevice, cover refusals, write errors and too-small devices without touching a disk. The
 * last tests check the partition table helpers, and that the space FormatOverheadBytes reserves
 * matches what mkntfs really keeps.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "platform/formatter.h"
#include "platform/linux/ntfs_formatter.h"
#include "platform/linux/ntfs_volume.h"
#include "platform/partition_table.h"
#include "platform/system_error.h"
#include "platform/target.h"
#include "target_fixtures.h"

namespace brevane {
namespace {

using test::FormatLog;
using test::kMiB;
using test::Shell;

// No error checks: a read past the end leaves the remaining bytes at zero, as the vector is
// zero-initialised.
std::vector<std::uint8_t> ReadBytes(const std::string& path, std::uint64_t offset, std::size_t length) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  std::vector<std::uint8_t> bytes(length);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(length));
  return bytes;
}

void WriteBytes(const std::string& path, std::uint64_t offset, const std::string& bytes) {
  // Opened for input as well as output so the file is overwritten in place, not truncated.
  std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
  out.seekp(static_cast<std::streamoff>(offset));
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  // The top byte is cast first because a byte shifted left by 24 as an int could reach the sign
  // bit.
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

TEST(NtfsFormat, ImageFilesOfSeveralSizesGetOneCleanLabelledPartition) {
  test::TempDir dir;
  // A whole 8 MiB, a size that is not a whole number of sectors, and 1 GiB.
  for (std::uint64_t size : {8 * kMiB, 100 * kMiB + 12345, 1024 * kMiB}) {
    SCOPED_TRACE(size);
    const std::string image = dir / "stick.img";
    FormatLog log = test::FormatImage(dir, image, size, "STRELON");
    // Percentages climb to 100, then the structure is reported, then success.
    EXPECT_TRUE(std::is_sorted(log.percents.begin(), log.percents.end()));
    EXPECT_EQ(log.percents.front(), 0u);
    EXPECT_EQ(log.percents.back(), 100u);
    ASSERT_GE(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[log.lines.size() - 2], "structure written");

    const auto mbr = ReadBytes(image, 0, 512);
    // Byte 0 of the first partition entry at 446 is the boot flag; the partition is not yet
    // active.
    EXPECT_EQ(mbr[446], 0x00);  // not active yet
    // MBR partition type 0x07, used for NTFS.
    EXPECT_EQ(mbr[446 + 4], 0x07);
    EXPECT_EQ(Le32(mbr, 446 + 8), 2048u);
    // A partial last sector is dropped: (104857600 + 12345) / 512 = 204824 sectors, minus 2048
    // gives 202776.
    EXPECT_EQ(Le32(mbr, 446 + 12), size / 512 - 2048);
    EXPECT_EQ(Le32(mbr, 462 + 12), 0u);  // no second partition
    EXPECT_EQ(mbr[510], 0x55);
    EXPECT_EQ(mbr[511], 0xAA);
    // The four bytes at 440 are the MBR disk signature, which must be set.
    EXPECT_NE(Le32(mbr, 440), 0u);

    const std::string part = test::ExtractPartition(image, dir / "part");
    std::string fix = Shell("ntfsfix -n '" + part + "'");
    // ntfsfix with -n only checks the volume and changes nothing.
    EXPECT_NE(fix.find("processed successfully"), std::string::npos) << fix;
    EXPECT_EQ(Shell("ntfslabel '" + part + "'"), "STRELON\n");
    EXPECT_NE(Shell("blkid -p -o value -s PTTYPE '" + image + "'").find("dos"), std::string::npos);
    // The boot sector records where the partition starts: sector 2048.
    const auto boot = ReadBytes(image, kPartitionOffset, 512);
    EXPECT_EQ(Le32(boot, 0x1C), 2048u);
    EXPECT_EQ(std::string(boot.begin() + 3, boot.begin() + 11), "NTFS    ");
  }
}

TEST(NtfsFormat, QuickFormatWritesLittleAndFullFormatZeroesThePartition) {
  test::TempDir dir;
  const std::string image = dir / "stick.img";
  test::MakeImage(image, 64 * kMiB);
  const std::uint64_t stale = 40 * kMiB;
  // A marked block inside the partition's unused space, to tell quick format from full format.
  WriteBytes(image, stale, std::string(4096, '\xAA'));

  test::FormatImage(dir, image, 64 * kMiB, "QUICK");
  EXPECT_EQ(ReadBytes(image, stale, 1)[0], 0xAA) << "a quick format leaves unused sectors alone";

  FormatLog full = test::FormatImage(dir, image, 64 * kMiB, "FULL", true);
  EXPECT_EQ(ReadBytes(image, stale, 4096), std::vector<std::uint8_t>(4096, 0));
  // The zero fill reports its progress as it goes.
  EXPECT_GT(std::count_if(full.percents.begin(), full.percents.end(), [](std::uint32_t p) { return p > 2 && p < 90; }),
            5);
  std::string part = test::ExtractPartition(image, dir / "part");
  Shell("ntfsfix -n '" + part + "'");
}

TEST(NtfsFormat, WipesOldGptAndIso9660Signatures) {
  test::TempDir dir;
  const std::string image = dir / "old.img";
  test::MakeImage(image, 48 * kMiB);
  Shell("printf 'label: gpt\\n,,L\\n' | sfdisk -q '" + image + "'");
  // An ISO 9660 volume descriptor at 32 KiB, as a hybrid ISO copied to a stick has.
  test::WriteTextFile(dir / "readme.txt", "iso\n");
  Shell("xorriso -as mkisofs -quiet -o '" + dir / "tiny.iso" + "' '" + dir / "readme.txt" + "'");
  // Copies two 2048-byte blocks from offset 16 × 2048 = 32 KiB of the ISO to the same offset in
  // the image.
  Shell("dd if='" + dir / "tiny.iso" + "' of='" + image + "' bs=2048 skip=16 seek=16 count=2 conv=notrunc status=none");
  std::string before = Shell("wipefs -n '" + image + "'");
  ASSERT_NE(before.find("gpt"), std::string::npos) << before;
  ASSERT_NE(before.find("iso9660"), std::string::npos) << before;

  test::FormatImage(dir, image, 48 * kMiB, "CLEAN");
  std::string after = Shell("wipefs -n '" + image + "'");
  EXPECT_EQ(after.find("gpt"), std::string::npos) << after;
  EXPECT_EQ(after.find("iso9660"), std::string::npos) << after;
  // Only the new DOS partition table remains.
  EXPECT_NE(after.find("dos"), std::string::npos) << after;
  std::string probe = Shell("blkid -p '" + image + "'");
  EXPECT_NE(probe.find("PTTYPE=\"dos\""), std::string::npos) << probe;
}

TEST(NtfsFormat, MkntfsFailureShowsItsOutputAndLeavesTheTargetUntouched) {
  test::TempDir dir;
  const std::string image = dir / "stick.img";
  test::MakeImage(image, 16 * kMiB);
  WriteBytes(image, 0, "OLD MBR");
  const std::string tool = dir / "mkntfs";
  test::WriteTextFile(tool, "#!/bin/sh\necho 'Error: simulated mkntfs failure'\nexit 1\n");
  Shell("chmod +x '" + tool + "'");
  LinuxTargetOpener opener;
  LinuxFormatter formatter(opener, {dir.path(), false, tool});
  ASSERT_EQ(formatter.load(), Formatter::Availability::Ready);
  FormatLog log;
  formatter.format(image, "X", log.callback());
  EXPECT_EQ(log.lines,
            (std::vector<std::string>{"progress 0", "output Error: simulated mkntfs failure", "finished failed"}));
  // The target's first bytes are unchanged, so nothing reached it after mkntfs failed.
  EXPECT_EQ(ReadBytes(image, 0, 7), (std::vector<std::uint8_t>{'O', 'L', 'D', ' ', 'M', 'B', 'R'}));
  // No scratch image is left behind.
  EXPECT_EQ(Shell("ls -A '" + dir.path() + "' | grep -c brevane-format || true"), "0\n");
}

TEST(NtfsFormat, ToolAvailability) {
  test::TempDir dir;
  LinuxTargetOpener opener;
  // An empty tool path means the system's mkntfs, which this test machine must have.
  EXPECT_EQ(LinuxFormatter(opener, {dir.path(), false, ""}).load(), Formatter::Availability::Ready);
  EXPECT_EQ(LinuxFormatter(opener, {dir.path(), false, dir / "none"}).load(), Formatter::Availability::Missing);
  test::WriteTextFile(dir / "plain", "not a program");
  Shell("chmod -x '" + dir / "plain" + "'");
  // A file that exists but cannot be executed is Unusable, not Missing.
  EXPECT_EQ(LinuxFormatter(opener, {dir.path(), false, dir / "plain"}).load(), Formatter::Availability::Unusable);
}

// Opens whatever target a test hands it, or fails as scripted.
class ScriptedOpener final : public TargetOpener {
 public:
  // Returns the scripted error and reason when error is non-zero; otherwise hands over next, which
  // leaves next empty until a test sets it again.
  int open(const std::string&, std::unique_ptr<Target>& target, std::string& why) override {
    if (error) {
      why = reason;
      return error;
    }
    target = std::move(next);
    return 0;
  }
  int error = 0;
  std::string reason;
  std::unique_ptr<Target> next;
};

// A memory device whose writes fail from the nth on.
class FailingDevice final : public BlockDevice {
 public:
  FailingDevice(std::uint64_t size, int failFrom) : memory_(size), failFrom_(failFrom) {}
  std::uint64_t size() const override { return memory_.size(); }
  int read(std::uint64_t offset, std::span<std::uint8_t> buffer) override { return memory_.read(offset, buffer); }
  int write(std::uint64_t offset, std::span<const std::uint8_t> data) override {
    // Counts before comparing, and counts failed writes as well: with failFrom 3 the first two
    // writes succeed and the third and every later one return EIO.
    if (++writes_ >= failFrom_) return EIO;
    return memory_.write(offset, data);
  }
  int flush() override { return 0; }

 private:
  MemoryBlockDevice memory_;
  int failFrom_;
  int writes_ = 0;
};

TEST(NtfsFormat, ReportsRightsRefusalsAndWriteErrors) {
  test::TempDir dir;
  ScriptedOpener opener;
  LinuxFormatter formatter(opener, {dir.path(), false, ""});

  opener.error = EACCES;
  FormatLog rights;
  formatter.format("/dev/sdz", "X", rights.callback());
  // A rights refusal produces only this line, with no "finished" line.
  EXPECT_EQ(rights.lines, std::vector<std::string>{"insufficient rights"});

  opener.error = EMEDIUMTYPE;
  opener.reason = "/dev/sdz is a fixed disk";
  FormatLog refused;
  formatter.format("/dev/sdz", "X", refused.callback());
  EXPECT_EQ(refused.lines, (std::vector<std::string>{"output /dev/sdz is a fixed disk", "finished failed"}));

  opener.error = 0;
  // The third write to the 32 MiB device fails.
  opener.next = MakeTarget(std::make_unique<FailingDevice>(32 * kMiB, 3), {"mem", 32 * kMiB, {}, {}, {}});
  FormatLog failing;
  formatter.format("mem", "X", failing.callback());
  ASSERT_GE(failing.lines.size(), 2u);
  EXPECT_EQ(failing.lines[failing.lines.size() - 2], "output Writing to mem failed.\n" + SystemErrorText(EIO));
  EXPECT_EQ(failing.last(), "finished failed");

  opener.next = MakeTarget(std::make_unique<MemoryBlockDevice>(kMiB + 4096), {"tiny", kMiB + 4096, {}, {}, {}});
  FormatLog tiny;
  formatter.format("tiny", "X", tiny.callback());
  // With a 1 MiB offset, a device of 1 MiB + 4096 bytes leaves only 4096 bytes for the partition.
  EXPECT_EQ(tiny.lines, (std::vector<std::string>{"output tiny is too small for an NTFS volume.", "finished failed"}));
}

TEST(NtfsFormat, MemoryDeviceGetsAVolumeThatMounts) {
  test::TempDir dir;
  ScriptedOpener opener;
  auto memory = std::make_unique<MemoryBlockDevice>(24 * kMiB);
  // Raw pointer kept so the bytes can be read while the target still owns the device.
  MemoryBlockDevice* raw = memory.get();
  opener.next = MakeTarget(std::move(memory), {"mem", 24 * kMiB, {}, {}, {}});
  // Keep the device alive past the formatter's end of the target.
  std::vector<std::uint8_t> bytes;
  {
    LinuxFormatter formatter(opener, {dir.path(), false, ""});
    FormatLog log;
    formatter.format("mem", "MEMORY", [&](FormatCommand c, std::uint32_t s, const FormatReport& r) {
      // Snapshot taken when the structure is reported, before the formatter lets the target go.
      if (c == FormatCommand::StructureWritten) bytes = raw->bytes();
      return log.callback()(c, s, r);
    });
    EXPECT_EQ(log.last(), "finished ok");
  }
  MemoryBlockDevice copy(bytes.size());
  copy.bytes() = bytes;
  std::unique_ptr<NtfsVolume> volume;
  // The snapshot must open as NTFS at the partition offset with the size PartitionSizeFor gives
  // and carry the label.
  ASSERT_EQ(NtfsVolume::Open(copy, kPartitionOffset, PartitionSizeFor(copy.size()), false, volume), 0);
  EXPECT_EQ(volume->label(), "MEMORY");
  EXPECT_EQ(volume->writeFile("a.txt", std::string_view("in memory")), 0);
  EXPECT_EQ(volume->close(), 0);
}

TEST(PartitionTable, EntryForSmallAndHugeDisks) {
  auto small = MakeNtfsPartitionMbr(16 * 2048, 0x12345678);
  // The disk signature is stored little-endian: 0x78 at 440, 0x12 at 443.
  EXPECT_EQ(small[440], 0x78);
  EXPECT_EQ(small[443], 0x12);
  // Sector 2048 in the 255/63 geometry: head 32, sector 33, cylinder 0.
  EXPECT_EQ(small[447], 32);
  EXPECT_EQ(small[448], 33);
  EXPECT_EQ(small[449], 0);
  // A disk beyond what 32-bit sector counts reach gets the largest partition.
  auto huge = MakeNtfsPartitionMbr(std::uint64_t{5} << 32, 1);
  // 5 × 2^32 sectors do not fit the 32-bit size field, which is set to 0xFFFFFFFF.
  EXPECT_EQ(huge[446 + 12], 0xFF);
  EXPECT_EQ(huge[446 + 15], 0xFF);
  EXPECT_EQ(huge[446 + 5], 0xFE);  // CHS of the end: beyond cylinder 1023
  // A 1 MiB disk has no room after the 1 MiB offset.
  EXPECT_EQ(PartitionSizeFor(kMiB), 0u);
  EXPECT_EQ(PartitionSizeFor(16'000'000'000), 16'000'000'000 - kMiB);
  // 1000 bytes beyond 1 MiB round down to one whole 512-byte sector.
  EXPECT_EQ(PartitionSizeFor(kMiB + 1000), 512u);
}

// What the capacity check counts for the format is what mkntfs really keeps: never
// less (the write would fail late), and not much more (a stick would be refused
// that holds the write).
TEST(NtfsFormat, OverheadMatchesWhatMkntfsKeeps) {
  test::TempDir dir;
  const std::string image = dir / "volume.img";
  for (const std::uint64_t size : {8 * kMiB, 100 * kMiB, 201 * kMiB, 1024 * kMiB, 4096 * kMiB, 16384 * kMiB,
                                   65536 * kMiB, 65536 * kMiB + 3 * 512}) {
    SCOPED_TRACE(size);
    // Each size starts from a new sparse file.
    Shell("rm -f '" + image + "' && truncate -s " + std::to_string(size) + " '" + image + "'");
    std::string output;
    ASSERT_EQ(RunMkntfs("/sbin/mkntfs", image, "SIZE", output), 0) << output;
    const std::uint64_t freeClusters =
        std::stoull(Shell("ntfsinfo -m '" + image + "' | sed -n 's/.*Free Clusters: *\\([0-9]*\\).*/\\1/p'"));
    // Bytes mkntfs used for itself: the image size minus its free clusters.
    const std::uint64_t kept = size - freeClusters * kVolumeClusterSize;
    EXPECT_GE(FormatOverheadBytes(size), kept);
    // The estimate may exceed what mkntfs keeps by at most 128 KiB.
    EXPECT_LE(FormatOverheadBytes(size), kept + 128 * 1024);
  }
}


}  // namespace
}  // namespace brevane
