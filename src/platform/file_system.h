#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brevane {

// Files and folders on one volume, addressed by '/'-separated paths relative to the
// volume's root ("" is the root). Operations return 0 or an errno value; the
// operator's message gets its text through SystemErrorText. Implemented by
// HostFileSystem (a folder of the host) and by the NTFS volume on the target.

enum class FileKind { Missing, File, Directory };

struct FileAttributes {
  bool system = false;
  bool hidden = false;
  bool readOnly = false;
  friend bool operator==(const FileAttributes&, const FileAttributes&) = default;
};

struct DirectoryEntry {
  std::string name;
  bool isDirectory = false;
  friend bool operator==(const DirectoryEntry&, const DirectoryEntry&) = default;
};

// A run of a file's data on the disk, in 512-byte sectors.
struct Extent {
  std::uint64_t fileSector = 0;    // position of the run within the file
  std::uint64_t volumeSector = 0;  // where the run starts on the volume
  std::uint64_t sectorCount = 0;
  friend bool operator==(const Extent&, const Extent&) = default;
};

// Called during a copy with the file's total size and the bytes copied so far;
// returning false cancels the copy (it then fails with ECANCELED).
using CopyProgress = std::function<bool(std::uint64_t total, std::uint64_t transferred)>;
// Sees each piece of a copy's data, in order, as it goes to the volume (to hash
// what was written without reading the source twice).
using CopyData = std::function<void(std::span<const std::uint8_t> data)>;

class WritableFile {
 public:
  virtual ~WritableFile() = default;  // closes without reporting errors
  virtual int write(std::span<const std::uint8_t> data) = 0;
  // Flushes and closes; a write error that surfaces only now is reported here.
  virtual int close() = 0;
};

class ReadableFile {
 public:
  virtual ~ReadableFile() = default;
  virtual std::uint64_t size() const = 0;
  // Reads up to buffer.size() bytes at the current position; 0 bytes read means end.
  virtual int read(std::span<std::uint8_t> buffer, std::size_t& bytesRead) = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Creates the file, or truncates it when it exists. The parent folder must exist.
  virtual int createFile(std::string_view path, std::unique_ptr<WritableFile>& file) = 0;
  virtual int openFile(std::string_view path, std::unique_ptr<ReadableFile>& file) = 0;
  virtual FileKind kind(std::string_view path, std::uint64_t* size = nullptr) = 0;
  virtual int listDirectory(std::string_view path, std::vector<DirectoryEntry>& entries) = 0;
  // Makes one folder; EEXIST when anything of that name exists.
  virtual int makeDirectory(std::string_view path) = 0;
  // Renames a file, replacing an existing file of the new name.
  virtual int rename(std::string_view from, std::string_view to) = 0;
  // Deletes a file or an empty folder.
  virtual int remove(std::string_view path) = 0;
  virtual int setAttributes(std::string_view path, const FileAttributes& attributes) = 0;
  // Copies a file of the host into this volume with large buffers, replacing an
  // existing file of that name and reporting progress as it goes.
  virtual int copyIn(const std::string& hostPath, std::string_view path, const CopyProgress& progress,
                     const CopyData& data = {}) = 0;
  // The disk runs of a file's data, in file order.
  virtual int extents(std::string_view path, std::vector<Extent>& extents) = 0;
  // A file's data was rewritten in place through its extents, around the volume
  // (the boot loader patches its own sectors); `contents` is what it holds now. A
  // volume that keeps account of what it was given hears of it here.
  virtual void rewroteInPlace(std::string_view /*path*/, std::span<const std::uint8_t> /*contents*/) {}

  // Built on the operations above, the same for every volume.
  bool exists(std::string_view path) { return kind(path) != FileKind::Missing; }
  bool isDirectory(std::string_view path) { return kind(path) == FileKind::Directory; }
  int writeFile(std::string_view path, std::span<const std::uint8_t> data);
  int writeFile(std::string_view path, std::string_view text);
  // Reads a whole file; EFBIG when it holds more than `limit` bytes (also when it
  // grows past the limit while it is read), so a stray huge file is never held.
  int readFile(std::string_view path, std::string& contents, std::size_t limit = SIZE_MAX);
  // Makes a folder and any missing parents; succeeds when it already exists.
  int makePath(std::string_view path);
  // Deletes a folder and everything below it; succeeds when it does not exist.
  int removeTree(std::string_view path);
};

// A volume that passes every call to another: a decorator derives from it and
// overrides only the calls it changes.
class ForwardingFileSystem : public FileSystem {
 public:
  explicit ForwardingFileSystem(FileSystem& inner) : inner_(inner) {}
  FileSystem& inner() const { return inner_; }

  int createFile(std::string_view path, std::unique_ptr<WritableFile>& file) override {
    return inner_.createFile(path, file);
  }
  int openFile(std::string_view path, std::unique_ptr<ReadableFile>& file) override {
    return inner_.openFile(path, file);
  }
  FileKind kind(std::string_view path, std::uint64_t* size = nullptr) override { return inner_.kind(path, size); }
  int listDirectory(std::string_view path, std::vector<DirectoryEntry>& entries) override {
    return inner_.listDirectory(path, entries);
  }
  int makeDirectory(std::string_view path) override { return inner_.makeDirectory(path); }
  int rename(std::string_view from, std::string_view to) override { return inner_.rename(from, to); }
  int remove(std::string_view path) override { return inner_.remove(path); }
  int setAttributes(std::string_view path, const FileAttributes& attributes) override {
    return inner_.setAttributes(path, attributes);
  }
  int copyIn(const std::string& hostPath, std::string_view path, const CopyProgress& progress,
             const CopyData& data = {}) override {
    return inner_.copyIn(hostPath, path, progress, data);
  }
  int extents(std::string_view path, std::vector<Extent>& extents) override { return inner_.extents(path, extents); }
  void rewroteInPlace(std::string_view path, std::span<const std::uint8_t> contents) override {
    inner_.rewroteInPlace(path, contents);
  }

 private:
  FileSystem& inner_;
};

// Path helpers for '/'-separated volume paths.
// The path as components below the root, joined by '/', without empty or "."
// components; EINVAL when a ".." component would climb out of the volume.
int NormalizePath(std::string_view path, std::string& out);
std::string JoinPath(std::string_view folder, std::string_view name);
std::string_view ParentPath(std::string_view path);
std::string_view BaseName(std::string_view path);

}  // namespace brevane
