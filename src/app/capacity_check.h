#pragma once

#include <cstdint>

namespace brevane {

struct AppState;
class Messages;

// Room the payload needs beyond the ISO and the hotfixes: configuration,
// scripts, statistics, marker files.
inline constexpr std::uint64_t kCapacityReserve = 6100;

// Run at Go with the chosen drive's partition size: sums the hotfixes into
// hotfixBytesTotal, sets isoSizeText, refuses a partition smaller than the ISO,
// the hotfixes and the reserve, and fixes the job's progress weights. 0 when the
// write may go on, 1 when it was refused (a message has been shown).
int CheckCapacity(AppState& state, Messages& messages, std::uint64_t partitionSize);

}  // namespace brevane
