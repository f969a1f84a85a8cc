#include "platform/process.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

SingleInstanceLock::SingleInstanceLock(std::string path) : path_(std::move(path)) {}

bool SingleInstanceLock::acquire(std::chrono::milliseconds wait) {
  if (fd_) return true;
  UniqueFd fd(::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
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

void SingleInstanceLock::release() {
  fd_.reset();
}

}  // namespace brevane
