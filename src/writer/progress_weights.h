#pragma once

#include <cstdint>

namespace brevane {

struct JobState;

// Fixes the overall bar's weights for a job: the format and bootable stages weigh
// one unit each, the hotfix and ISO stages by their size, and with `verify` the
// read-back by the bytes it reads. Stores isoWeight, hotfixWeight, verifyWeight,
// weightDivisor and stageShare.
void ComputeProgressWeights(JobState& state, std::uint64_t isoBytes, std::uint64_t hotfixBytesTotal, bool diagnostics,
                            bool verify = false);

}  // namespace brevane
