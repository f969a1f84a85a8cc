/*
 * Updates sector 0 of a raw disk in one read-modify-write pass: it reads the whole 512-byte
 * record, optionally overlays the boot code, marks one primary entry active, then writes the
 * record back at offset 0. Each step runs only while `ok` holds, and the disk is flushed at the
 * end whatever happened before.
 */
#include "writer/bootloader/write_mbr.h"

#include <algorithm>
#include <array>
#include <ostream>

#include "platform/system_error.h"
#include "writer/bootloader/syslinux_images.h"

namespace brevane {

namespace {

constexpr std::size_t kPartitionTable = 446;
constexpr std::size_t kEntrySize = 16;
constexpr std::uint8_t kActive = 0x80;

}  // namespace

bool WriteMbr(RawDevice& disk, std::uint32_t sectorSize, int partition, std::span<const std::uint8_t> code,
              bool writeCode, bool setActive, std::ostream& diag) {
  bool ok = true;
  std::array<std::uint8_t, 512> mbr{};
  if (sectorSize != 512) {
    diag << "Error: Sector size of this drive is " << sectorSize << "; must be 512\n";
    ok = false;
  }
  if (ok) {
    std::size_t got = 0;
    int error = disk.read(0, mbr, got);
    if (error != 0) {
      diag << "Reading raw drive: " << SystemErrorText(error) << "\n";
      ok = false;
    } else if (got != mbr.size()) {
      diag << "Error: ReadFile on drive only got " << got << " of " << mbr.size() << " bytes\n";
      ok = false;
    }
  }
  if (ok && writeCode) {
    // A `code` shorter than kMbrCodeSize leaves the record's remaining old bytes as they were.
    std::copy_n(code.begin(), std::min(code.size(), kMbrCodeSize), mbr.begin());
  }
  // Only the four primary entries live in this sector; a logical partition, or a volume
  // with no table at all, has no status byte here to set.
  if (ok && setActive && partition >= 1 && partition <= 4) {
    const std::size_t mine = kPartitionTable + static_cast<std::size_t>(partition - 1) * kEntrySize;
    // An entry already marked 0x80 leaves the sector's status bytes unchanged; otherwise all four
    // are cleared first so that only this entry ends up active.
    if (mbr[mine] != kActive) {
      for (std::size_t entry = 0; entry < 4; ++entry) mbr[kPartitionTable + entry * kEntrySize] = 0;
      mbr[mine] = kActive;
    }
  }
  if (ok) {
    std::size_t wrote = 0;
    int error = disk.write(0, mbr, wrote);
    if (error != 0) {
      diag << "Writing MBR: " << SystemErrorText(error) << "\n";
      ok = false;
    } else if (wrote != mbr.size()) {
      diag << "Error: WriteFile on drive only wrote " << wrote << " of " << mbr.size() << " bytes\n";
      ok = false;
    }
  }
  // The flush runs even after a failed size check, read or write, and its own failure returns
  // false.
  if (int error = disk.flush(); error != 0) {
    diag << "CloseFile on drive: " << SystemErrorText(error) << "\n";
    return false;
  }
  return ok;
}

}  // namespace brevane
