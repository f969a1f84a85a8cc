/*
 * Estimates the NTFS formatter's reserved space as a log file, a cluster bitmap and a fixed
 * allowance.
 */
#include "platform/formatter.h"

#include <algorithm>

namespace brevane {

namespace {
constexpr std::uint64_t kKiB = 1024;
constexpr std::uint64_t kMiB = 1024 * kKiB;

std::uint64_t RoundUp(std::uint64_t bytes, std::uint64_t unit) {
  return (bytes + unit - 1) / unit * unit;
}
}  // namespace

std::uint64_t FormatOverheadBytes(std::uint64_t partitionSize) {
  std::uint64_t log = 0;
  if (partitionSize < 2 * kMiB) {
    log = 256 * kKiB;
  } else if (partitionSize < 4'000'000) {
    log = 512 * kKiB;
  } else if (partitionSize <= 200 * kMiB) {
    log = 2 * kMiB;
  } else {
    // For 1 GiB: 1073741824 / 200 = 5368709, cut to whole clusters gives 5365760, below the 64 MiB
    // cap.
    log = std::min(partitionSize / 200 / kVolumeClusterSize * kVolumeClusterSize, 64 * kMiB);
  }
  const std::uint64_t clusters = partitionSize / kVolumeClusterSize;
  // One bit per cluster, rounded up to bytes and then to clusters: 1 GiB has 262144 clusters,
  // needing 32768 bytes, or 8 clusters.
  const std::uint64_t bitmap = RoundUp(RoundUp(clusters, 8) / 8, kVolumeClusterSize);
  // The measured rest is 112 clusters at every size; a few more leave room.
  const std::uint64_t rest = 128 * kVolumeClusterSize;
  return log + bitmap + rest;
}

}  // namespace brevane
