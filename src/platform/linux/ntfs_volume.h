#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/file_system.h"

namespace brevane {

class BlockDevice;

// An NTFS volume inside a block device, driven by libntfs-3g in user space: its
// reads and writes go straight to the device at the partition's offset, so no
// mount, FUSE or kernel driver is involved.
//
// Names are created in the POSIX namespace and looked up case-sensitively; names
// with characters Windows cannot show (\ : * ? " < > |) are refused with EINVAL.
// One thread at a time; files handed out must be closed before the volume, and a
// file must not be renamed, removed or changed while it is open.
class NtfsVolume final : public FileSystem {
 public:
  // Mounts the volume found at [offset, offset + size) of `device`, which must
  // outlive it. 0 or an errno value (EINVAL when there is no NTFS volume).
  static int Open(BlockDevice& device, std::uint64_t offset, std::uint64_t size, bool readOnly,
                  std::unique_ptr<NtfsVolume>& volume);
  ~NtfsVolume() override;  // unmounts without reporting errors

  // Unmounts, writing back every change; 0 or the first error. Nothing else may be
  // called afterwards.
  int close();
  std::string label() const;
  std::uint32_t clusterSize() const;

  int createFile(std::string_view path, std::unique_ptr<WritableFile>& file) override;
  int openFile(std::string_view path, std::unique_ptr<ReadableFile>& file) override;
  FileKind kind(std::string_view path, std::uint64_t* size = nullptr) override;
  int listDirectory(std::string_view path, std::vector<DirectoryEntry>& entries) override;
  int makeDirectory(std::string_view path) override;
  int rename(std::string_view from, std::string_view to) override;
  int remove(std::string_view path) override;
  int setAttributes(std::string_view path, const FileAttributes& attributes) override;
  // Preallocates the whole file in one run where the volume allows, so a copied
  // file is as contiguous as it can be, then streams it in 4 MiB blocks. A copy
  // that fails or is cancelled leaves no partial file behind.
  int copyIn(const std::string& hostPath, std::string_view path, const CopyProgress& progress,
             const CopyData& data = {}) override;
  // Sectors relative to the partition's start. Resident, compressed, encrypted and
  // sparse data have no plain sectors: EOPNOTSUPP.
  int extents(std::string_view path, std::vector<Extent>& extents) override;

  struct Impl;

 private:
  explicit NtfsVolume(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace brevane
