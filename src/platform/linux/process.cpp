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
#include <filesystem>
#include <thread>
#include <utility>
#include <vector>

namespace brevane {

bool IsAdministrator() {
  return geteuid() == 0;
}

namespace {

std::string WithoutTrailingSlashes(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

// A folder that only this user can reach: a real directory (not a link), the
// user's own, closed to others. 0, or an errno value.
int CheckOwnFolder(const std::string& dir) {
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return errno;
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return EPERM;
  if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) return errno;
  return 0;
}

// The runtime folder as the base directory rules give it, when it is this user's.
std::string OwnRuntimeFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || runtime[0] != '/') return {};
  const std::string dir = WithoutTrailingSlashes(runtime);
  return CheckOwnFolder(dir) == 0 ? dir : std::string();
}

std::string TemporaryBase(bool honourTmpdir, const char* fallback) {
  const char* base = honourTmpdir ? std::getenv("TMPDIR") : nullptr;
  return WithoutTrailingSlashes(base && base[0] == '/' ? base : fallback);
}

// The usual per-user name, made when missing; empty when it is not the user's own.
std::string UsualPrivateFolder() {
  const std::string dir = TemporaryBase(true, "/tmp") + "/brevane-" + std::to_string(::geteuid());
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
  return CheckOwnFolder(dir) == 0 ? dir : std::string();
}

int MakeFresh(const std::string& base, const std::string& prefix, std::string& path) {
  std::string pattern = base + "/" + prefix + ".XXXXXX";
  if (!::mkdtemp(pattern.data())) return errno;
  path = pattern;
  return 0;
}

}  // namespace

ScratchFolder::~ScratchFolder() {
  if (fresh_ && !path_.empty()) {
    std::error_code error;
    std::filesystem::remove_all(path_, error);  // links inside are removed, never followed
  }
}

ScratchFolder::ScratchFolder(ScratchFolder&& other) noexcept
    : path_(std::move(other.path_)), fresh_(std::exchange(other.fresh_, false)) {
  other.path_.clear();
}

ScratchFolder& ScratchFolder::operator=(ScratchFolder&& other) noexcept {
  if (this != &other) {
    ScratchFolder old(std::move(*this));
    path_ = std::move(other.path_);
    other.path_.clear();
    fresh_ = std::exchange(other.fresh_, false);
  }
  return *this;
}

int ScratchFolder::Private(ScratchFolder& folder) {
  folder = ScratchFolder{};
  if (const std::string runtime = OwnRuntimeFolder(); !runtime.empty()) {
    const std::string dir = runtime + "/brevane";
    if (::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST) {
      if (CheckOwnFolder(dir) == 0) {
        folder.path_ = dir;
        return 0;
      }
    }
  }
  if (std::string usual = UsualPrivateFolder(); !usual.empty()) {
    folder.path_ = std::move(usual);
    return 0;
  }
  const std::string base = TemporaryBase(true, "/tmp");
  if (int error = MakeFresh(base, "brevane-" + std::to_string(::geteuid()), folder.path_)) return error;
  folder.fresh_ = true;
  return 0;
}

int ScratchFolder::Fresh(ScratchFolder& folder, bool honourTmpdir) {
  folder = ScratchFolder{};
  // $TMPDIR is the one place asked for; without it, /var/tmp is on disk where /tmp
  // may be in memory.
  const std::string asked = TemporaryBase(honourTmpdir, "");
  int error = 0;
  for (const std::string& base :
       asked.empty() ? std::vector<std::string>{"/var/tmp", "/tmp"} : std::vector<std::string>{asked}) {
    error = MakeFresh(base, "brevane", folder.path_);
    if (error == 0) {
      folder.fresh_ = true;
      return 0;
    }
  }
  return error;
}

std::string RuntimeDir() {
  if (std::string runtime = OwnRuntimeFolder(); !runtime.empty()) return runtime;
  return UsualPrivateFolder();
}

std::string LockFolder() {
  if (::geteuid() != 0) return RuntimeDir();
  const std::string dir = "/run/brevane";
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
  return CheckOwnFolder(dir) == 0 ? dir : std::string();
}

FileLock::FileLock(std::string path) : path_(std::move(path)) {}

FileLock::~FileLock() {
  release();
}

namespace {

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

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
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
  const std::string folder = LockFolder();
  return folder.empty() ? std::string() : folder + "/brevane-" + name + ".lock";
}

bool FileLock::acquire(std::chrono::milliseconds wait) {
  if (fd_) return true;
  if (path_.empty()) return false;  // no lock folder of our own
  const auto deadline = std::chrono::steady_clock::now() + wait;
  // A few rounds: each one after the first follows a holder that let go (and
  // removed the file) while this one waited.
  for (int round = 0; round < 8; ++round) {
    // The folder is the user's (or root's) own, so the file is made here or is one
    // of ours; a link is never followed.
    UniqueFd fd(::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) return false;
    for (;;) {
      if (flock(fd.get(), LOCK_EX | LOCK_NB) == 0) break;
      if (errno != EWOULDBLOCK && errno != EINTR) return false;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The holder before us removes the file as it lets go: a lock on a file that
    // is no longer at the path guards nothing, so take the one there now.
    struct stat held {
    }, named{};
    if (::fstat(fd.get(), &held) == 0 && ::lstat(path_.c_str(), &named) == 0 && SameFile(held, named)) {
      fd_ = std::move(fd);
      return true;
    }
  }
  return false;
}

void FileLock::release() {
  if (!fd_) return;
  // Removed while still held, and only while the path still names the file held:
  // a waiter that opened it meanwhile sees that it is gone and starts again.
  struct stat held {
  }, named{};
  if (::fstat(fd_.get(), &held) == 0 && ::lstat(path_.c_str(), &named) == 0 && SameFile(held, named)) {
    ::unlink(path_.c_str());
  }
  fd_.reset();
}

}  // namespace brevane
