#pragma once

#include <cstdint>

#include "platform/block_device.h"
#include "writer/bootloader/boot_target.h"

namespace brevane {

class FileSystem;
class Target;

// A byte range of a block device as the boot loader installer reads and writes it:
// offsets count from the range's start, and a read that reaches the range's end
// comes back short instead of touching what lies beyond.
class BlockRange final : public RawDevice {
 public:
  BlockRange(BlockDevice& device, std::uint64_t base, std::uint64_t length)
      : device_(device), base_(base), length_(length) {}
  int read(std::uint64_t offset, std::span<std::uint8_t> buffer, std::size_t& transferred) override;
  int write(std::uint64_t offset, std::span<const std::uint8_t> data, std::size_t& transferred) override;
  int flush() override { return device_.flush(); }

 private:
  BlockDevice& device_;
  std::uint64_t base_;
  std::uint64_t length_;
};

// The installer's view of a target: the partition as the volume, the whole device as
// the disk whose master boot record gets the code and whose first partition entry
// (the one every target has) is marked active. `files` is the target's mounted volume;
// both must outlive this.
class TargetBootAdapter {
 public:
  TargetBootAdapter(Target& target, FileSystem& files);
  TargetBootAdapter(const TargetBootAdapter&) = delete;
  TargetBootAdapter& operator=(const TargetBootAdapter&) = delete;

  BootTarget& bootTarget() { return bootTarget_; }

 private:
  BlockRange volume_;
  BlockRange disk_;
  BootTarget bootTarget_;
};

}  // namespace brevane
