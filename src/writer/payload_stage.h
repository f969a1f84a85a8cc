#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "autoconf/configuration.h"
#include "platform/seams_fwd.h"
#include "stats/usage_log.h"
#include "writer/stage_launcher.h"
#include "writer/write_job.h"

namespace brevane {

// The installation scripts, embedded as text files.
inline constexpr int kInstallScriptResource = 168;          // IDR_INSTALL
inline constexpr int kInstallHotfixesScriptResource = 169;  // IDR_INSTALL_HOTFIXES
inline constexpr const char* kTextFileResourceType = "TEXTFILE";

inline constexpr const char* kHotfixFolder = "installation_configuration/hotfixes";

// Creates (or replaces) the file at `path` of the volume with `bytes`. On failure
// shows the system's text, then "Fail to create: " or "Fail to write into: ", the
// path after `shownRoot` (the target with its trailing '/') and " file." in a box
// owned by the progress window.
[[nodiscard]] bool WriteBufferToFile(Messages& messages, FileSystem& fs, std::string_view path,
                                     std::span<const std::uint8_t> bytes, std::string_view shownRoot = {});

// What the payload step writes: the configuration (its level decides the form),
// the run's usage events for the statistics files, and the debug flag that
// initial.config carries. The step runs on the window's thread, which owns both.
struct PayloadContent {
  const Configuration& configuration;
  const UsageLog& usage;
  bool debug = false;
  std::string targetRoot;  // the device or image the step opens; messages name paths after it
};

// What the stick carries besides the image, by the ISO's auto-configuration level:
// from 2 on the configuration folder with the installation scripts and the usage
// statistics, at 1 initial.config (form 1.0) at the root, at 0 nothing. False when
// something failed; its message has been shown.
[[nodiscard]] bool WritePayload(Messages& messages, const Resources& resources, FileSystem& volume,
                                const PayloadContent& content);

// The job's payload step. It writes onto a volume it is given, or opens the
// target's volume by its target root for each payload and closes it again,
// so that everything is on the stick before the next stage begins.
class PayloadStage final : public PayloadStep {
 public:
  PayloadStage(PayloadContent content, Messages& messages, const Resources& resources, FileSystem& volume);
  PayloadStage(PayloadContent content, Messages& messages, const Resources& resources, TargetOpener& opener);
  bool WritePayload() override;

 private:
  PayloadContent content_;
  Messages& messages_;
  const Resources& resources_;
  FileSystem* volume_ = nullptr;
  TargetOpener* opener_ = nullptr;
};

// Copies the chosen hotfixes, in order, into the hotfix folder (which must not
// exist yet), reporting progress through HotfixCopyProgress. A failure is shown
// without owner and fails the job, naming the folder after the target `targetRoot`;
// a worker whose job has ended stops quietly. True when every hotfix was copied.
// Each is read where `readPaths` says and named on the stick after its chosen path.
[[nodiscard]] bool CopyHotfixes(JobTicket& ticket, const std::vector<std::string>& hotfixes, Messages& messages,
                                const Clock& clock, FileSystem& volume, const std::string& targetRoot = {},
                                const ReadPaths& readPaths = {});

// The hotfix copy worker on a volume: CopyHotfixes, then HotfixesDone as its last
// store. False after a failure.
bool HotfixCopyWorker(JobTicket ticket, const std::vector<std::string>& hotfixes, Messages& messages,
                      const Clock& clock, FileSystem& volume, const std::string& targetRoot = {},
                      const ReadPaths& readPaths = {});

// The worker as the job's thread launcher runs it: on a volume that outlives every
// job, or on the target's volume, opened by the worker's target root and closed
// before the stage reports its end. The references must outlive every job.
WorkerEntry HotfixCopyWorkerEntry(Messages& messages, const Clock& clock, FileSystem& volume);
WorkerEntry HotfixCopyWorkerEntry(Messages& messages, const Clock& clock, TargetOpener& opener);

}  // namespace brevane
