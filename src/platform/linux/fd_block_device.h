#pragma once

#include <string>
#include <utility>

#include "platform/block_device.h"
#include "platform/linux/write_behind.h"
#include "platform/unique_fd.h"

namespace brevane {

// A BlockDevice on an open file descriptor: pread/pwrite within a fixed size, with
// what is written kept flowing to the medium (see WriteBehind).
class FdBlockDevice : public BlockDevice {
 public:
  std::uint64_t size() const override { return size_; }
  int read(std::uint64_t offset, std::span<std::uint8_t> buffer) override;
  int write(std::uint64_t offset, std::span<const std::uint8_t> data) override;
  int flush() override;
  int dropCaches() override;
  int descriptor() const override { return fd_.get(); }
  const std::string& path() const { return path_; }
  // Tests put in a write-behind that watches or fails the writeback requests.
  void useWriteBehind(WriteBehind writeBehind) { writeBehind_ = std::move(writeBehind); }

 protected:
  FdBlockDevice(UniqueFd fd, std::string path, std::uint64_t size)
      : fd_(std::move(fd)), path_(std::move(path)), size_(size) {}

  UniqueFd fd_;
  std::string path_;
  std::uint64_t size_;
  WriteBehind writeBehind_;
};

}  // namespace brevane
