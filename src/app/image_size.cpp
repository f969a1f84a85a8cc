#include "app/image_size.h"

#include <filesystem>
#include <system_error>

#include "platform/target.h"

namespace brevane {

namespace {

constexpr std::uint64_t kMiB = 1u << 20;

std::uint64_t FileSize(const std::string& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  return error ? 0 : static_cast<std::uint64_t>(size);
}

}  // namespace

// mkntfs gives a volume of 400 MiB or more a 64 MiB log file and keeps an eighth of
// it as the MFT zone, which ntfs-3g is slow to hand out for data. The file is
// sparse, so the margin costs no disk space until written.
std::uint64_t ImageSizeFor(std::uint64_t payload) {
  const std::uint64_t withMetadata = payload + payload / 7 + 96 * kMiB;
  const std::uint64_t total = kMiB + withMetadata;
  return (total + kMiB - 1) / kMiB * kMiB;
}

std::uint64_t ImagePayloadBytes(const std::string& isoPath, const Configuration& config) {
  std::uint64_t payload = isoPath.empty() ? 0 : FileSize(isoPath);
  for (const std::string& hotfix : config.hotfixes) payload += FileSize(hotfix);
  for (const ApplianceConfig& a : config.appliances) {
    if (a.type == DeploymentType::CustomFtw) payload += FileSize(a.configFile);
    if (a.hasScript) payload += FileSize(a.scriptFile);
  }
  return payload;
}

DriveRecord NewImageTarget(const std::string& path, std::uint64_t diskSize) {
  DriveRecord record;
  record.root = path;
  record.vendor = "Disk";
  record.product = "image file";
  record.diskSize = diskSize;
  record.partitionSize = PartitionSizeFor(diskSize);
  return record;
}

}  // namespace brevane
