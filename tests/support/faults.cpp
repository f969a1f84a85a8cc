/*
 * Injects failures into a block device and a file system as a shared FaultPlan directs. Each
 * wrapped operation first asks the plan, then forwards to the real object, skips it, or forwards
 * only part of the data. FaultPlan::Next counts every call and also keeps separate counts of
 * writes, reads and written bytes. The flush and file-system wrappers count calls on their own
 * without going through Next. All wrappers and the files they open count into the same atomics, so
 * one plan's thresholds apply across device, file system and files in the order their calls
 * arrive.
 */
#include "support/faults.h"

namespace brevane::test {

// The checks run in a fixed order: vanishing, then the EIO on the Nth write, then the torn write,
// then the byte budget. A later check runs only if no earlier one fired. Once the device has
// vanished, the write, read and byte counts stop. Example: with enospcAfterBytes 1024 and writes
// of 512 and then 1024 bytes, before is 0 and then 512. Since 512 + 1024 > 1024, the second write
// gets ENOSPC with allowed 1024 - 512 = 512.
int FaultPlan::Next(bool isWrite, std::uint64_t length, std::uint64_t* allowed) {
  const std::uint64_t call = ++calls;
  if (vanishAfter && call > vanishAfter) {
    triggered = true;
    return ENODEV;
  }
  // allowed starts as the full length; only the failure branches below lower it.
  if (allowed) *allowed = length;
  if (isWrite) {
    const std::uint64_t n = ++writes;
    if (n == eioOnWrite) {
      triggered = true;
      if (allowed) *allowed = 0;
      return EIO;
    }
    if (n == shortWrite) {
      triggered = true;
      if (allowed) *allowed = length / 2;
      return EIO;
    }
    // The full length is added even when the write then fails, so every later write finds before
    // at or past the budget and gets allowed 0.
    const std::uint64_t before = bytesWritten.fetch_add(length);
    if (enospcAfterBytes && before + length > enospcAfterBytes) {
      triggered = true;
      if (allowed) *allowed = before >= enospcAfterBytes ? 0 : enospcAfterBytes - before;
      return ENOSPC;
    }
    return 0;
  }
  const std::uint64_t n = ++reads;
  if (n == eioOnRead) {
    triggered = true;
    return EIO;
  }
  return 0;
}

// A failed read never reaches the inner device, so the caller's buffer is left untouched.
int FaultyBlockDevice::read(std::uint64_t offset, std::span<std::uint8_t> buffer) {
  if (int error = plan_.Next(false, buffer.size())) return error;
  return inner_->read(offset, buffer);
}

int FaultyBlockDevice::write(std::uint64_t offset, std::span<const std::uint8_t> data) {
  std::uint64_t allowed = 0;
  int error = plan_.Next(true, data.size(), &allowed);
  // A vanished device takes no data at all, not even part of it.
  if (error == ENODEV) return error;
  if (error) {
    // A torn write: part of the data reaches the medium before the failure.
    allowed -= allowed % kSectorSize;
    // Once rounded down to whole sectors, less than one sector means nothing lands, but the plan's
    // error is still returned. The inner write's own result is ignored here.
    if (allowed) inner_->write(offset, data.first(static_cast<std::size_t>(allowed)));
    return error;
  }
  return inner_->write(offset, data);
}

int FaultyBlockDevice::flush() {
  // A flush is a call of its own: a device can vanish right before the last one.
  if (const std::uint64_t call = ++plan_.calls; plan_.vanishAfter && call > plan_.vanishAfter) {
    plan_.triggered = true;
    return ENODEV;
  }
  return inner_->flush();
}

namespace {

class FaultyWritable final : public WritableFile {
 public:
  FaultyWritable(std::unique_ptr<WritableFile> inner, FaultPlan& plan) : inner_(std::move(inner)), plan_(plan) {}
  int write(std::span<const std::uint8_t> data) override {
    std::uint64_t allowed = 0;
    int error = plan_.Next(true, data.size(), &allowed);
    if (error == ENODEV) return error;
    // Unlike the block device, a torn file write keeps the exact allowed byte count, with no
    // rounding to sectors.
    if (error) {
      if (allowed) inner_->write(data.first(static_cast<std::size_t>(allowed)));
      return error;
    }
    return inner_->write(data);
  }
  int close() override { return inner_->close(); }

 private:
  std::unique_ptr<WritableFile> inner_;
  FaultPlan& plan_;
};

class FaultyReadable final : public ReadableFile {
 public:
  FaultyReadable(std::unique_ptr<ReadableFile> inner, FaultPlan& plan) : inner_(std::move(inner)), plan_(plan) {}
  std::uint64_t size() const override { return inner_->size(); }
  int read(std::span<std::uint8_t> buffer, std::size_t& bytesRead) override {
    // Zeroed first, so a caller sees no data when the failure is injected.
    bytesRead = 0;
    if (int error = plan_.Next(false, buffer.size())) return error;
    return inner_->read(buffer, bytesRead);
  }

 private:
  std::unique_ptr<ReadableFile> inner_;
  FaultPlan& plan_;
};

}  // namespace

// Counts one call without touching the read or write counts; only vanishing can fail it.
int FaultyFileSystem::Call() {
  const std::uint64_t call = ++plan_.calls;
  if (plan_.vanishAfter && call > plan_.vanishAfter) {
    plan_.triggered = true;
    return ENODEV;
  }
  return 0;
}

int FaultyFileSystem::createFile(std::string_view path, std::unique_ptr<WritableFile>& file) {
  if (int error = Call()) return error;
  std::unique_ptr<WritableFile> inner;
  if (int error = inner_.createFile(path, inner)) return error;
  // The wrapped file shares the plan, so its reads and writes keep counting after the call that
  // opened it.
  file = std::make_unique<FaultyWritable>(std::move(inner), plan_);
  return 0;
}

int FaultyFileSystem::openFile(std::string_view path, std::unique_ptr<ReadableFile>& file) {
  if (int error = Call()) return error;
  std::unique_ptr<ReadableFile> inner;
  if (int error = inner_.openFile(path, inner)) return error;
  file = std::make_unique<FaultyReadable>(std::move(inner), plan_);
  return 0;
}

FileKind FaultyFileSystem::kind(std::string_view path, std::uint64_t* size) {
  // kind has no error code to return, so a vanished file system reports every path as missing.
  if (Call()) return FileKind::Missing;
  return inner_.kind(path, size);
}

int FaultyFileSystem::listDirectory(std::string_view path, std::vector<DirectoryEntry>& entries) {
  if (int error = Call()) return error;
  return inner_.listDirectory(path, entries);
}

int FaultyFileSystem::makeDirectory(std::string_view path) {
  if (int error = Call()) return error;
  return inner_.makeDirectory(path);
}

int FaultyFileSystem::rename(std::string_view from, std::string_view to) {
  if (int error = Call()) return error;
  return inner_.rename(from, to);
}

int FaultyFileSystem::remove(std::string_view path) {
  if (int error = Call()) return error;
  return inner_.remove(path);
}

int FaultyFileSystem::setAttributes(std::string_view path, const FileAttributes& attributes) {
  if (int error = Call()) return error;
  return inner_.setAttributes(path, attributes);
}

int FaultyFileSystem::copyIn(const std::string& hostPath, std::string_view path, const CopyProgress& progress,
                             const CopyData& data) {
  if (int error = Call()) return error;
  // The copy's writes are counted through its progress: the chunk that crosses a
  // limit fails the copy with the plan's error instead of its cancellation.
  int injected = 0;
  // last holds the bytes already reported. Each progress step is charged as one write of the
  // increase: reports of 40 and then 100 bytes count as writes of 40 and 60.
  std::uint64_t last = 0;
  int error = inner_.copyIn(
      hostPath, path,
      [&](std::uint64_t total, std::uint64_t done) {
        if (done > last) {
          std::uint64_t allowed = 0;
          injected = plan_.Next(true, done - last, &allowed);
          last = done;
          // Returning false stops the inner copy; the return below then swaps the copy's
          // cancellation result for the injected error.
          if (injected) return false;
        }
        // The caller's callback sees only steps that passed the plan; without a callback, the copy
        // goes on.
        return progress ? progress(total, done) : true;
      },
      data);
  return injected ? injected : error;
}

int FaultyFileSystem::extents(std::string_view path, std::vector<Extent>& extents) {
  if (int error = Call()) return error;
  return inner_.extents(path, extents);
}

}  // namespace brevane::test
