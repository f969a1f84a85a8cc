#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/seams_fwd.h"
#include "writer/stage_launcher.h"

namespace brevane {

class WrittenFiles;

// What a failed read-back tells the operator under its first line.
inline constexpr const char* kVerifyFailedAdvice =
    "The stick does not hold what was written to it: it may be counterfeit (smaller than it claims) or failing. "
    "Do not use it.";

// Reads every file of `written` back from `volume` and compares its size and
// SHA-256 with what was written. 0 when all match; ECANCELED when `progress`
// (total bytes, bytes read so far) answered false; else an errno value (EIO for
// a difference) with `why` = "<file>: <reason>".
int VerifyWrittenFiles(FileSystem& volume, const WrittenFiles& written,
                       const std::function<bool(std::uint64_t total, std::uint64_t done)>& progress, std::string& why);

// The read-back stage: it writes the target's volume out, has the system forget
// its cached blocks so that reads come from the medium, mounts the volume afresh
// and checks every file the job wrote. It stores VerifyDone, or shows
// "Verification failed: <file>: <reason>" and fails the job. True when it stored
// VerifyDone.
bool VerifyWorker(JobTicket ticket, const WorkerParams& params, Messages& messages, TargetOpener& opener,
                  const Clock& clock, const WrittenFiles& written);

// The worker as the job's thread launcher runs it; the references must outlive
// every job.
WorkerEntry VerifyWorkerEntry(Messages& messages, TargetOpener& opener, const Clock& clock,
                              const WrittenFiles& written);

}  // namespace brevane
