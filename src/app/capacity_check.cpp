#include "app/capacity_check.h"

#include <filesystem>

#include "app/app_state.h"
#include "app/several_drives_model.h"
#include "app/window_texts.h"
#include "app/write_job_assembly.h"
#include "base/format_size.h"
#include "platform/drive_list.h"
#include "platform/formatter.h"
#include "platform/messages.h"
#include "platform/system_error.h"
#include "writer/job_space.h"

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

namespace {

// The sizes of the ISO and the hotfixes for the job's plan; nothing when a file
// cannot be measured (a message has been shown).
std::optional<JobPlan> MeasurePlan(const AppState& state, Messages& messages) {
  JobPlan plan;
  for (const std::string& hotfix : state.config.hotfixes) {
    std::uint64_t size = 0;
    // A hotfix that vanished since it was chosen would fail the job halfway.
    if (int error = FileSize(state.readPaths.of(hotfix), size)) {
      messages.show(
          ErrorBox("The hotfix file " + hotfix + " can't be read.\n" + SystemErrorText(error), kProgramCaption, true));
      return std::nullopt;
    }
    plan.hotfixBytesTotal += size;
  }
  if (FileSize(state.readPaths.of(state.iso.isoPath), plan.isoBytes) != 0) {
    messages.show(ErrorBox("Can't process the ISO size", {}, true));
    return std::nullopt;
  }
  plan.diagnostics = state.iso.diagnostics();
  plan.isoSizeText = FormatSize(plan.isoBytes);
  return plan;
}

// Everything the job will write, and what the format keeps for itself: a stick
// that cannot hold it all is refused now rather than after minutes of copying.
bool Holds(const AppState& state, const Resources& resources, std::uint64_t partitionSize) {
  return partitionSize >= CapacityNeeded(state, resources, partitionSize);
}

}  // namespace

std::optional<JobPlan> CheckCapacity(const AppState& state, Messages& messages, const Resources& resources,
                                     std::uint64_t partitionSize) {
  std::optional<JobPlan> plan = MeasurePlan(state, messages);
  if (!plan) return std::nullopt;
  if (!Holds(state, resources, partitionSize)) {
    messages.show(
        ErrorBox("The target partition is too small for this ISO image and hotfixes.", kProgramCaption, true));
    return std::nullopt;
  }
  return plan;
}

std::optional<JobPlan> CheckCapacityOfEach(const AppState& state, Messages& messages, const Resources& resources,
                                           const std::vector<DriveRecord>& drives) {
  std::optional<JobPlan> plan = MeasurePlan(state, messages);
  if (!plan) return std::nullopt;
  std::string tooSmall;
  for (const DriveRecord& drive : drives) {
    if (!Holds(state, resources, drive.partitionSize)) tooSmall += "\n" + DriveSummary(drive);
  }
  if (!tooSmall.empty()) {
    messages.show(ErrorBox(main_text::kSeveralTooSmall + tooSmall, kProgramCaption, true));
    return std::nullopt;
  }
  return plan;
}

std::optional<JobPlan> PrepareTarget(AppState& state, const DriveRecord& target, Messages& messages,
                                     const Resources& resources) {
  std::optional<JobPlan> plan = CheckCapacity(state, messages, resources, target.partitionSize);
  if (!plan) return std::nullopt;
  state.driveChosen = true;
  state.targetRoot = target.root;
  state.targetDiskSize = target.diskSize;
  state.driveSizeText = FormatSize(target.diskSize);
  state.volumeLabel = VolumeLabelFor(state.iso);
  return plan;
}

std::optional<JobPlan> PrepareTargets(AppState& state, const std::vector<DriveRecord>& targets, Messages& messages,
                                      const Resources& resources) {
  std::optional<JobPlan> plan = CheckCapacityOfEach(state, messages, resources, targets);
  if (!plan) return std::nullopt;
  state.driveChosen = true;
  // Each job names its own target; a job that took the state's would write one
  // drive of the several and pass for the whole write.
  state.targetRoot.clear();
  state.targetDiskSize = 0;
  state.driveSizeText.clear();
  state.volumeLabel = VolumeLabelFor(state.iso);
  return plan;
}

}  // namespace brevane
