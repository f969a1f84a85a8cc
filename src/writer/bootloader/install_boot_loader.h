#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <span>
#include <vector>

#include "platform/file_system.h"
#include "writer/bootloader/boot_target.h"
#include "writer/bootloader/syslinux_images.h"

namespace brevane {

// Makes a freshly formatted FAT or NTFS volume bootable: writes ldlinux.sys (and
// ldlinux.c32 when the set has one), patches the loader's sectors into it and into the
// boot sector, puts the boot code into the volume's boot sector (and NTFS's backup
// copy) and the master boot record code onto the disk with the partition active.
// Returns 0 on success (also when the master boot record could not be updated), else:
//    1  boot sector rejected, or the loader's sectors could not be found
//   -4, -5  boot sector not read (whole)
//   -6  ldlinux.sys not created
//   -7, -8, -9  a loader file not written (whole) or flushed
//   -11 the loader's sectors do not fill its list, or its patch area is too small
//    5  boot sector not written whole
// Every failure and warning is written to `diag` (the standard error stream in the
// program); what was written before a failure stays.
int InstallBootLoader(BootTarget& target, const SyslinuxImages& images, std::ostream& diag);

// The first `wanted` sectors of LDLINUX.SYS in the root directory of a FAT volume, in
// file order (fewer when the file ends first). False when the volume cannot be read as
// FAT; unreadable sectors are reported on `diag`.
[[nodiscard]] bool FatSectorList(RawDevice& volume, std::size_t wanted, std::vector<std::uint64_t>& sectors,
                                 std::ostream& diag);

// The first `wanted` sectors of a file from its extents on an NTFS volume. False (with
// the reason on `diag`) when the runs leave a gap in the file or reach beyond the volume.
[[nodiscard]] bool NtfsSectorList(std::span<const Extent> extents, std::uint64_t volumeSectors, std::size_t wanted,
                                  std::vector<std::uint64_t>& sectors, std::ostream& diag);

}  // namespace brevane
