#include "writer/verify_stage.h"

#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "platform/file_system.h"
#include "platform/messages.h"
#include "platform/system_error.h"
#include "platform/target.h"
#include "writer/job_stage.h"
#include "writer/transfer_estimator.h"
#include "writer/written_files.h"

namespace brevane {

namespace {

constexpr std::size_t kReadBuffer = 4u << 20;

std::string Failure(const std::string& file, const std::string& reason) {
  return file + ": " + reason;
}

// Hashes on a thread of its own while the caller reads the next piece: read and
// hashed in turn, the medium stood idle for every piece's hash, a sixth of the
// time on a stick that reads 60 MiB/s.
class HashBehind {
 public:
  HashBehind() : thread_([this] { run(); }) {}
  ~HashBehind() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  HashBehind(const HashBehind&) = delete;
  HashBehind& operator=(const HashBehind&) = delete;

  // Hashes `piece`, which must stay unchanged until the next call returns.
  void add(std::span<const std::uint8_t> piece) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return pending_.empty(); });
    pending_ = piece;
    changed_.notify_all();
  }
  // The digest of the pieces since the last one; starts over.
  Sha256Digest finish() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return pending_.empty(); });
    return hash_.finish();
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return stop_ || !pending_.empty(); });
      if (stop_) return;
      const std::span<const std::uint8_t> piece = pending_;
      lock.unlock();
      hash_.update(piece);
      lock.lock();
      pending_ = {};
      changed_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::span<const std::uint8_t> pending_;  // empty when the thread is idle
  bool stop_ = false;
  Sha256 hash_;
  std::thread thread_;  // last: it starts on the members above
};

}  // namespace

int VerifyWrittenFiles(FileSystem& volume, const WrittenFiles& written,
                       const std::function<bool(std::uint64_t total, std::uint64_t done)>& progress, std::string& why) {
  const auto files = written.files();
  std::uint64_t total = 0;
  for (const auto& [path, file] : files) total += file.size;
  std::uint64_t done = 0;
  if (progress && !progress(total, done)) return ECANCELED;

  // Two buffers: one is read into while the other is hashed.
  std::unique_ptr<std::uint8_t[]> buffers[2] = {std::make_unique<std::uint8_t[]>(kReadBuffer),
                                                std::make_unique<std::uint8_t[]>(kReadBuffer)};
  HashBehind hash;
  int next = 0;
  for (const auto& [path, expected] : files) {
    std::unique_ptr<ReadableFile> file;
    if (int error = volume.openFile(path, file)) {
      why = Failure(
          path, error == ENOENT ? "it is not on the stick" : "it cannot be opened (" + SystemErrorText(error) + ")");
      return error == ENOENT ? EIO : error;
    }
    std::uint64_t size = 0;
    for (;;) {
      std::uint8_t* buffer = buffers[next].get();
      std::size_t n = 0;
      if (int error = file->read({buffer, kReadBuffer}, n)) {
        why = Failure(path, "reading it back failed (" + SystemErrorText(error) + ")");
        return error;
      }
      if (n == 0) break;
      hash.add({buffer, n});
      next = 1 - next;
      size += n;
      done += n;
      if (progress && !progress(total, std::min(done, total))) return ECANCELED;
    }
    if (size != expected.size) {
      why = Failure(
          path, "it holds " + std::to_string(size) + " bytes, but " + std::to_string(expected.size) + " were written");
      return EIO;
    }
    if (hash.finish() != expected.digest) {
      why = Failure(path, "its contents differ from what was written");
      return EIO;
    }
  }
  return 0;
}

bool VerifyWorker(JobTicket ticket, const WorkerParams& params, Messages& messages, TargetOpener& opener,
                  const Clock& clock, const WrittenFiles& written) {
  if (!ticket.current()) return false;
  BeginCopiedFile(ticket, clock);
  std::string why;
  int error = 0;
  {
    std::unique_ptr<Target> target;
    if ((error = opener.open(params.targetRoot, target, why)) != 0) {
      if (why.empty()) why = SystemErrorText(error);
      why = Failure(params.targetRoot, why);
    } else {
      // Everything the earlier stages wrote goes to the medium first, then the
      // cache that still holds it is dropped: a stick that lost data must show it
      // now, not after the operator has left with it.
      error = target->closeVolume();
      if (!error) error = target->device().flush();
      if (!error) error = target->device().dropCaches();
      if (error) {
        why = Failure(params.targetRoot, "writing it out failed (" + SystemErrorText(error) + ")");
      } else {
        FileSystem* volume = nullptr;
        if ((error = target->volume(volume)) != 0) {
          why = Failure(params.targetRoot, "its NTFS volume cannot be read back (" + SystemErrorText(error) + ")");
        } else {
          // The same estimate of the remaining time as the copy's: reading back
          // runs at the medium's pace as the copy did.
          error = VerifyWrittenFiles(
              *volume, written,
              [&](std::uint64_t total, std::uint64_t done) { return IsoCopyProgress(ticket, clock, total, done); },
              why);
        }
        if (int closed = target->closeVolume(); !error && closed) {
          error = closed;
          why = Failure(params.targetRoot, "its NTFS volume cannot be closed (" + SystemErrorText(error) + ")");
        }
      }
    }
  }
  if (!ticket.current()) return false;
  if (error == 0) {
    ticket.setDone(JobSentinel::VerifyDone);
    return true;
  }
  const std::string reason = "Verification failed: " + why;
  messages.show(ErrorBox(reason + "\n" + kVerifyFailedAdvice));
  ticket.fail(reason);
  return false;
}

WorkerEntry VerifyWorkerEntry(Messages& messages, TargetOpener& opener, const Clock& clock,
                              const WrittenFiles& written) {
  return [&messages, &opener, &clock, &written](JobTicket ticket, const WorkerParams& params) {
    VerifyWorker(ticket, params, messages, opener, clock, written);
  };
}

}  // namespace brevane
