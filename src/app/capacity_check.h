#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "app/write_job_assembly.h"

namespace brevane {

struct AppState;
struct DriveRecord;
class Messages;
class Resources;

// Room the payload needs beyond the ISO and the hotfixes: configuration,
// scripts, statistics, marker files.
inline constexpr std::uint64_t kCapacityReserve = 6100;

// The bytes a partition of `partitionSize` bytes must hold for the chosen write:
// what the format keeps, and every file the job writes (see JobSpaceNeeded), the
// payload counted as the reserve and the appliances' own files.
std::uint64_t CapacityNeeded(const AppState& state, const Resources& resources, std::uint64_t partitionSize);

// Run at Go with the chosen drive's partition size: measures the hotfixes and the
// ISO for the job's plan and refuses a partition that cannot hold the write
// (CapacityNeeded). The plan when the write may go on; nothing when it was refused
// (a message has been shown).
std::optional<JobPlan> CheckCapacity(const AppState& state, Messages& messages, const Resources& resources,
                                     std::uint64_t partitionSize);

// CheckCapacity for a write to several drives: the files are measured once, and
// every drive that cannot hold the write is named in one message, so that none is
// written unless all can be.
std::optional<JobPlan> CheckCapacityOfEach(const AppState& state, Messages& messages, const Resources& resources,
                                           const std::vector<DriveRecord>& drives);

// The confirmed target becomes the write's: it is checked (CheckCapacity), then
// the state names it, its sizes and the volume label the write gives it. Used at
// "Go!" by the window and by the writer for the window's request alike.
std::optional<JobPlan> PrepareTarget(AppState& state, const DriveRecord& target, Messages& messages,
                                     const Resources& resources);

// PrepareTarget for several drives, each written by a job of its own: all are
// checked (CheckCapacityOfEach), and the state names the volume label but no one
// target.
std::optional<JobPlan> PrepareTargets(AppState& state, const std::vector<DriveRecord>& targets, Messages& messages,
                                      const Resources& resources);

}  // namespace brevane
