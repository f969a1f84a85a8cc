#include "platform/linux/write_behind.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>

namespace brevane {

int WriteBehind::SyncFileRange(int fd, std::uint64_t offset, std::uint64_t length, unsigned flags) {
  int result;
  do {
    result = ::sync_file_range(fd, static_cast<off64_t>(offset), static_cast<off64_t>(length), flags);
  } while (result != 0 && errno == EINTR);
  return result == 0 ? 0 : errno;
}

int WriteBehind::sync(int fd, const Extent& extent, unsigned flags) {
  if (!supported_ || extent.empty() || error_ != 0) return error_;
  const int error = sync_(fd, extent.begin, extent.end - extent.begin, flags);
  // A file that cannot say (a pipe, a file system without page cache) has
  // nothing to keep bounded: writing goes on without write-behind.
  if (error == EINVAL || error == ESPIPE || error == ENOSYS || error == EOPNOTSUPP) {
    supported_ = false;
    return 0;
  }
  error_ = error;
  return error_;
}

int WriteBehind::wrote(int fd, std::uint64_t offset, std::uint64_t length) {
  if (length == 0) return error_;
  filling_.begin = std::min(filling_.begin, offset);
  filling_.end = std::max(filling_.end, offset + length);
  filling_.bytes += length;
  if (filling_.bytes < window_) return error_;
  // The window before must be on the medium before this one is let go, which is
  // what paces the writer to the medium's speed.
  sync(fd, inFlight_, SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
  sync(fd, filling_, SYNC_FILE_RANGE_WRITE);
  inFlight_ = filling_;
  filling_ = {};
  return error_;
}

}  // namespace brevane
