#include "app/capacity_check.h"

#include <filesystem>

#include "app/app_state.h"
#include "app/write_job_assembly.h"
#include "base/format_size.h"
#include "platform/formatter.h"
#include "platform/messages.h"
#include "platform/system_error.h"
#include "writer/job_space.h"
#include "writer/progress_weights.h"

namespace brevane {

namespace {

// A file's size, or the errno value of why it has none.
int FileSize(const std::string& path, std::uint64_t& size) {
  std::error_code ec;
  size = std::filesystem::file_size(path, ec);
  return ec ? ec.value() : 0;
}

// The configuration folder's files besides initial.config: the appliances' own
// first-time configuration files and scripts.
std::uint64_t ApplianceFileBytes(const Configuration& config) {
  if (config.level < 2) return 0;
  std::uint64_t bytes = 0;
  for (const ApplianceConfig& a : config.appliances) {
    std::uint64_t size = 0;
    if (a.type == DeploymentType::CustomFtw && FileSize(a.configFile, size) == 0) bytes += VolumeBytesForFile(size);
    if (a.hasScript && FileSize(a.scriptFile, size) == 0) bytes += VolumeBytesForFile(size);
  }
  return bytes;
}

}  // namespace

std::uint64_t CapacityNeeded(const AppState& state, const Resources& resources, std::uint64_t partitionSize) {
  std::uint64_t files = 0;
  JobSpaceNeeded(DescribeJob(state), resources, kCapacityReserve + ApplianceFileBytes(state.config), files);
  return FormatOverheadBytes(partitionSize) + files;
}

int CheckCapacity(AppState& state, Messages& messages, const Resources& resources, std::uint64_t partitionSize) {
  JobState& job = state.job;
  job.hotfixBytesTotal = 0;
  for (const std::string& hotfix : state.config.hotfixes) {
    std::uint64_t size = 0;
    // A hotfix that vanished since it was chosen would fail the job halfway.
    if (int error = FileSize(state.readPaths.of(hotfix), size)) {
      messages.show(
          ErrorBox("The hotfix file " + hotfix + " can't be read.\n" + SystemErrorText(error), kProgramCaption, true));
      return 1;
    }
    job.hotfixBytesTotal += size;
  }
  std::uint64_t isoBytes = 0;
  if (FileSize(state.readPaths.of(state.iso.isoPath), isoBytes) != 0) {
    messages.show(ErrorBox("Can't process the ISO size", {}, true));
    return 1;
  }
  state.isoSizeText = FormatSize(isoBytes);
  // Everything the job will write, and what the format keeps for itself: a stick
  // that cannot hold it all is refused now rather than after minutes of copying.
  if (partitionSize < CapacityNeeded(state, resources, partitionSize)) {
    messages.show(
        ErrorBox("The target partition is too small for this ISO image and hotfixes.", kProgramCaption, true));
    return 1;
  }
  ComputeProgressWeights(job, isoBytes, job.hotfixBytesTotal, state.iso.diagnostics(), state.verify);
  return 0;
}

}  // namespace brevane
