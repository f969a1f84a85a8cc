/*
 * Maps the program's file-system interface onto a folder of the host. Each method joins a
 * normalized relative path to a root folder and hands the result to a POSIX call, returning 0 or
 * an errno value. Writable files wrap a descriptor and write through WriteAll; readable files are
 * FdReadableFile objects given the size read at open. copyIn lets the kernel copy with
 * copy_file_range where it can, and otherwise reads through a buffer that can also be shown to a
 * callback. extents asks the kernel, through FIEMAP, where a file's bytes lie on the device.
 */
#include "platform/host_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/linux/fd_readable_file.h"
#include "platform/unique_fd.h"

namespace brevane {

namespace {

// 4u << 20 is 4 MiB; the kernel path asks for eight of these (32 MiB) per call, and the buffered
// path allocates one.
constexpr std::size_t kCopyBuffer = 4u << 20;  // large enough to keep a stick busy, small enough to bound memory

// Writes until every byte is out, resuming after short writes and retrying EINTR. A write that
// returns 0 is reported as EIO so the loop cannot spin forever. Returns 0 or the errno value.
int WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

class HostWritableFile final : public WritableFile {
 public:
  explicit HostWritableFile(UniqueFd fd) : fd_(std::move(fd)) {}
  int write(std::span<const std::uint8_t> data) override {
    if (!fd_) return EBADF;
    return WriteAll(fd_.get(), data.data(), data.size());
  }
  int close() override {
    if (!fd_) return EBADF;
    // A failing close is reported, because some file systems only report a delayed write error at
    // close.
    return fd_.close() == 0 ? 0 : errno;
  }

 private:
  UniqueFd fd_;
};

}  // namespace

// Trailing slashes are stripped so hostPath can add exactly one: "/mnt/img//" becomes "/mnt/img",
// while "/" stays "/" because of the size > 1 test.
HostFileSystem::HostFileSystem(std::string root) : root_(std::move(root)) {
  while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
}

// An empty string means NormalizePath refused the path; callers turn that into EINVAL, or into
// Missing in kind. With root "/", "a/b" becomes "/a/b"; with root "/mnt/img", it becomes
// "/mnt/img/a/b"; an empty relative path names the root itself.
std::string HostFileSystem::hostPath(std::string_view path) const {
  std::string relative;
  if (NormalizePath(path, relative) != 0) return {};
  if (relative.empty()) return root_;
  return root_ == "/" ? root_ + relative : root_ + "/" + relative;
}

int HostFileSystem::createFile(std::string_view path, std::unique_ptr<WritableFile>& file) {
  std::string p = hostPath(path);
  if (p.empty()) return EINVAL;
  // O_TRUNC empties an existing file; the 0644 mode applies only when the file is new and is still
  // reduced by the umask.
  UniqueFd fd(::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!fd) return errno;
  file = std::make_unique<HostWritableFile>(std::move(fd));
  return 0;
}

int HostFileSystem::openFile(std::string_view path, std::unique_ptr<ReadableFile>& file) {
  std::string p = hostPath(path);
  if (p.empty()) return EINVAL;
  UniqueFd fd(::open(p.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return errno;
  struct stat st {};
  if (fstat(fd.get(), &st) != 0) return errno;
  // On Linux, opening a folder read-only succeeds, so folders are refused here and not when they
  // are later read.
  if (S_ISDIR(st.st_mode)) return EISDIR;
  file = std::make_unique<FdReadableFile>(std::move(fd), static_cast<std::uint64_t>(st.st_size));
  return 0;
}

FileKind HostFileSystem::kind(std::string_view path, std::uint64_t* size) {
  std::string p = hostPath(path);
  struct stat st {};
  // lstat: a symbolic link is a file of its own, never followed, so that removing a
  // tree cannot reach outside it.
  if (p.empty() || lstat(p.c_str(), &st) != 0) return FileKind::Missing;
  // Only regular files report a size; links and other special files report 0.
  if (size) *size = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
  return S_ISDIR(st.st_mode) ? FileKind::Directory : FileKind::File;
}

int HostFileSystem::listDirectory(std::string_view path, std::vector<DirectoryEntry>& entries) {
  std::string p = hostPath(path);
  if (p.empty()) return EINVAL;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(p.c_str()), closedir);
  if (!dir) return errno;
  entries.clear();
  // errno is cleared before each readdir so that a null result can be told apart: errno 0 means
  // the end of the folder, anything else means a failure. It is cleared again after each entry
  // because fstatat may have set it.
  errno = 0;
  while (dirent* e = readdir(dir.get())) {
    std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    bool isDir = e->d_type == DT_DIR;
    // Some file systems leave d_type unknown; lstat-like semantics (AT_SYMLINK_NOFOLLOW) then keep
    // a link to a folder counted as a file, as kind does.
    if (e->d_type == DT_UNKNOWN) {
      struct stat st {};
      isDir = fstatat(dirfd(dir.get()), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    }
    entries.push_back({std::string(name), isDir});
    errno = 0;
  }
  return errno;
}

int HostFileSystem::makeDirectory(std::string_view path) {
  std::string p = hostPath(path);
  if (p.empty()) return EINVAL;
  return ::mkdir(p.c_str(), 0755) == 0 ? 0 : errno;
}

int HostFileSystem::rename(std::string_view from, std::string_view to) {
  std::string a = hostPath(from), b = hostPath(to);
  if (a.empty() || b.empty()) return EINVAL;
  return ::rename(a.c_str(), b.c_str()) == 0 ? 0 : errno;
}

int HostFileSystem::remove(std::string_view path) {
  std::string p = hostPath(path);
  // The root itself can never be removed, whatever path leads to it. ::remove unlinks a file or
  // removes an empty folder.
  if (p.empty() || p == root_) return EINVAL;
  return ::remove(p.c_str()) == 0 ? 0 : errno;
}

int HostFileSystem::setAttributes(std::string_view path, const FileAttributes& attributes) {
  std::string p = hostPath(path);
  if (p.empty()) return EINVAL;
  struct stat st {};
  if (lstat(p.c_str(), &st) != 0) return errno;
  mode_t mode = st.st_mode & 07777;
  // Read-only clears all three write bits, while writable adds only the owner's: 0664 becomes
  // 0444, and 0444 becomes 0644.
  mode = attributes.readOnly ? (mode & ~mode_t{0222}) : (mode | S_IWUSR);
  return ::chmod(p.c_str(), mode) == 0 ? 0 : errno;
}

int HostFileSystem::copyIn(const std::string& hostSource, std::string_view path, const CopyProgress& progress,
                           const CopyData& data) {
  std::string dest = hostPath(path);
  if (dest.empty()) return EINVAL;
  UniqueFd in;
  std::uint64_t total = 0;
  if (int error = OpenCopySource(hostSource, in, total)) return error;

  UniqueFd out(::open(dest.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!out) return errno;
  std::uint64_t done = 0;
  // progress is told the total before any byte moves and can cancel with ECANCELED at this point
  // and after every chunk.
  if (progress && !progress(total, 0)) return ECANCELED;
  // The kernel copies within one file system without passing the data through us
  // (and may share the blocks); other pairs, and a caller that must see the data,
  // take the buffered loop.
  while (!data) {
    ssize_t n = copy_file_range(in.get(), nullptr, out.get(), nullptr, kCopyBuffer * 8, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // The buffered loop is a fallback only before any byte has been copied. Both descriptors use
      // their own file offsets, so at that point the buffered loop starts from the beginning on
      // both sides.
      if (done == 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) break;
      return errno;
    }
    // The end of the source is reached; the destination is closed explicitly so that a close error
    // is reported.
    if (n == 0) return out.close() == 0 ? 0 : errno;
    done += static_cast<std::uint64_t>(n);
    if (progress && !progress(total, done)) return ECANCELED;
  }
  std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[kCopyBuffer]);
  for (;;) {
    ssize_t n = ::read(in.get(), buffer.get(), kCopyBuffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) break;
    // The callback sees each chunk before that chunk is written to the destination.
    if (data) data({buffer.get(), static_cast<std::size_t>(n)});
    if (int error = WriteAll(out.get(), buffer.get(), static_cast<std::size_t>(n))) return error;
    done += static_cast<std::uint64_t>(n);
    if (progress && !progress(total, done)) return ECANCELED;
  }
  return out.close() == 0 ? 0 : errno;
}

int HostFileSystem::extents(std::string_view path, std::vector<Extent>& result) {
  std::string p = hostPath(path);
  if (p.empty()) return EINVAL;
  UniqueFd fd(::open(p.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return errno;
  // FIEMAP reports byte ranges on the device that holds the folder.
  constexpr unsigned kBatch = 256;
  // One fiemap header followed by room for 256 extents, reused for every batch.
  std::vector<std::uint8_t> storage(sizeof(fiemap) + kBatch * sizeof(fiemap_extent));
  auto* map = reinterpret_cast<fiemap*>(storage.data());
  result.clear();
  std::uint64_t start = 0;
  for (;;) {
    // Cleared for each batch because the kernel fills in the output fields of the same buffer.
    std::memset(storage.data(), 0, storage.size());
    map->fm_start = start;
    // Asks for everything from start to the largest offset FIEMAP allows, so each batch continues
    // where the previous one ended.
    map->fm_length = FIEMAP_MAX_OFFSET - start;
    // FIEMAP_FLAG_SYNC writes the file out first, so data still in the cache gets real places on
    // the device before being mapped.
    map->fm_flags = FIEMAP_FLAG_SYNC;
    map->fm_extent_count = kBatch;
    if (ioctl(fd.get(), FS_IOC_FIEMAP, map) != 0) return errno;
    // No extents from start onward: an empty file, or the end of a file whose last extent carried
    // no LAST flag.
    if (map->fm_mapped_extents == 0) return 0;
    for (unsigned i = 0; i < map->fm_mapped_extents; ++i) {
      const fiemap_extent& e = map->fm_extents[i];
      // Such extents have no plain byte range on the device that could be used directly, so the
      // whole request fails.
      if (e.fe_flags & (FIEMAP_EXTENT_UNKNOWN | FIEMAP_EXTENT_DATA_INLINE | FIEMAP_EXTENT_ENCODED)) return EOPNOTSUPP;
      // The values are in 512-byte units: the offsets are rounded down and the length is rounded
      // up, so a 1000-byte extent counts as (1000 + 511) / 512 = 2 units.
      result.push_back({e.fe_logical / 512, e.fe_physical / 512, (e.fe_length + 511) / 512});
      if (e.fe_flags & FIEMAP_EXTENT_LAST) return 0;
      start = e.fe_logical + e.fe_length;
    }
  }
}

}  // namespace brevane
