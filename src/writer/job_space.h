#pragma once

#include <cstdint>

#include "writer/stage_launcher.h"

namespace brevane {

class Resources;

// Room the boot loader's own files take (ldlinux.sys and ldlinux.c32, about 180 KB).
inline constexpr std::uint64_t kBootLoaderFilesBytes = 256 * 1024;
// Room the file table's growth, folder indexes and the volume's allocator need
// beyond the files themselves: filling a fresh volume to its last 64 KiB fails.
inline constexpr std::uint64_t kAllocationMargin = 1024 * 1024;

// The bytes of a file on the stick: whole clusters and its file record.
std::uint64_t VolumeBytesForFile(std::uint64_t size);

// The room on the stick's volume that the files of a job take, beyond what the
// format itself keeps: the boot loader, kernel and ramdisk (from the image, else the
// embedded ones) and menu files, the ISO file with its "//orvo6" files (or, for the
// diagnostics image, its whole tree), the hotfixes, and `payloadBytes` for the
// configuration folder, scripts and statistics. 0, or an errno value when the image
// or a hotfix cannot be read (`bytes` is then what was counted so far).
int JobSpaceNeeded(const WorkerParams& job, const Resources& resources, std::uint64_t payloadBytes,
                   std::uint64_t& bytes);

}  // namespace brevane
