#pragma once

#include <cstdint>
#include <iosfwd>
#include <span>

#include "writer/bootloader/boot_target.h"

namespace brevane {

// Puts the boot loader's master boot record code on the disk (when writeCode) and marks
// the volume's partition entry active (when setActive and the entry is one of the four
// of the table). Everything outside the code and the status bytes stays. Diagnostics go
// to `diag`; true when the record was read and written back whole.
[[nodiscard]] bool WriteMbr(RawDevice& disk, std::uint32_t sectorSize, int partition,
                            std::span<const std::uint8_t> code, bool writeCode, bool setActive, std::ostream& diag);

}  // namespace brevane
