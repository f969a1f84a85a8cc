/*
 * Fills a thread launcher with a worker entry for each stage kind: it builds the format and both
 * ISO workers from the shared services and moves in the three entries made elsewhere.
 */
#include "writer/job_workers.h"

#include "writer/format_stage.h"
#include "writer/iso_transfer_stage.h"

namespace brevane {

void AddJobWorkers(ThreadStageLauncher& launcher, const JobWorkerServices& services, OtherStageWorkers others) {
  launcher.setWorker(WorkerKind::Format, FormatWorkerEntry(services.messages, services.formatter));
  launcher.setWorker(WorkerKind::Bootable, std::move(others.bootable));
  launcher.setWorker(WorkerKind::HotfixCopy, std::move(others.hotfixCopy));
  launcher.setWorker(WorkerKind::Verify, std::move(others.verify));
  // Both ISO entries get the same messages, opener and clock.
  launcher.setWorker(WorkerKind::IsoCopy, IsoCopyWorkerEntry(services.messages, services.opener, services.clock));
  launcher.setWorker(WorkerKind::IsoExtract, IsoExtractWorkerEntry(services.messages, services.opener, services.clock));
}

}  // namespace brevane
