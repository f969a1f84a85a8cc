/*
 * Keeps an account of every file a job puts on a target's volume by wrapping the target, its
 * volume and each file it creates. RecordingOpener wraps each opened Target, the target hands out
 * a RecordingVolume over its volume, and that volume wraps created files in RecordingFile; size
 * and SHA-256 are taken from the bytes on their way to the inner volume. Creation, copy, rename,
 * removal and in-place rewrite each update the shared WrittenFiles map, keyed by normalized path
 * under a mutex. Closing or finishing the target drops the recording volume.
 */
#include "writer/written_files.h"

#include "platform/file_system.h"

namespace brevane {

namespace {

// One key per file however a stage spells its path ("/a//b", "a/b").
std::string Key(std::string_view path) {
  std::string key;
  // A path that does not normalize is kept as given, so it still gets a record, but other
  // spellings of it get separate keys.
  if (NormalizePath(path, key) != 0) return std::string(path);
  return key;
}

// Hashes what goes into a file and records it once the file is closed whole.
class RecordingFile final : public WritableFile {
 public:
  RecordingFile(std::unique_ptr<WritableFile> inner, std::string path, WrittenFiles& written)
      : inner_(std::move(inner)), path_(std::move(path)), written_(written) {}

  int write(std::span<const std::uint8_t> data) override {
    // Data is hashed only after the inner write succeeded; one failed write marks the whole file
    // unrecorded.
    const int error = inner_->write(data);
    if (error) {
      failed_ = true;
      return error;
    }
    hash_.update(data);
    size_ += data.size();
    return 0;
  }

  int close() override {
    const int error = inner_->close();
    // A record is made only when every write and the close succeeded; the close's error is
    // returned either way.
    if (error || failed_) {
      written_.forget(path_);
    } else {
      written_.record(path_, {size_, hash_.finish()});
    }
    return error;
  }

 private:
  std::unique_ptr<WritableFile> inner_;
  std::string path_;
  WrittenFiles& written_;
  Sha256 hash_;
  std::uint64_t size_ = 0;
  bool failed_ = false;
};

class RecordingVolume final : public ForwardingFileSystem {
 public:
  RecordingVolume(FileSystem& inner, WrittenFiles& written) : ForwardingFileSystem(inner), written_(written) {}

  int createFile(std::string_view path, std::unique_ptr<WritableFile>& file) override {
    // A file that is never closed whole has no record: it would only fail the check.
    written_.forget(path);
    std::unique_ptr<WritableFile> created;
    if (int error = inner().createFile(path, created)) return error;
    // The file keeps the normalized key, so its record on close matches later lookups of any
    // spelling.
    file = std::make_unique<RecordingFile>(std::move(created), Key(path), written_);
    return 0;
  }
  int rename(std::string_view from, std::string_view to) override {
    const int error = inner().rename(from, to);
    if (!error) written_.move(from, to);
    return error;
  }
  int remove(std::string_view path) override {
    const int error = inner().remove(path);
    if (!error) written_.forget(path);
    return error;
  }
  int copyIn(const std::string& hostPath, std::string_view path, const CopyProgress& progress,
             const CopyData& data = {}) override {
    written_.forget(path);
    Sha256 hash;
    std::uint64_t size = 0;
    // The caller's data callback, when given, still sees every piece after it is hashed.
    const int error = inner().copyIn(hostPath, path, progress, [&](std::span<const std::uint8_t> piece) {
      hash.update(piece);
      size += piece.size();
      if (data) data(piece);
    });
    if (!error) written_.record(path, {size, hash.finish()});
    return error;
  }
  void rewroteInPlace(std::string_view path, std::span<const std::uint8_t> contents) override {
    Sha256 hash;
    hash.update(contents);
    // The record is replaced from the contents as given, before they are passed on to the inner
    // volume.
    written_.record(path, {contents.size(), hash.finish()});
    inner().rewroteInPlace(path, contents);
  }

 private:
  WrittenFiles& written_;
};

class RecordingTarget final : public Target {
 public:
  RecordingTarget(std::unique_ptr<Target> inner, WrittenFiles& written) : inner_(std::move(inner)), written_(written) {}

  BlockDevice& device() override { return inner_->device(); }
  const DeviceIdentity& identity() const override { return inner_->identity(); }
  bool isImageFile() const override { return inner_->isImageFile(); }
  std::uint64_t partitionSize() const override { return inner_->partitionSize(); }
  std::string identityChange() override { return inner_->identityChange(); }
  int volume(FileSystem*& volume) override {
    FileSystem* inner = nullptr;
    if (int error = inner_->volume(inner)) return error;
    // The wrapper is kept while the inner target returns the same volume and rebuilt when it
    // returns another one.
    if (!recording_ || &recording_->inner() != inner) recording_ = std::make_unique<RecordingVolume>(*inner, written_);
    volume = recording_.get();
    return 0;
  }
  int closeVolume() override {
    // The wrapper goes before the inner volume closes, so none outlives the volume it forwards to.
    recording_.reset();
    return inner_->closeVolume();
  }
  int finish() override {
    recording_.reset();
    return inner_->finish();
  }

 private:
  std::unique_ptr<Target> inner_;
  WrittenFiles& written_;
  std::unique_ptr<RecordingVolume> recording_;
};

}  // namespace

void WrittenFiles::record(std::string_view path, const WrittenFile& file) {
  std::lock_guard lock(mutex_);
  files_.insert_or_assign(Key(path), file);
}

void WrittenFiles::forget(std::string_view path) {
  std::lock_guard lock(mutex_);
  if (auto it = files_.find(Key(path)); it != files_.end()) files_.erase(it);
}

void WrittenFiles::move(std::string_view from, std::string_view to) {
  std::lock_guard lock(mutex_);
  const std::string target = Key(to);
  auto it = files_.find(Key(from));
  if (it == files_.end()) {
    files_.erase(target);  // replaced by a file the job did not account for
    return;
  }
  // The record is copied before erase invalidates the iterator; insert_or_assign then replaces any
  // record already at the destination.
  const WrittenFile file = it->second;
  files_.erase(it);
  files_.insert_or_assign(target, file);
}

std::vector<std::pair<std::string, WrittenFile>> WrittenFiles::files() const {
  std::lock_guard lock(mutex_);
  // A snapshot taken under the lock, in the map's key order.
  return {files_.begin(), files_.end()};
}

int RecordingOpener::open(const std::string& root, std::unique_ptr<Target>& target, std::string& why) {
  std::unique_ptr<Target> inner;
  // The inner opener's error and its `why` pass through unchanged.
  if (int error = inner_.open(root, inner, why)) return error;
  target = std::make_unique<RecordingTarget>(std::move(inner), written_);
  return 0;
}

}  // namespace brevane
