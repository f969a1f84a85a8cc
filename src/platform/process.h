#pragma once

#include <chrono>
#include <string>

#include "platform/unique_fd.h"

namespace brevane {

// Writing raw devices needs root: the effective user id is 0.
bool IsAdministrator();

// A folder of the program's own for its scratch files: files taken out of an ISO,
// configuration packages on their way in or out, the formatter's scratch image.
// One made fresh is removed with everything in it when its owner ends.
class ScratchFolder {
 public:
  ScratchFolder() = default;
  ~ScratchFolder();
  ScratchFolder(ScratchFolder&& other) noexcept;
  ScratchFolder& operator=(ScratchFolder&& other) noexcept;
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // The window's private folder: "brevane" in the user's runtime folder
  // ($XDG_RUNTIME_DIR, when it is the user's own), else "brevane-<uid>" in $TMPDIR
  // or /tmp, made 0700 when missing. A name that is a link, belongs to someone
  // else or is open to others is not used: anyone can take a name in /tmp first,
  // so then a fresh folder is made instead. 0, or an errno value.
  static int Private(ScratchFolder& folder);
  // A fresh folder for one process's jobs ("brevane.XXXXXX", made by mkdtemp, so
  // no name can be taken first), on disk rather than in memory: the formatter's
  // scratch image takes tens of MiB per stick. In $TMPDIR when `honourTmpdir` and
  // it is set, else /var/tmp, else /tmp. Root never honours $TMPDIR: a folder that
  // another user controls could swap root's scratch folder for a link.
  static int Fresh(ScratchFolder& folder, bool honourTmpdir);

  const std::string& path() const { return path_; }
  bool fresh() const { return fresh_; }

 private:
  std::string path_;
  bool fresh_ = false;
};

// The user's runtime folder ($XDG_RUNTIME_DIR when it is the user's own), or the
// usual private folder when that is the user's own; empty when neither is.
std::string RuntimeDir();

// Where writers keep their lock files: for root, /run/brevane (0700, root's own:
// no other user can create, hold or remove a lock there); for anyone else, the
// runtime folder.
std::string LockFolder();

// The lock file that keeps two writers off one target: a device by its kernel name
// (brevane-sdb.lock), any other file by a hash of its real path, in LockFolder().
std::string TargetLockPath(const std::string& target);

// An exclusive lock on a file: one writer per target. The kernel drops the lock
// when its holder dies, so a crash leaves nothing stale; release() removes the
// file. A file removed by its previous holder while this one waited for it is
// noticed and a fresh one taken.
class FileLock {
 public:
  explicit FileLock(std::string path);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  // Waits up to `wait` for the lock; false when another process keeps it or the
  // file cannot be made.
  bool acquire(std::chrono::milliseconds wait);
  void release();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  UniqueFd fd_;
};

}  // namespace brevane
