#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/file_system.h"
#include "platform/unique_fd.h"

namespace brevane {

// A file of the host read through its descriptor, for the volumes whose files are
// (or are copied to) host files.
class FdReadableFile final : public ReadableFile {
 public:
  FdReadableFile(UniqueFd fd, std::uint64_t size) : fd_(std::move(fd)), size_(size) {}
  std::uint64_t size() const override { return size_; }
  int read(std::span<std::uint8_t> buffer, std::size_t& bytesRead) override {
    bytesRead = 0;
    for (;;) {
      ssize_t n = ::read(fd_.get(), buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return errno;
      bytesRead = static_cast<std::size_t>(n);
      return 0;
    }
  }

 private:
  UniqueFd fd_;
  std::uint64_t size_;
};

// Opens the host file a volume copies in, for reading front to back: 0, or an
// errno value (EISDIR for a folder), with `size` its size when opened.
inline int OpenCopySource(const std::string& hostPath, UniqueFd& in, std::uint64_t& size) {
  in.reset(::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in) return errno;
  struct stat st {};
  if (fstat(in.get(), &st) != 0) return errno;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  size = static_cast<std::uint64_t>(st.st_size);
  posix_fadvise(in.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  return 0;
}

}  // namespace brevane
