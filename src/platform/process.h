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

// One running instance per user: an exclusive lock on a file in the runtime
// folder. The kernel drops the lock when its holder dies, so a crashed instance
// leaves nothing stale behind.
class SingleInstanceLock {
 public:
  explicit SingleInstanceLock(std::string path);
  // Waits up to `wait` for the lock; false when another process keeps it.
  bool acquire(std::chrono::milliseconds wait);
  void release();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  UniqueFd fd_;
};

}  // namespace brevane
