#pragma once

#include <string>

#include "platform/file_system.h"

namespace brevane {

// A folder of the host as a FileSystem: scratch folders, package export, tests.
// Paths may not climb out of the folder: a ".." component fails with EINVAL.
// System and hidden attributes have no host equivalent and are accepted silently;
// read-only clears the write permission bits.
class HostFileSystem final : public FileSystem {
 public:
  explicit HostFileSystem(std::string root);
  const std::string& root() const { return root_; }
  // The host path of a volume path, or empty when the path is not acceptable.
  std::string hostPath(std::string_view path) const;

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

 private:
  std::string root_;
};

}  // namespace brevane
