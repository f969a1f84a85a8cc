#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace brevane {

// Raw access to a disk or a disk image: byte offsets and lengths, in practice whole
// 512-byte sectors. Operations return 0 or an errno value; a range that reaches
// past the end fails (EIO for reads, ENOSPC for writes) and transfers nothing, so
// an image file never grows behind the partition table's back.
class BlockDevice {
 public:
  static constexpr std::uint32_t kSectorSize = 512;

  virtual ~BlockDevice() = default;
  virtual std::uint64_t size() const = 0;
  virtual int read(std::uint64_t offset, std::span<std::uint8_t> buffer) = 0;
  virtual int write(std::uint64_t offset, std::span<const std::uint8_t> data) = 0;
  // Writes everything through to the medium.
  virtual int flush() = 0;
  // Forgets what the system caches of the device, so that the next reads come from
  // the medium; flush first, or unwritten data may stay in the cache.
  virtual int dropCaches() { return 0; }
  // The open file descriptor, for libraries that probe devices themselves; -1 when
  // the device lives in memory.
  virtual int descriptor() const { return -1; }
};

// A device held in memory, for tests of everything that writes raw sectors.
class MemoryBlockDevice final : public BlockDevice {
 public:
  explicit MemoryBlockDevice(std::uint64_t size) : bytes_(size) {}
  std::uint64_t size() const override { return bytes_.size(); }
  int read(std::uint64_t offset, std::span<std::uint8_t> buffer) override;
  int write(std::uint64_t offset, std::span<const std::uint8_t> data) override;
  int flush() override {
    ++flushes_;
    return 0;
  }

  std::vector<std::uint8_t>& bytes() { return bytes_; }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  int flushes() const { return flushes_; }

 private:
  std::vector<std::uint8_t> bytes_;
  int flushes_ = 0;
};

// True when [offset, offset + length) lies within a device of `size` bytes.
constexpr bool RangeFits(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
  return offset <= size && length <= size - offset;
}

}  // namespace brevane
