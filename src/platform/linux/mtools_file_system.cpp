/*
 * Implements the file-system interface on a FAT volume inside an image file by running mtools
 * commands, addressing the image as path@@offset with MTOOLS_SKIP_CHECK set. Each operation spawns
 * one or more processes through run, which turns a failed exit into an errno value from the words
 * on stderr. kind lists the parent folder and matches names without regard to case. Most other
 * methods call kind first, so common errors come back as exact errno values instead of guesses
 * from text. Reads copy the whole file out to a host scratch file first; writes collect data in
 * one and copy it in with mcopy -o on close.
 */
#include "platform/linux/mtools_file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>

#include "platform/linux/fd_readable_file.h"
#include "platform/linux/run_process.h"
#include "platform/unique_fd.h"

namespace brevane {

namespace {

// mtools says what went wrong only in words.
int ErrorFromComplaint(const std::string& text) {
  // The first phrase found wins; text matching none of these phrases becomes EIO.
  if (text.find("not found") != std::string::npos) return ENOENT;
  if (text.find("non empty") != std::string::npos) return ENOTEMPTY;
  if (text.find("Disk full") != std::string::npos || text.find("No free") != std::string::npos) return ENOSPC;
  if (text.find("already exists") != std::string::npos) return EEXIST;
  return EIO;
}

// Compares byte by byte without regard to ASCII case, as FAT names are matched; names of different
// lengths are never equal.
bool SameName(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

// A scratch host file that disappears with its owner.
class ScratchFile {
 public:
  ScratchFile() {
    const char* base = std::getenv("TMPDIR");
    // TMPDIR is used only when it is set and non-empty.
    path_ = std::string(base && *base ? base : "/tmp") + "/brevane-mtools-XXXXXX";
    // mkstemp fills in the XXXXXX of path_ in place; on failure path_ is cleared, so ok() is false
    // and the destructor unlinks nothing.
    fd_.reset(mkstemp(path_.data()));
    if (!fd_) path_.clear();
  }
  ~ScratchFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  bool ok() const { return static_cast<bool>(fd_); }
  const std::string& path() const { return path_; }
  UniqueFd& fd() { return fd_; }

 private:
  std::string path_;
  UniqueFd fd_;
};

// Collects the data in a scratch file and copies it onto the volume when closed.
class MtoolsWritableFile final : public WritableFile {
 public:
  MtoolsWritableFile(const MtoolsFileSystem& fs, std::string path, std::unique_ptr<ScratchFile> scratch)
      : fs_(fs), path_(std::move(path)), scratch_(std::move(scratch)) {}
  ~MtoolsWritableFile() override {
    // Destroying an open file still copies its data onto the volume; any error from that copy is
    // lost.
    if (scratch_) close();
  }
  int write(std::span<const std::uint8_t> data) override {
    if (!scratch_) return EBADF;
    const std::uint8_t* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
      ssize_t n = ::write(scratch_->fd().get(), p, left);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return errno;
      p += n;
      left -= static_cast<std::size_t>(n);
    }
    return 0;
  }
  int close() override {
    if (!scratch_) return EBADF;
    // scratch_ is moved out first, so a second close gets EBADF, and the scratch file is unlinked
    // when this function returns, after mcopy has read it.
    std::unique_ptr<ScratchFile> scratch = std::move(scratch_);
    // The descriptor is closed before mcopy runs so that every byte written is in the file mcopy
    // reads.
    if (scratch->fd().close() != 0) return errno;
    return fs_.run("mcopy", {"-o", scratch->path(), MtoolsFileSystem::DrivePath(path_)});
  }

 private:
  const MtoolsFileSystem& fs_;
  std::string path_;
  std::unique_ptr<ScratchFile> scratch_;
};

}  // namespace

// An image "/tmp/x.img" at offset 1048576 is addressed as "/tmp/x.img@@1048576".
MtoolsFileSystem::MtoolsFileSystem(std::string imagePath, std::uint64_t offset)
    : image_(std::move(imagePath) + "@@" + std::to_string(offset)) {}

std::string MtoolsFileSystem::DrivePath(std::string_view path) {
  // "EFI/BOOT" becomes "::/EFI/BOOT", and an empty path becomes "::/", the root.
  return "::/" + std::string(path);
}

int MtoolsFileSystem::run(const std::string& tool, const std::vector<std::string>& args, std::string* output) const {
  std::vector<std::string> argv{tool, "-i", image_};
  argv.insert(argv.end(), args.begin(), args.end());
  ProcessOptions options;
  options.searchPath = true;
  // mtools refuses images whose geometry does not look like a floppy's or a disk's
  // unless told not to check; mkfs.fat images of any size are fine to use.
  options.addEnvironment = {"MTOOLS_SKIP_CHECK=1"};
  ProcessResult result = RunProcess(argv, options);
  // A failure to start the tool returns its own error, and death by a signal becomes EIO. Standard
  // output is stored before the exit status is checked.
  if (result.error) return result.error;
  if (result.signal) return EIO;
  if (output) *output = std::move(result.out);
  return result.status == 0 ? 0 : ErrorFromComplaint(result.err);
}

int MtoolsFileSystem::listDirectory(std::string_view path, std::vector<DirectoryEntry>& entries) {
  entries.clear();
  // With -b, mdir prints each entry as a full drive path, with folders ending in '/'; each line
  // must start with this prefix.
  const std::string prefix = path.empty() ? "::/" : DrivePath(path) + "/";
  std::string out;
  if (int error = run("mdir", {"-b", "-a", prefix}, &out)) {
    // When the path is a file rather than missing, the error becomes ENOTDIR; finding that out
    // lists the parent through kind.
    return error == ENOENT && kind(path) == FileKind::File ? ENOTDIR : error;
  }
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    // Given a file, mdir lists the file itself.
    if (line.rfind(prefix, 0) != 0) return ENOTDIR;
    std::string name = line.substr(prefix.size());
    const bool isDirectory = !name.empty() && name.back() == '/';
    if (isDirectory) name.pop_back();
    // A name that is empty or still holds a '/' is not a direct child, so it too means the path
    // was not a folder.
    if (name.empty() || name.find('/') != std::string::npos) return ENOTDIR;
    entries.push_back({name, isDirectory});
  }
  return 0;
}

FileKind MtoolsFileSystem::kind(std::string_view path, std::uint64_t* size) {
  if (path.empty()) return FileKind::Directory;
  std::vector<DirectoryEntry> entries;
  // Any failure to list the parent, including a parent that is a file, reads as Missing.
  if (listDirectory(ParentPath(path), entries) != 0) return FileKind::Missing;
  auto found = std::find_if(entries.begin(), entries.end(),
                            [&](const DirectoryEntry& e) { return SameName(e.name, BaseName(path)); });
  if (found == entries.end()) return FileKind::Missing;
  if (found->isDirectory) return FileKind::Directory;
  if (size) {
    // The 8.3 name and extension fill the first twelve columns, the size follows.
    std::string out;
    if (run("mdir", {"-a", DrivePath(path)}, &out) != 0) return FileKind::Missing;
    // The pattern is a non-blank first column, eight name columns, a space, three extension
    // columns, spaces, then digits. For "BOOTX64  EFI    948736 " it gives 948736. The last
    // matching line wins, and the size stays 0 if none match.
    static const std::regex entry("^[^ ].{7} .{3} +([0-9]+) ");
    std::istringstream lines(out);
    std::string line;
    std::smatch match;
    *size = 0;
    while (std::getline(lines, line)) {
      if (std::regex_search(line, match, entry)) *size = std::stoull(match[1]);
    }
  }
  return FileKind::File;
}

int MtoolsFileSystem::createFile(std::string_view path, std::unique_ptr<WritableFile>& file) {
  // The empty path is the root folder.
  if (path.empty()) return EISDIR;
  if (FileKind parent = kind(ParentPath(path)); parent != FileKind::Directory) {
    return parent == FileKind::Missing ? ENOENT : ENOTDIR;
  }
  if (kind(path) == FileKind::Directory) return EISDIR;
  auto scratch = std::make_unique<ScratchFile>();
  // errno here is the one mkstemp left.
  if (!scratch->ok()) return errno;
  // Create (or empty) the file at once, so that a name the volume refuses fails here.
  if (int error = run("mcopy", {"-o", scratch->path(), DrivePath(path)})) return error;
  // The writable file keeps a reference to this file system, which must outlive it.
  file = std::make_unique<MtoolsWritableFile>(*this, std::string(path), std::move(scratch));
  return 0;
}

int MtoolsFileSystem::openFile(std::string_view path, std::unique_ptr<ReadableFile>& file) {
  FileKind k = kind(path);
  if (k == FileKind::Missing) return ENOENT;
  if (k == FileKind::Directory) return EISDIR;
  ScratchFile scratch;
  if (!scratch.ok()) return errno;
  // -o lets mcopy overwrite the scratch file that mkstemp already created. The scratch file is
  // unlinked when openFile returns, but the open descriptor keeps its data readable.
  if (int error = run("mcopy", {"-n", "-o", DrivePath(path), scratch.path()})) return error;
  UniqueFd fd(::open(scratch.path().c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return errno;
  struct stat st {};
  if (fstat(fd.get(), &st) != 0) return errno;
  file = std::make_unique<FdReadableFile>(std::move(fd), static_cast<std::uint64_t>(st.st_size));
  return 0;
}

int MtoolsFileSystem::makeDirectory(std::string_view path) {
  // The root and any existing entry, whether file or folder, count as already existing.
  if (path.empty() || kind(path) != FileKind::Missing) return EEXIST;
  if (FileKind parent = kind(ParentPath(path)); parent != FileKind::Directory) {
    return parent == FileKind::Missing ? ENOENT : ENOTDIR;
  }
  return run("mmd", {DrivePath(path)});
}

int MtoolsFileSystem::rename(std::string_view from, std::string_view to) {
  if (kind(from) == FileKind::Missing) return ENOENT;
  // Given a folder as the target, mmove would move the file into it.
  if (kind(to) == FileKind::Directory) return EISDIR;
  // -D o resolves a name clash by overwriting an existing file at the target.
  return run("mmove", {"-D", "o", DrivePath(from), DrivePath(to)});
}

int MtoolsFileSystem::remove(std::string_view path) {
  switch (kind(path)) {
    case FileKind::Missing: return ENOENT;
    // The root cannot be removed (EBUSY). mrd removes only empty folders; its "non empty"
    // complaint becomes ENOTEMPTY.
    case FileKind::Directory: return path.empty() ? EBUSY : run("mrd", {DrivePath(path)});
    case FileKind::File: return run("mdel", {DrivePath(path)});
  }
  // Reached only for a FileKind value outside the three handled above.
  return EINVAL;
}

int MtoolsFileSystem::setAttributes(std::string_view path, const FileAttributes& attributes) {
  if (path.empty() || kind(path) == FileKind::Missing) return ENOENT;
  // All three flags are set explicitly, each + or -, so a flag not asked for is cleared.
  return run("mattrib", {attributes.system ? "+s" : "-s", attributes.hidden ? "+h" : "-h",
                         attributes.readOnly ? "+r" : "-r", DrivePath(path)});
}

int MtoolsFileSystem::copyIn(const std::string& hostPath, std::string_view path, const CopyProgress& progress,
                             const CopyData& data) {
  struct stat st {};
  if (::stat(hostPath.c_str(), &st) != 0) return errno;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  const std::uint64_t total = static_cast<std::uint64_t>(st.st_size);
  // mcopy copies in one step, so progress is reported only as (total, 0) before and (total, total)
  // after.
  if (progress && !progress(total, 0)) return ECANCELED;
  if (FileKind parent = kind(ParentPath(path)); parent != FileKind::Directory) {
    return parent == FileKind::Missing ? ENOENT : ENOTDIR;
  }
  if (kind(path) == FileKind::Directory) return EISDIR;
  if (int error = run("mcopy", {"-o", hostPath, DrivePath(path)})) return error;
  // mcopy reads the file itself: a caller that must see the data gets it here.
  if (data) {
    std::ifstream in(hostPath, std::ios::binary);
    std::vector<std::uint8_t> buffer(1u << 20);
    while (in) {
      in.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
      const auto n = static_cast<std::size_t>(in.gcount());
      if (n > 0) data({buffer.data(), n});
    }
    // Reaching the end of the file sets eof and fail; only bad marks a read error.
    if (in.bad()) return EIO;
  }
  if (progress && !progress(total, total)) return ECANCELED;
  return 0;
}

int MtoolsFileSystem::extents(std::string_view, std::vector<Extent>&) {
  // mtools gives no map of where file data lies on the device, so every request gets ENOTSUP.
  return ENOTSUP;
}

}  // namespace brevane
