#pragma once

#include <memory>
#include <string>

#include "platform/linux/fd_block_device.h"

namespace brevane {

// A disk image file as a block device. Its size is fixed while it is open.
class ImageFile final : public FdBlockDevice {
 public:
  // Creates a sparse file of `size` bytes, or extends a shorter existing file to
  // that size; a longer one keeps its size and contents. 0 or an errno value.
  static int Create(const std::string& path, std::uint64_t size, std::unique_ptr<ImageFile>& image);
  // Opens an existing image file (EINVAL when the path is not a regular file).
  static int Open(const std::string& path, bool writable, std::unique_ptr<ImageFile>& image);

 private:
  using FdBlockDevice::FdBlockDevice;
};

}  // namespace brevane
