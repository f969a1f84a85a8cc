#pragma once

#include <cstddef>
#include <iosfwd>
#include <string_view>

#include "platform/resources.h"
#include "writer/stage_launcher.h"

namespace brevane {

class FileSystem;
class Messages;
class TargetOpener;

// The embedded kernel and ramdisks (type "BIN") used when the image carries none.
inline constexpr int kKernelResource = 135;         // k26_dok
inline constexpr int kRamdiskResource = 130;        // r_dok
inline constexpr int kRamdisk26Resource = 103;      // r26_dok
inline constexpr int kRamdiskFloppyResource = 132;  // r_flo_dok
inline constexpr const char* kEmbeddedFileType = "BIN";

// What the boot menu starts, where the image keeps it: the older layout first, then
// the newer one.
inline constexpr const char* kImageKernels[] = {"//Strelon//kernel", "//system//kernel"};
inline constexpr const char* kImageRamdisks[] = {"//Strelon//ramdisk.dok", "//system//ramdisk.dok"};

// The files of the boot menu at the volume's root.
inline constexpr const char* kKernelFileName = "k-dok";
inline constexpr const char* kRamdiskFileName = "r-dok";
// Shown by the menu before its prompt: a single form feed clears the screen.
inline constexpr const char* kClearScreenFileName = "ctrl_l";

inline constexpr const char* kBootableFailedText = "Failed to Syslinux";
inline constexpr const char* kClearScreenFailedText = "Failed to create ctrl_l file";

// The name an embedded boot file has on the stick; empty for any other resource.
std::string_view ResourceFileName(int number);

// The embedded ramdisk for a release whose image has none, by the markers in its
// name: "Q65" → r_dok; "Q70." or "VOZ" → r26_dok; "Q70" → r_flo_dok; else r26_dok.
int EmbeddedRamdiskFor(std::string_view releaseName);

// Looks up an embedded resource by number and type. With `write`, writes its bytes to
// `targetPath` on `files` (created or truncated); otherwise hands them out in `data`.
// `size`, when given, receives the resource's size. False after showing the reason
// (error box without owner or caption).
[[nodiscard]] bool ExtractResource(const Resources& resources, Messages& messages, int number, std::string_view type,
                                   bool write, FileSystem* files, std::string_view targetPath,
                                   ResourceBytes* data = nullptr, std::size_t* size = nullptr);

// Writes an embedded boot file ("BIN") at the volume's root under its stick name;
// false after showing why.
[[nodiscard]] bool WriteEmbeddedFile(const Resources& resources, Messages& messages, int number, FileSystem& files);

// The bootable stage's worker: installs the boot loader on the target's volume and,
// unless the image is the diagnostics one, lays out the kernel, the ramdisk (from the
// image, else embedded), the boot menu chosen by the image's flags and ctrl_l. On
// failure it shows its message and sets bootableFailed; BootableDone is always its
// last store, after the volume has been closed and the device flushed. The boot
// loader installer's diagnostics go to `diag`. False when it failed.
bool BootableWorker(JobTicket ticket, const WorkerParams& params, Messages& messages, TargetOpener& opener,
                    const Resources& resources, std::ostream& diag);

// The worker as the job's thread launcher runs it; every reference must outlive
// every job.
WorkerEntry BootableWorkerEntry(Messages& messages, TargetOpener& opener, const Resources& resources,
                                std::ostream& diag);

}  // namespace brevane
