#pragma once

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/block_device.h"
#include "platform/file_system.h"

namespace brevane::test {

// What to break, shared by a device and a file system so that one plan can follow a
// job across stages. Counters count calls from the start; 0 means "never".
struct FaultPlan {
  std::uint64_t eioOnWrite = 0;        // the Nth write fails with EIO
  std::uint64_t enospcAfterBytes = 0;  // writes past this many bytes fail with ENOSPC
  std::uint64_t shortWrite = 0;        // the Nth write stores only half, then fails with EIO
  std::uint64_t eioOnRead = 0;         // the Nth read fails with EIO
  std::uint64_t vanishAfter = 0;       // after this many calls, everything fails with ENODEV

  std::atomic<std::uint64_t> writes{0}, reads{0}, calls{0}, bytesWritten{0};
  std::atomic<bool> triggered{false};

  // The error the next call of the given kind gets, or 0; counts the call.
  int Next(bool isWrite, std::uint64_t length, std::uint64_t* allowed = nullptr);
};

// A block device that breaks as its plan says.
class FaultyBlockDevice final : public BlockDevice {
 public:
  FaultyBlockDevice(std::unique_ptr<BlockDevice> inner, FaultPlan& plan) : inner_(std::move(inner)), plan_(plan) {}
  std::uint64_t size() const override { return inner_->size(); }
  int read(std::uint64_t offset, std::span<std::uint8_t> buffer) override;
  int write(std::uint64_t offset, std::span<const std::uint8_t> data) override;
  int flush() override;
  // No descriptor: libraries that probe the device must come through us too.
  int descriptor() const override { return -1; }

 private:
  std::unique_ptr<BlockDevice> inner_;
  FaultPlan& plan_;
};

// A file system that breaks as its plan says; reads and writes of file contents
// and copies count as I/O, every operation counts as a call.
class FaultyFileSystem final : public FileSystem {
 public:
  FaultyFileSystem(FileSystem& inner, FaultPlan& plan) : inner_(inner), plan_(plan) {}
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
  int Call();
  FileSystem& inner_;
  FaultPlan& plan_;
};

}  // namespace brevane::test
