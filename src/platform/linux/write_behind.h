#pragma once

#include <cstdint>
#include <functional>
#include <utility>

namespace brevane {

// Keeps what a device has accepted but not yet written to its medium small. Writes
// to a disk or image land in the page cache at memory speed; on a slow stick a
// whole ISO would sit there, the copy would show 100 % long before the medium has
// it, and the final flush would then wait for minutes without a word. Write-behind
// starts writeback of each window of written data as soon as it is full and waits
// for the window before it, so at most two windows (and one write) are ever
// unwritten while the device still streams: one is being filled while the other
// goes out.
class WriteBehind {
 public:
  // sync_file_range(2)'s arguments and flags; 0 or an errno value.
  using SyncRange = std::function<int(int fd, std::uint64_t offset, std::uint64_t length, unsigned flags)>;
  static int SyncFileRange(int fd, std::uint64_t offset, std::uint64_t length, unsigned flags);

  // Small enough that the last two windows reach a 10 MiB/s stick within a second
  // of the copy's end (16 MiB windows took 2.7 s), and no slower than larger
  // windows on a local disk, where the requests still keep the queue busy.
  static constexpr std::uint64_t kWindow = 4u << 20;
  // The most a single write may add before the window is looked at; callers cut
  // longer writes into pieces of this size so that the bound holds.
  std::uint64_t pieceSize() const { return window_ / 2; }

  explicit WriteBehind(std::uint64_t window = kWindow, SyncRange sync = SyncFileRange)
      : window_(window), sync_(std::move(sync)) {}

  // Accounts for `length` bytes just written at `offset` of `fd`; 0, or the first
  // error writeback reported. An error is kept: the kernel reports it only once,
  // and the final flush must not succeed after it.
  int wrote(int fd, std::uint64_t offset, std::uint64_t length);
  int error() const { return error_; }

 private:
  struct Extent {
    std::uint64_t begin = UINT64_MAX;
    std::uint64_t end = 0;
    std::uint64_t bytes = 0;
    bool empty() const { return bytes == 0; }
  };

  int sync(int fd, const Extent& extent, unsigned flags);

  std::uint64_t window_;
  SyncRange sync_;
  Extent filling_;   // written since the last window went out
  Extent inFlight_;  // handed to writeback, not yet waited for
  bool supported_ = true;
  int error_ = 0;
};

}  // namespace brevane
