#include "platform/linux/fd_block_device.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace brevane {

namespace {

// The whole range through pread or pwrite, which may move less than asked. A
// transfer of nothing means the medium ended early: it shrank or went away.
template <typename Byte, typename Call>
int TransferAll(Call call, int fd, std::uint64_t offset, std::span<Byte> data) {
  Byte* at = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    ssize_t n = call(fd, at, left, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    at += n;
    offset += static_cast<std::uint64_t>(n);
    left -= static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace

int FdBlockDevice::read(std::uint64_t offset, std::span<std::uint8_t> buffer) {
  if (!RangeFits(offset, buffer.size(), size_)) return EIO;
  return TransferAll(::pread, fd_.get(), offset, buffer);
}

int FdBlockDevice::write(std::uint64_t offset, std::span<const std::uint8_t> data) {
  if (!RangeFits(offset, data.size(), size_)) return ENOSPC;
  if (int error = writeBehind_.error()) return error;  // the medium already failed
  while (!data.empty()) {
    const std::span<const std::uint8_t> piece =
        data.first(std::min<std::size_t>(data.size(), writeBehind_.pieceSize()));
    if (int error = TransferAll(::pwrite, fd_.get(), offset, piece)) return error;
    if (int error = writeBehind_.wrote(fd_.get(), offset, piece.size())) return error;
    offset += piece.size();
    data = data.subspan(piece.size());
  }
  return 0;
}

int FdBlockDevice::flush() {
  const int error = ::fsync(fd_.get()) == 0 ? 0 : errno;
  // A writeback error the write-behind saw is not reported by fsync a second time.
  return writeBehind_.error() != 0 ? writeBehind_.error() : error;
}

int FdBlockDevice::dropCaches() {
  return posix_fadvise(fd_.get(), 0, 0, POSIX_FADV_DONTNEED);
}

}  // namespace brevane
