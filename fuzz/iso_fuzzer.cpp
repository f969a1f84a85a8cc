// Feeds arbitrary bytes to the ISO reader as an image file: release detection,
// listing and extraction must fail cleanly on anything, never crash, hang or
// allocate what a record claims.
//
// Build: cmake --preset fuzz && cmake --build --preset fuzz
// Seed:  mkdir -p seeds && xorriso -outdev seeds/rr.iso -map SOME_SMALL_TREE / (and
//        -rockridge off / -joliet on variants)
// Run:   build/fuzz/fuzz/iso_fuzzer -max_len=262144 -rss_limit_mb=512 -timeout=10 corpus seeds
#include <cdio/logging.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "iso/iso_access.h"
#include "iso/release_detection.h"
#include "platform/file_system.h"

namespace {

using namespace brevane;

// Files in memory: extraction targets and the detection's scratch copy.
class MemoryFileSystem final : public FileSystem {
 public:
  // Appends to a string held in files_. std::map never moves its nodes, so the reference stays
  // valid while other files are added.
  class Writer final : public WritableFile {
   public:
    explicit Writer(std::string& data) : data_(data) {}
    int write(std::span<const std::uint8_t> bytes) override {
      data_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      return 0;
    }
    int close() override { return 0; }

   private:
    std::string& data_;
  };
  class Reader final : public ReadableFile {
   public:
    explicit Reader(const std::string& data) : data_(data) {}
    std::uint64_t size() const override { return data_.size(); }
    int read(std::span<std::uint8_t> buffer, std::size_t& got) override {
      // Caps the count at what is left. at_ never passes the size, so the subtraction cannot
      // underflow, and at the end each read gives 0 bytes.
      got = std::min(buffer.size(), data_.size() - at_);
      std::copy_n(data_.data() + at_, got, buffer.data());
      at_ += got;
      return 0;
    }

   private:
    const std::string& data_;
    std::size_t at_ = 0;
  };

  // A path already made as a directory is refused. An existing file is emptied, and a new path
  // adds an entry.
  int createFile(std::string_view path, std::unique_ptr<WritableFile>& file) override {
    if (dirs_.count(std::string(path))) return EISDIR;
    std::string& data = files_[std::string(path)];
    data.clear();
    file = std::make_unique<Writer>(data);
    return 0;
  }
  int openFile(std::string_view path, std::unique_ptr<ReadableFile>& file) override {
    auto it = files_.find(std::string(path));
    if (it == files_.end()) return ENOENT;
    file = std::make_unique<Reader>(it->second);
    return 0;
  }
  // The empty path is the root and always counts as a directory. A size is reported only for
  // files.
  FileKind kind(std::string_view path, std::uint64_t* size) override {
    if (path.empty() || dirs_.count(std::string(path))) return FileKind::Directory;
    auto it = files_.find(std::string(path));
    if (it == files_.end()) return FileKind::Missing;
    if (size) *size = it->second.size();
    return FileKind::File;
  }
  int listDirectory(std::string_view, std::vector<DirectoryEntry>&) override { return ENOTSUP; }
  // Fails with EEXIST if the name is already a file or a directory. Parent folders are not
  // checked.
  int makeDirectory(std::string_view path) override {
    if (kind(path, nullptr) != FileKind::Missing) return EEXIST;
    dirs_.insert(std::string(path));
    return 0;
  }
  int rename(std::string_view, std::string_view) override { return ENOTSUP; }
  // Because createFile and makeDirectory each refuse the other kind, a path is at most one of the
  // two, so at most one erase succeeds.
  int remove(std::string_view path) override {
    return files_.erase(std::string(path)) || dirs_.erase(std::string(path)) ? 0 : ENOENT;
  }
  int setAttributes(std::string_view, const FileAttributes&) override { return 0; }
  int copyIn(const std::string&, std::string_view, const CopyProgress&, const CopyData& = {}) override {
    return ENOTSUP;
  }
  int extents(std::string_view, std::vector<Extent>&) override { return ENOTSUP; }

 private:
  std::map<std::string, std::string> files_;
  std::set<std::string> dirs_;
};

// Discards libcdio's log messages so they do not flood the fuzzer's output.
void Quiet(cdio_log_level_t, const char*) {}

// One temporary file per process, made once and overwritten by every input.
const std::string& ImagePath() {
  static const std::string path = [] {
    char pattern[] = "/tmp/brevane-iso-fuzz-XXXXXX";
    int fd = mkstemp(pattern);
    if (fd < 0) std::abort();
    close(fd);
    return std::string(pattern);
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The static initialiser installs the silent log handler only on the first call.
  static const bool quiet = (cdio_log_set_handler(Quiet), true);
  (void)quiet;
  const std::string& path = ImagePath();
  // "wb" truncates the file, so each input fully replaces the previous image.
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) std::abort();
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  MemoryFileSystem fs;
  // The results are ignored: only a crash, hang or oversized allocation counts as a failure.
  DetectRelease(fs, path);

  std::vector<IsoFileEntry> entries;
  IsoListFiles(path, "/", entries);
  // Extracts at most the first 8 listed entries one by one under "one", which bounds each input's
  // run time, then the whole image under "tree".
  for (std::size_t i = 0; i < entries.size() && i < 8; ++i) IsoExtractFile(path, entries[i].isoPath, fs, "one");
  IsoExtractAll(path, fs, "tree", nullptr);
  return 0;
}
