/*
 * Builds the helpers every FileSystem shares on its virtual primitives, plus pure string helpers
 * for '/'-separated paths. writeFile and readFile go through createFile or openFile and the file
 * objects, while makePath and removeTree walk a path or a tree one level at a time.
 */
#include "platform/file_system.h"

#include <cerrno>

namespace brevane {

int FileSystem::writeFile(std::string_view path, std::span<const std::uint8_t> data) {
  std::unique_ptr<WritableFile> file;
  if (int error = createFile(path, file)) return error;
  if (int error = file->write(data)) return error;
  // close may report a write error that surfaced late, so its result is the call's result.
  return file->close();
}

int FileSystem::writeFile(std::string_view path, std::string_view text) {
  return writeFile(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

int FileSystem::readFile(std::string_view path, std::string& contents, std::size_t limit) {
  std::unique_ptr<ReadableFile> file;
  if (int error = openFile(path, file)) return error;
  // Refuses before reading any byte when the reported size already exceeds the limit.
  if (file->size() > limit) return EFBIG;
  contents.clear();
  std::uint8_t buffer[65536];
  for (;;) {
    std::size_t got = 0;
    if (int error = file->read(buffer, got)) return error;
    if (got == 0) return 0;
    if (contents.size() + got > limit) return EFBIG;
    contents.append(reinterpret_cast<const char*>(buffer), got);
  }
}

int FileSystem::makePath(std::string_view path) {
  // A tree's extraction asks for the same few folders once per file.
  if (isDirectory(path)) return 0;
  std::size_t pos = 0;
  // Using <= lets the part after the last slash be made too, and slash > pos skips empty parts
  // from leading, doubled or trailing slashes: "a/b" makes "a", then "a/b".
  while (pos <= path.size()) {
    std::size_t slash = path.find('/', pos);
    if (slash == std::string_view::npos) slash = path.size();
    if (slash > pos) {
      std::string_view prefix = path.substr(0, slash);
      int error = makeDirectory(prefix);
      // An existing prefix passes only when it is a folder; a file of that name gives ENOTDIR.
      if (error == EEXIST) {
        if (!isDirectory(prefix)) return ENOTDIR;
      } else if (error) {
        return error;
      }
    }
    pos = slash + 1;
  }
  return 0;
}

int FileSystem::removeTree(std::string_view path) {
  FileKind k = kind(path);
  if (k == FileKind::Missing) return 0;
  // Children go first because remove deletes only empty folders; the first error stops the walk
  // and leaves the rest in place.
  if (k == FileKind::Directory) {
    std::vector<DirectoryEntry> entries;
    if (int error = listDirectory(path, entries)) return error;
    for (const DirectoryEntry& e : entries) {
      if (int error = removeTree(JoinPath(path, e.name))) return error;
    }
  }
  return remove(path);
}

int NormalizePath(std::string_view path, std::string& out) {
  out.clear();
  std::size_t pos = 0;
  while (pos <= path.size()) {
    std::size_t slash = path.find('/', pos);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view part = path.substr(pos, slash - pos);
    pos = slash + 1;
    // "./a//b/" gives "a/b"; "a/../b" gives EINVAL, with out left partly filled.
    if (part.empty() || part == ".") continue;
    if (part == "..") return EINVAL;
    if (!out.empty()) out += '/';
    out += part;
  }
  return 0;
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string result(folder);
  // No slash after an empty folder (the root) or one ending in '/', nor before an empty name:
  // JoinPath("", "x") is "x".
  if (!result.empty() && result.back() != '/' && !name.empty()) result += '/';
  result += name;
  return result;
}

std::string_view ParentPath(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

std::string_view BaseName(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace brevane
