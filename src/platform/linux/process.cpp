#include "platform/process.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace brevane {

bool IsAdministrator() {
  return geteuid() == 0;
}

std::string PrivateTempDir(int& error) {
  error = 0;
  const char* base = std::getenv("TMPDIR");
  std::string dir = (base && *base) ? base : "/tmp";
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  dir += "/brevane-" + std::to_string(geteuid());
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    error = errno;
    return {};
  }
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0) {
    error = errno;
    return {};
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
    error = EPERM;
    return {};
  }
  if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) {
    error = errno;
    return {};
  }
  return dir;
}

std::string RuntimeDir() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime) return runtime;
  int error = 0;
  return PrivateTempDir(error);
}

FileLock::FileLock(std::string path) : path_(std::move(path)) {}

namespace {

// Opens the lock file, creating it when missing. An existing file is opened
// without O_CREAT: in a shared sticky folder such as /run/lock the kernel refuses
// O_CREAT on another user's file. Reading is enough for flock.
UniqueFd OpenLockFile(const std::string& path) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (fd || errno != ENOENT) return fd;
    fd.reset(::open(path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (fd || errno != EEXIST) return fd;
  }
  return UniqueFd();
}

// 64-bit FNV-1a: a short, stable name for a long path.
std::uint64_t Fnv1a(std::string_view text) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

// The real path of a file that may not exist yet (an image about to be made):
// links are followed even when they dangle, then the folder is resolved.
std::string RealPath(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    char buffer[4096];
    const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer) break;
    std::string link(buffer, static_cast<std::size_t>(n));
    const std::size_t slash = path.rfind('/');
    path = link.starts_with('/') || slash == std::string::npos ? link : path.substr(0, slash + 1) + link;
  }
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  char* resolved = ::realpath(folder.c_str(), nullptr);
  if (!resolved) return path;
  std::string real = resolved;
  std::free(resolved);
  return (real == "/" ? real : real + "/") + name;
}

}  // namespace

std::string TargetLockPath(const std::string& target) {
  // Two names of one device or file (a link, a relative path) share one lock.
  const std::string real = RealPath(target);
  std::string name;
  if (real.starts_with("/dev/") && real.find('/', 5) == std::string::npos) {
    for (char c : real.substr(5)) name += std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' ? c : '_';
  } else {
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(Fnv1a(real)));
    name = std::string("file-") + hex;
  }
  const std::string dir = ::access("/run/lock", W_OK | X_OK) == 0 ? "/run/lock" : RuntimeDir();
  return dir + "/brevane-" + name + ".lock";
}

bool FileLock::acquire(std::chrono::milliseconds wait) {
  if (fd_) return true;
  UniqueFd fd = OpenLockFile(path_);
  if (!fd) return false;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    if (flock(fd.get(), LOCK_EX | LOCK_NB) == 0) {
      fd_ = std::move(fd);
      return true;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void FileLock::release() {
  fd_.reset();
}

}  // namespace brevane
