/*
 * Estimates the bytes a write job's files take on the stick by summing fixed allowances, the
 * payload, and each file rounded by VolumeBytesForFile. Diagnostics images are sized from their
 * full listing plus one cluster per folder; other images from kernel, ramdisk, the ISO file and
 * its orvo6 files. Hotfixes are added in both cases.
 */
#include "writer/job_space.h"

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "iso/iso_access.h"
#include "platform/formatter.h"
#include "platform/resources.h"
#include "writer/bootable_stage.h"
#include "writer/iso_transfer_stage.h"

namespace brevane {

namespace {

constexpr std::uint64_t kFileRecordBytes = 1024;
// syslinux.cfg, its temporary copy, ctrl_l and the two marker files.
constexpr int kSmallBootFiles = 5;

// A boot file as the bootable stage takes it: from the image when it has one.
std::uint64_t BootFileBytes(const std::string& isoPath, std::span<const char* const> imagePaths, int resource,
                            const Resources& resources) {
  // The first listed image path whose size can be read wins; only if none can is the embedded
  // resource used, and a missing resource counts as an empty file, costing just its 1024-byte
  // record.
  for (const char* imagePath : imagePaths) {
    std::uint64_t size = 0;
    if (IsoFileSize(isoPath, imagePath, size) == 0) return VolumeBytesForFile(size);
  }
  const std::optional<ResourceBytes> embedded = resources.find(resource, kEmbeddedFileType);
  return VolumeBytesForFile(embedded ? embedded->size() : 0);
}

int HostFileBytes(const std::string& path, std::uint64_t& bytes) {
  std::error_code ec;
  const std::uint64_t size = std::filesystem::file_size(path, ec);
  if (ec) return ec.value();
  bytes += VolumeBytesForFile(size);
  return 0;
}

}  // namespace

std::uint64_t VolumeBytesForFile(std::uint64_t size) {
  // A size of 0 costs only the record, while a size one byte past a multiple of the cluster size
  // takes a whole extra cluster.
  return (size + kVolumeClusterSize - 1) / kVolumeClusterSize * kVolumeClusterSize + kFileRecordBytes;
}

int JobSpaceNeeded(const WorkerParams& job, const Resources& resources, std::uint64_t payloadBytes,
                   std::uint64_t& bytes) {
  bytes = kAllocationMargin + kBootLoaderFilesBytes + payloadBytes;
  bytes += kSmallBootFiles * VolumeBytesForFile(4096);
  const std::string iso = job.readPaths.of(job.isoPath);
  if (job.isoKind == ReleaseKind::Diag) {
    // The tree is extracted file by file: each file and folder costs its own room.
    std::vector<IsoFileEntry> files;
    if (int error = IsoListFiles(iso, "/", files)) return error;
    std::set<std::string> folders;
    for (const IsoFileEntry& file : files) {
      bytes += VolumeBytesForFile(file.size);
      const std::size_t slash = file.isoPath.find_last_of('/');
      // Only each file's parent is recorded, so a folder holding nothing but subfolders is not
      // counted.
      if (slash != std::string::npos) folders.insert(file.isoPath.substr(0, slash));
    }
    bytes += folders.size() * VolumeBytesForFile(kVolumeClusterSize);
  } else {
    bytes += BootFileBytes(iso, kImageKernels, kKernelResource, resources);
    bytes += BootFileBytes(iso, kImageRamdisks, EmbeddedRamdiskFor(job.releaseName), resources);
    if (int error = HostFileBytes(iso, bytes)) return error;
    std::vector<IsoFileEntry> orvo;
    // Its error is ignored, so an image without the folder adds nothing here.
    IsoListFiles(iso, kOrvoFolder, orvo);
    for (const IsoFileEntry& file : orvo) bytes += VolumeBytesForFile(file.size);
  }
  for (const std::string& hotfix : job.hotfixes) {
    if (int error = HostFileBytes(job.readPaths.of(hotfix), bytes)) return error;
  }
  return 0;
}

}  // namespace brevane
