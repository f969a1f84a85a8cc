#include "writer/progress_weights.h"

#include "writer/job_state.h"

namespace brevane {

void ComputeProgressWeights(JobState& state, std::uint64_t isoBytes, std::uint64_t hotfixBytesTotal, bool diagnostics,
                            bool verify) {
  state.hotfixWeight = static_cast<std::uint16_t>(hotfixBytesTotal / 200'000'000u);
  // The diagnostics image is extracted file by file, which takes about ten times
  // as long per byte as copying one large file.
  state.isoWeight = static_cast<std::uint16_t>(diagnostics ? isoBytes / 20'000'000u : isoBytes / 200'000'000u);
  // The read-back reads every byte the copies wrote once more, the extracted tree's
  // as fast as the image's.
  state.verifyWeight = static_cast<std::uint16_t>(verify ? (isoBytes + hotfixBytesTotal) / 200'000'000u : 0);
  // A divisor a little above the sum keeps the bar short of 100 until Done.
  const std::int32_t units =
      (std::int32_t{state.isoWeight} + std::int32_t{state.hotfixWeight} + std::int32_t{state.verifyWeight}) * 100 / 98 +
      2;
  state.weightDivisor = static_cast<std::uint16_t>(units);
  // The 16-bit cut can only reach 0 for a job of many terabytes; never divide by it.
  state.stageShare = 100 / (state.weightDivisor ? state.weightDivisor : 1);
}

}  // namespace brevane
