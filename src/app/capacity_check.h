#pragma once

#include <cstdint>

namespace brevane {

struct AppState;
class Messages;
class Resources;

// Room the payload needs beyond the ISO and the hotfixes: configuration,
// scripts, statistics, marker files.
inline constexpr std::uint64_t kCapacityReserve = 6100;

// The bytes a partition of `partitionSize` bytes must hold for the chosen write:
// what the format keeps, and every file the job writes (see JobSpaceNeeded), the
// payload counted as the reserve and the appliances' own files.
std::uint64_t CapacityNeeded(const AppState& state, const Resources& resources, std::uint64_t partitionSize);

// Run at Go with the chosen drive's partition size: sums the hotfixes into
// hotfixBytesTotal, sets isoSizeText, refuses a partition that cannot hold the
// write (CapacityNeeded), and fixes the job's progress weights. 0 when the write
// may go on, 1 when it was refused (a message has been shown).
int CheckCapacity(AppState& state, Messages& messages, const Resources& resources, std::uint64_t partitionSize);

}  // namespace brevane
