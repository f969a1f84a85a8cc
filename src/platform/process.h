#pragma once

#include <chrono>
#include <string>

#include "platform/unique_fd.h"

namespace brevane {

// Writing raw devices needs root: the effective user id is 0.
bool IsAdministrator();

// The program's private per-user temporary folder ($TMPDIR or /tmp, then
// "brevane-<uid>", mode 0700), created when missing. Refuses (empty result, error
// set) a folder that is a link, belongs to another user or is open to others, so
// that nobody else can plant or read the scratch files.
std::string PrivateTempDir(int& error);

// The user's runtime folder ($XDG_RUNTIME_DIR), or the private temporary folder.
std::string RuntimeDir();

// The lock file that keeps two writers off one target: a device by its kernel name
// (/run/lock/brevane-sdb.lock), any other file by a hash of its real path; in the
// user's runtime folder when /run/lock is not writable.
std::string TargetLockPath(const std::string& target);

// An exclusive lock on a file: one running instance, one writer per target. The
// kernel drops the lock when its holder dies, so a crash leaves nothing stale.
class FileLock {
 public:
  explicit FileLock(std::string path);
  // Waits up to `wait` for the lock; false when another process keeps it.
  bool acquire(std::chrono::milliseconds wait);
  void release();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  UniqueFd fd_;
};

}  // namespace brevane
