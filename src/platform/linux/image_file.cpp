/*
 * Opens or creates a regular file as an ImageFile whose size is fixed once, either from fstat or
 * from the requested size. Both factories refuse anything that is not a regular file with EINVAL
 * and return 0 or an errno value.
 */
#include "platform/linux/image_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace brevane {

int ImageFile::Create(const std::string& path, std::uint64_t size, std::unique_ptr<ImageFile>& image) {
  // There is no O_TRUNC, so an existing file keeps its contents and Create only ever grows it.
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
  if (!fd) return errno;
  struct stat st {};
  if (fstat(fd.get(), &st) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return EINVAL;
  std::uint64_t current = static_cast<std::uint64_t>(st.st_size);
  if (current < size) {
    // ftruncate leaves the new range as a hole: no disk space is taken until written.
    if (::ftruncate(fd.get(), static_cast<off_t>(size)) != 0) return errno;
    // A longer file keeps its own size: a request for 8 GiB over a 10 GiB file opens at 10 GiB.
    current = size;
  }
  image.reset(new ImageFile(std::move(fd), path, current));
  return 0;
}

int ImageFile::Open(const std::string& path, bool writable, std::unique_ptr<ImageFile>& image) {
  UniqueFd fd(::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC));
  if (!fd) return errno;
  struct stat st {};
  if (fstat(fd.get(), &st) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return EINVAL;
  image.reset(new ImageFile(std::move(fd), path, static_cast<std::uint64_t>(st.st_size)));
  return 0;
}

}  // namespace brevane
