#pragma once

#include <unistd.h>

#include <cerrno>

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

}  // namespace brevane
