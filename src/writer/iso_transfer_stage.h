#pragma once

#include <string>

#include "platform/seams_fwd.h"
#include "writer/stage_launcher.h"

namespace brevane {

// Written at the stick's root when the installer shall run without the operator.
inline constexpr const char* kTesselMarker = "tessel.conf";
inline constexpr const char* kUnattendedMarker = "installation_configuration/unattended";
// Image folder whose files go to the stick's root, each at its path below it.
inline constexpr const char* kOrvoFolder = "//orvo6";

// Makes `bootOption` the boot menu's default entry, through a temporary file that
// replaces syslinux.cfg only once the whole menu is written. Nothing changes when
// the menu cannot be read or written (the menu keeps its default).
void SetDefaultBootEntry(FileSystem& volume, int bootOption);

// Takes every file below "//orvo6" out of the image to the same path below the
// volume's root, making folders as needed. Returns 0, or the errno value of the
// first file that could not be read or written (the copy has then failed); an
// image without the folder gives nothing. A file never replaces one the volume
// already holds (under its name in any case): that fails the copy with EEXIST and
// `why` naming both files.
int ExtractOrvoFiles(const std::string& isoPath, FileSystem& volume, std::string& why);

// The ISO copy on an open volume: the default boot entry and the unattended
// markers (when bootOption is not 1), the ISO file at the root under its own
// name, then the "//orvo6" files. 0, or the errno value of the failed copy, with
// `why` set when the stage has a reason of its own for the message.
int TransferIsoFile(JobTicket& ticket, const WorkerParams& params, const Clock& clock, FileSystem& volume,
                    std::string& why);

// The stage's workers: they open the target at params.targetRoot, transfer, write
// the volume back, and store IsoDone; or show "File copy failed.\n%s" / "ISO
// extract failed.\n%s" with the reason (the system's text unless the stage has its
// own) and fail the job. A worker whose job has ended stops as soon as it can and
// reports nothing. True when it stored IsoDone.
bool IsoCopyWorker(JobTicket ticket, const WorkerParams& params, Messages& messages, TargetOpener& opener,
                   const Clock& clock);
// The diagnostics image: its whole tree is extracted onto the volume's root.
bool IsoExtractWorker(JobTicket ticket, const WorkerParams& params, Messages& messages, TargetOpener& opener,
                      const Clock& clock);

// The workers as the job's thread launcher runs them; the references must outlive
// every job.
WorkerEntry IsoCopyWorkerEntry(Messages& messages, TargetOpener& opener, const Clock& clock);
WorkerEntry IsoExtractWorkerEntry(Messages& messages, TargetOpener& opener, const Clock& clock);

}  // namespace brevane
