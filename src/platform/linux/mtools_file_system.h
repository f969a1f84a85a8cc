#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace brevane {

// A FAT volume inside an image file (at a byte offset, for a partitioned image) as a
// FileSystem, driven through the mtools programs. Used to put files on FAT volumes
// made by mkfs.fat without mounting them. Each operation runs one or more tools, so it
// suits small files; file names keep their case as VFAT long names and are looked up
// without regard to case, as FAT does. Disk runs are not available (ENOTSUP).
class MtoolsFileSystem final : public FileSystem {
 public:
  MtoolsFileSystem(std::string imagePath, std::uint64_t offset = 0);

  int createFile(std::string_view path, std::unique_ptr<WritableFile>& file) override;
  int openFile(std::string_view path, std::unique_ptr<ReadableFile>& file) override;
  FileKind kind(std::string_view path, std::uint64_t* size = nullptr) override;
  int listDirectory(std::string_view path, std::vector<DirectoryEntry>& entries) override;
  int makeDirectory(std::string_view path) override;
  int rename(std::string_view from, std::string_view to) override;
  int remove(std::string_view path) override;
  int setAttributes(std::string_view path, const FileAttributes& attributes) override;
  int copyIn(const std::string& hostPath, std::string_view path, const CopyProgress& progress,
             const CopyData& data = {}) override;
  int extents(std::string_view path, std::vector<Extent>& extents) override;

  // Runs an mtools program on this volume: `tool` -i <image>@@<offset> args...; returns
  // 0 or an errno value guessed from the tool's complaint, and its standard output.
  int run(const std::string& tool, const std::vector<std::string>& args, std::string* output = nullptr) const;
  // The volume path in mtools' notation ("::/a/b").
  static std::string DrivePath(std::string_view path);

 private:
  std::string image_;  // image@@offset
};

}  // namespace brevane
