#include "platform/linux/blkid_probe.h"

#include <blkid.h>

#include <cerrno>
#include <memory>

namespace brevane {

namespace {

struct ProbeDeleter {
  void operator()(blkid_probe pr) const { blkid_free_probe(pr); }
};
using Probe = std::unique_ptr<std::remove_pointer_t<blkid_probe>, ProbeDeleter>;

Probe NewProbe(int fd, std::uint64_t offset, std::uint64_t size) {
  Probe pr(blkid_new_probe());
  if (!pr) return nullptr;
  if (blkid_probe_set_device(pr.get(), fd, static_cast<blkid_loff_t>(offset), static_cast<blkid_loff_t>(size)) != 0) {
    return nullptr;
  }
  return pr;
}

}  // namespace

int WipeSignatures(int fd, std::uint64_t offset, std::uint64_t size) {
  Probe pr = NewProbe(fd, offset, size);
  if (!pr) return errno ? errno : EIO;
  blkid_probe_enable_superblocks(pr.get(), 1);
  blkid_probe_set_superblocks_flags(pr.get(), BLKID_SUBLKS_MAGIC | BLKID_SUBLKS_BADCSUM);
  blkid_probe_enable_partitions(pr.get(), 1);
  // FORCE_GPT finds a GPT whose protective MBR is already gone, which is how the
  // backup header at the disk's end is found once the primary one is erased.
  blkid_probe_set_partitions_flags(pr.get(), BLKID_PARTS_MAGIC | BLKID_PARTS_FORCE_GPT);
  // Each wipe steps the probe back, so the same prober looks again and finds the
  // next copy (backup superblocks, the backup GPT header) until none is left.
  for (int round = 0; round < 64; ++round) {
    int found = blkid_do_probe(pr.get());
    if (found == 1) return 0;
    if (found < 0) return errno ? errno : EIO;
    if (blkid_do_wipe(pr.get(), 0) != 0) return errno ? errno : EIO;
  }
  return EIO;  // signatures that keep coming back: the device ignores our writes
}

std::string VolumeLabelAt(int fd, std::uint64_t offset, std::uint64_t size) {
  Probe pr = NewProbe(fd, offset, size);
  if (!pr) return {};
  blkid_probe_enable_superblocks(pr.get(), 1);
  blkid_probe_set_superblocks_flags(pr.get(), BLKID_SUBLKS_LABEL);
  if (blkid_do_safeprobe(pr.get()) != 0) return {};
  const char* label = nullptr;
  std::size_t length = 0;
  if (blkid_probe_lookup_value(pr.get(), "LABEL", &label, &length) != 0 || !label) return {};
  return std::string(label);
}

std::string FirstPartitionLabel(int fd) {
  Probe pr = NewProbe(fd, 0, 0);
  if (!pr) return {};
  blkid_probe_enable_partitions(pr.get(), 1);
  blkid_partlist list = blkid_probe_get_partitions(pr.get());
  if (!list) return {};
  const int count = blkid_partlist_numof_partitions(list);
  for (int i = 0; i < count; ++i) {
    blkid_partition part = blkid_partlist_get_partition(list, i);
    if (blkid_partition_get_partno(part) != 1) continue;
    const std::uint64_t sector = 512;
    return VolumeLabelAt(fd, static_cast<std::uint64_t>(blkid_partition_get_start(part)) * sector,
                         static_cast<std::uint64_t>(blkid_partition_get_size(part)) * sector);
  }
  return {};
}

}  // namespace brevane
