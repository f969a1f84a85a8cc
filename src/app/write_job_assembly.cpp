/*
 * Builds one runnable write job from the operator's choices and the capacity check. DescribeJob,
 * VolumeLabelFor and DescribePayload turn AppState into the worker parameters, the label and the
 * payload content. AssembledWriteJob::Parts then wires these parts together in declaration order:
 * a target opener, an optional recording opener, the formatter, the payload stage, the finisher,
 * the thread launcher and the WriteJob itself. Once every part exists, the constructor writes the
 * plan's hotfix byte total and progress weights into the job's shared state.
 */
#include "app/write_job_assembly.h"

#include "app/app_state.h"
#include "app/main_window_model.h"
#include "platform/diagnostics.h"
#include "platform/linux/linux_targets.h"
#include "platform/linux/ntfs_formatter.h"
#include "platform/services.h"
#include "writer/bootable_stage.h"
#include "writer/job_workers.h"
#include "writer/progress_weights.h"
#include "writer/verify_stage.h"
#include "writer/written_files.h"

namespace brevane {

WorkerParams DescribeJob(const AppState& state) {
  WorkerParams job;
  job.isoPath = state.iso.isoPath;
  job.targetRoot = state.targetRoot;
  job.volumeLabel = state.volumeLabel;
  job.bootOption = state.bootOption;
  job.autoConfigVersion = state.config.level;
  job.isoKind = state.iso.kind;
  job.releaseName = state.iso.releaseName;
  job.pciFlag = state.iso.flags.pci;
  job.anaconda2Flag = state.iso.flags.anaconda2;
  job.hotfixes = state.config.hotfixes;
  job.readPaths = state.readPaths;
  return job;
}

std::string VolumeLabelFor(const IsoInspection& iso) {
  // The diagnostics image always gets the fixed diagnostics label; any other image is labelled
  // with its release name.
  return iso.diagnostics() ? main_text::kDiagnosticsLabel : iso.releaseName;
}

PayloadContent DescribePayload(const AppState& state) {
  return {state.config, state.usage, state.debugMode, state.targetRoot};
}

void TakePlan(JobState& state, const JobPlan& plan, bool verify) {
  state.hotfixBytesTotal = plan.hotfixBytesTotal;
  // The progress weights come from the ISO and hotfix byte sizes, whether the image is extracted,
  // and whether a read-back pass follows.
  ComputeProgressWeights(state, plan.isoBytes, plan.hotfixBytesTotal, plan.diagnostics, verify);
}

namespace {
std::unique_ptr<TargetOpener> MakeOpener(const WriteJobOptions& options, std::unique_ptr<Target> held) {
  // A held target takes precedence, and allowFixedUsb is then not consulted at all.
  if (held) return std::make_unique<HeldTargetOpener>(std::move(held));
  SystemPaths paths;
  paths.allowFixedUsb = options.allowFixedUsb;
  return std::make_unique<LinuxTargetOpener>(paths);
}

// The verify flag comes from the options, not from AppState; the parameters arrive by value, so
// only this copy changes.
WorkerParams WithOptions(WorkerParams job, const WriteJobOptions& options) {
  job.verify = options.verify;
  return job;
}
}  // namespace

struct AssembledWriteJob::Parts {
  // Members are built in declaration order, not in the order of this list. Each one may therefore
  // use only members declared above it: `recording` needs `targets` and `written`, the formatter,
  // payload and finisher need `opener`, and the job needs `launcher`.
  Parts(JobState& state, WorkerParams params, PayloadContent content, Services& services, WriteJobView& view,
        const WriteJobOptions& options, std::unique_ptr<Target> held)
      : targets(MakeOpener(options, std::move(held))),
        recording(*targets, written),
        opener(options.verify ? static_cast<TargetOpener&>(recording) : *targets),
        formatter(opener, {services.scratchDir, options.fullFormat, {}}),
        payload(std::move(content), services.messages, services.resources, opener),
        finisher(opener),
        job(state, WithOptions(std::move(params), options), view,
            {launcher, payload, finisher, services.messages, services.clock}) {
    // Worker registration runs in the body so that every member it references, `diagnostics` and
    // `written` included, is fully constructed.
    AddJobWorkers(launcher, {services.messages, services.clock, opener, formatter},
                  {BootableWorkerEntry(services.messages, opener, services.resources, diagnostics),
                   HotfixCopyWorkerEntry(services.messages, services.clock, opener),
                   VerifyWorkerEntry(services.messages, opener, services.clock, written)});
  }

  DiagnosticsStream diagnostics;
  std::unique_ptr<TargetOpener> targets;
  // With the read-back check every stage writes through the recording opener,
  // which keeps account of each file for it.
  WrittenFiles written;
  RecordingOpener recording;
  // This points at `recording` when verifying, so every stage's writes are logged into `written`
  // for the verify worker, and at the plain opener otherwise.
  TargetOpener& opener;
  LinuxFormatter formatter;
  ThreadStageLauncher launcher;
  PayloadStage payload;
  LinuxVolumeFinisher finisher;
  WriteJob job;
};

AssembledWriteJob::AssembledWriteJob(JobState& state, const JobPlan& plan, WorkerParams job, PayloadContent payload,
                                     Services& services, WriteJobView& view, const WriteJobOptions& options,
                                     std::unique_ptr<Target> held)
    : parts_(std::make_unique<Parts>(state, std::move(job), std::move(payload), services, view, options,
                                     std::move(held))) {
  // This runs after Parts exists, so the shared state gets its totals and weights only once the
  // job is fully assembled.
  TakePlan(state, plan, options.verify);
}

AssembledWriteJob::~AssembledWriteJob() = default;

WriteJob& AssembledWriteJob::job() {
  return parts_->job;
}

bool AssembledWriteJob::waitForWorkers(std::chrono::milliseconds wait) {
  // The wait is delegated to the launcher, which owns every worker thread of this job.
  return parts_->launcher.waitIdle(wait);
}

}  // namespace brevane
