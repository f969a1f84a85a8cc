#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/formatter.h"
#include "writer/stage_launcher.h"

namespace brevane {

class Messages;

// The file system's label holds 11 characters; longer release names are cut.
inline constexpr std::size_t kVolumeLabelLength = 11;
// Text the formatter outputs for the operator is cut to this many bytes.
inline constexpr std::size_t kFormatOutputLimit = 2047;

inline constexpr const char* kFormatFailedCaption = "Formatting Removable Disk";
inline constexpr const char* kFormatFailedText =
    "Brevane cannot format this drive. There can be number of reasons for that:\n"
    "   1. Check if the USB device is still connected\n"
    "   2. Quit any disk utilities or other programs that are using this drive, and make sure that no window is "
    "displaying\n"
    "       the contents of the drive. Then try running Brevane again.";

// The label as the volume gets it: made UTF-8 (ToUtf8), then its first 11
// characters, never cut inside one (a character beyond the basic plane counts as
// two, as the volume stores it).
std::string CutVolumeLabel(const std::string& label);

// Turns one report of the formatter into the job's fields and the operator's
// messages (shown without owner, from the worker's thread). Always true.
bool FormatCallback(JobTicket& ticket, Messages& messages, FormatCommand command, std::uint32_t subAction,
                    const FormatReport& report);

// Formats `root` with the label cut to 11 characters; everything reaches the job
// through FormatCallback. False when the formatter ended without its final report
// (the job has then been failed with the format failure message).
bool FormatVolume(JobTicket& ticket, Messages& messages, Formatter& formatter, const std::string& root,
                  const std::string& label);

// The format stage's worker: true when the formatter ran, false when it is not
// available ("Failed to load mkntfs. exiting.", the job is failed).
bool FormatWorker(JobTicket ticket, const WorkerParams& params, Messages& messages, Formatter& formatter);

// The worker as the job's thread launcher runs it; both references must outlive
// every job.
WorkerEntry FormatWorkerEntry(Messages& messages, Formatter& formatter);

}  // namespace brevane
