#pragma once

#include <cstdint>

namespace brevane {

struct AppState;

// Fixes the overall bar's weights for a job: the format and bootable stages weigh
// one unit each, the hotfix and ISO stages by their size. Stores isoWeight,
// hotfixWeight, weightDivisor and stageShare.
void ComputeProgressWeights(AppState& state, std::uint64_t isoBytes, std::uint64_t hotfixBytesTotal, int isoKind);

}  // namespace brevane
