#include "iso/iso_access.h"

#include <cdio/logging.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <mutex>
#include <unordered_set>

#include "iso/iso9660_handles.h"
#include "platform/diagnostics.h"
#include "platform/file_system.h"

namespace brevane {

namespace {

// Files are streamed through this much memory, whatever their size. Measured: a
// chunk that stays in the processor's cache between its read and its write copies
// faster than a multi-megabyte one.
constexpr std::uint32_t kChunkBlocks = 128;  // 256 KiB
// No sane directory comes near this; a larger one is a corrupt record, and reading
// it would make the library allocate whatever the record claims.
constexpr std::uint64_t kMaxDirectoryBytes = 16u << 20;
// Child paths are bounded like the listing's 4096-byte buffer, and the nesting far
// beyond any real tree: both keep a crafted image from recursing without end.
constexpr std::size_t kMaxPath = 4095;
constexpr int kMaxDepth = 128;

// libiso9660 tells of damaged images through its log, whose own handler prints
// warnings on standard output (ahead of a command's JSON) and ends the process on
// an error. Its lines go to the diagnostics instead, and none of them ends anything:
// the operations report failures through their results.
void LibraryLog(cdio_log_level_t level, const char message[]) {
  if (level < cdio_loglevel_default) return;  // debug chatter, as the library's own handler skips it
  const char* kind = level == CDIO_LOG_INFO    ? "info"
                     : level == CDIO_LOG_WARN  ? "warning"
                     : level == CDIO_LOG_DEBUG ? "debug"
                                               : "error";
  std::string line = std::string("libiso9660 ") + kind + ": " + (message ? message : "");
  while (!line.empty() && line.back() == '\n') line.pop_back();
  Diagnose(line);
}

// Every operation calls this before the library can log anything.
void RouteLibraryLog() {
  static std::once_flag once;
  std::call_once(once, [] { cdio_log_set_handler(LibraryLog); });
}

struct OpenImage {
  iso9660::Image image;
  std::uint64_t blocks = 0;  // the image file's size in whole blocks
  int error = 0;             // why it did not open
};

OpenImage Open(const std::string& isoPath) {
  RouteLibraryLog();
  OpenImage result;
  std::error_code ec;
  std::uint64_t bytes = std::filesystem::file_size(isoPath, ec);
  if (ec) {
    result.error = ec.value() ? ec.value() : EIO;
    return result;
  }
  result.image.reset(iso9660_open_ext(isoPath.c_str(), ISO_EXTENSION_ALL));
  if (!result.image) result.error = EIO;
  result.blocks = bytes / kIsoBlockSize;
  return result;
}

std::uint64_t BlocksOf(std::uint64_t bytes) {
  return (bytes + kIsoBlockSize - 1) / kIsoBlockSize;
}

bool ExtentInImage(const OpenImage& img, lsn_t lsn, std::uint32_t size) {
  return size == 0 || (lsn >= 0 && static_cast<std::uint64_t>(lsn) + BlocksOf(size) <= img.blocks);
}

// A directory record the library may safely read: the library allocates and reads
// whatever size the record claims.
bool ReadableDirectory(const OpenImage& img, const iso9660_stat_t& stat) {
  return stat.type == iso9660_stat_s::_STAT_DIR && stat.size > 0 && stat.size <= kMaxDirectoryBytes &&
         ExtentInImage(img, stat.lsn, stat.size);
}

std::vector<std::string> Components(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t pos = 0;
  while (pos <= path.size()) {
    std::size_t slash = path.find('/', pos);
    if (slash == std::string_view::npos) slash = path.size();
    if (slash > pos) parts.emplace_back(path.substr(pos, slash - pos));
    pos = slash + 1;
  }
  return parts;
}

// Looks a path up as the library does, but checks every directory on the way before
// the library reads it: the library's own walk trusts each record's size.
iso9660::Stat LookUp(const OpenImage& img, std::string_view path) {
  iso9660::Stat stat(iso9660_ifs_stat_translate(img.image.get(), "/"));
  std::string prefix;
  for (const std::string& part : Components(path)) {
    if (!stat || !ReadableDirectory(img, *stat)) return nullptr;
    prefix += '/';
    prefix += part;
    stat.reset(iso9660_ifs_stat_translate(img.image.get(), prefix.c_str()));
  }
  return stat;
}

// Streams a file's blocks to an open destination.
int CopyExtent(const OpenImage& img, lsn_t lsn, std::uint32_t size, WritableFile& out) {
  if (!ExtentInImage(img, lsn, size)) return EIO;
  std::uint64_t remaining = size;
  if (remaining == 0) return 0;
  const std::uint32_t chunkBlocks =
      static_cast<std::uint32_t>(std::min<std::uint64_t>(kChunkBlocks, BlocksOf(remaining)));
  std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[std::size_t{chunkBlocks} * kIsoBlockSize]);
  if (!buffer) return ENOMEM;
  lsn_t block = lsn;
  while (remaining > 0) {
    const std::uint32_t blocks = static_cast<std::uint32_t>(std::min<std::uint64_t>(chunkBlocks, BlocksOf(remaining)));
    const long want = static_cast<long>(blocks) * kIsoBlockSize;
    // A short read means the image ends early: what the buffer holds is not the file.
    if (iso9660_iso_seek_read(img.image.get(), buffer.get(), block, blocks) != want) return EIO;
    const std::size_t bytes =
        static_cast<std::size_t>(std::min<std::uint64_t>(remaining, static_cast<std::uint64_t>(want)));
    if (int error = out.write({buffer.get(), bytes})) return error;
    remaining -= bytes;
    block += static_cast<lsn_t>(blocks);
  }
  return 0;
}

int ExtractTo(const OpenImage& img, lsn_t lsn, std::uint32_t size, FileSystem& fs, std::string_view destPath) {
  std::unique_ptr<WritableFile> out;
  if (int error = fs.createFile(destPath, out)) return error;
  int error = CopyExtent(img, lsn, size, *out);
  int closeError = out->close();
  if (!error) error = closeError;
  // A partial file would pass for the whole one later.
  if (error) fs.remove(destPath);
  return error;
}

// The listing keeps each file's record so that the tree extraction needs no second
// lookup per file.
struct Listed {
  IsoFileEntry entry;
  lsn_t lsn = 0;
};

struct Lister {
  const OpenImage& img;
  std::vector<Listed> files;
  std::unordered_set<lsn_t> visited;  // directory extents listed so far
  bool complete = true;               // every directory was read

  static std::string DisplayName(const iso9660_stat_t& stat, std::uint8_t jolietLevel) {
    if (stat.rr.b3_rock == yep) return stat.filename;
    std::string translated(std::char_traits<char>::length(stat.filename) + 1, '\0');
    int length = iso9660_name_translate_ext(stat.filename, translated.data(), jolietLevel);
    translated.resize(static_cast<std::size_t>(std::max(length, 0)));
    return translated;
  }

  // dir has been looked up by the caller and its record checked.
  void visit(const std::string& dir, int depth) {
    const std::uint8_t joliet = iso9660_ifs_get_joliet_level(img.image.get());
    iso9660::StatList list(iso9660_ifs_readdir(img.image.get(), dir.c_str()));
    if (!list) {
      Diagnose("Error getting above directory information");
      complete = false;
      return;
    }
    std::vector<std::string> subdirs;
    for (CdioListNode_t* node = _cdio_list_begin(list.get()); node; node = _cdio_list_node_next(node)) {
      const auto* stat = static_cast<const iso9660_stat_t*>(_cdio_list_node_data(node));
      if (!stat) continue;
      const bool rockRidge = stat->rr.b3_rock == yep;
      const std::string display = DisplayName(*stat, joliet);
      if (stat->type == iso9660_stat_s::_STAT_DIR) {
        std::string_view raw = stat->filename;
        if (raw == "." || raw == "..") continue;
        std::string child = rockRidge ? dir + display : dir + "/" + display;
        child += '/';
        if (child.size() > kMaxPath) {
          complete = false;
          continue;
        }
        subdirs.push_back(std::move(child));
      } else {
        files.push_back({{stat->filename, dir + display, stat->size}, stat->lsn});
      }
    }
    list.reset();
    for (const std::string& sub : subdirs) {
      if (depth + 1 > kMaxDepth) {
        complete = false;
        break;
      }
      enter(sub, depth + 1);
    }
  }

  void enter(const std::string& dir, int depth) {
    // The record the library will read for this path, which for a crafted image with
    // two entries of one name need not be the one just listed.
    iso9660::Stat stat = LookUp(img, dir);
    // A top folder the image does not have simply has no files (most images carry
    // no optional folders); anything else unreadable is worth a line.
    if (!stat && depth == 0) {
      complete = false;
      return;
    }
    if (!stat || !ReadableDirectory(img, *stat)) {
      Diagnose("Error getting above directory information");
      complete = false;
      return;
    }
    // A directory reached a second time is a loop (or a crafted alias): its files
    // are listed once.
    if (!visited.insert(stat->lsn).second) return;
    visit(dir, depth);
  }
};

// The volume path a listed file is written to, or empty when the image names it in a
// way that could leave the destination folder.
std::string DestinationPath(std::string_view destRoot, std::string_view isoPath) {
  std::string path(destRoot);
  for (const std::string& part : Components(isoPath)) {
    if (part == "." || part == "..") return {};
    path = JoinPath(path, part);
  }
  return path;
}

}  // namespace

bool IsoCanOpen(const std::string& isoPath) {
  RouteLibraryLog();
  return iso9660::Image(iso9660_open_ext(isoPath.c_str(), ISO_EXTENSION_ALL)) != nullptr;
}

int IsoExtractFile(const std::string& isoPath, std::string_view isoFile, FileSystem& fs, std::string_view destPath) {
  OpenImage img = Open(isoPath);
  if (!img.image) return img.error;
  iso9660::Stat stat = LookUp(img, isoFile);
  if (!stat) return ENOENT;
  if (stat->type == iso9660_stat_s::_STAT_DIR) return EISDIR;
  if (!ExtentInImage(img, stat->lsn, stat->size)) return EIO;
  return ExtractTo(img, stat->lsn, stat->size, fs, destPath);
}

int IsoFileSize(const std::string& isoPath, std::string_view isoFile, std::uint64_t& size) {
  size = 0;
  OpenImage img = Open(isoPath);
  if (!img.image) return img.error;
  iso9660::Stat stat = LookUp(img, isoFile);
  if (!stat) return ENOENT;
  if (stat->type == iso9660_stat_s::_STAT_DIR) return EISDIR;
  size = stat->size;
  return 0;
}

int IsoListFiles(const std::string& isoPath, std::string_view dir, std::vector<IsoFileEntry>& entries) {
  OpenImage img = Open(isoPath);
  if (!img.image) return img.error;
  Lister lister{img, {}, {}, true};
  // Paths below are the folder's text followed by a name: without its separator a
  // folder would give paths that name nothing, and lose its Rock Ridge subfolders.
  std::string folder(dir);
  if (folder.empty() || folder.back() != '/') folder += '/';
  lister.enter(folder, 0);
  for (Listed& f : lister.files) entries.push_back(std::move(f.entry));
  return 0;
}

int IsoExtractAll(const std::string& isoPath, FileSystem& fs, std::string_view destRoot,
                  const ExtractProgressFn& progress) {
  // One open image serves the listing and every file.
  OpenImage img = Open(isoPath);
  if (!img.image) return img.error;
  Lister lister{img, {}, {}, true};
  lister.enter("/", 0);
  // A tree with unreadable parts would make a stick that lacks files yet looks done.
  if (!lister.complete) return EIO;

  const auto count = static_cast<std::uint32_t>(lister.files.size());
  std::uint64_t total = 0;
  for (const Listed& f : lister.files) total += f.entry.size;

  std::uint64_t done = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const Listed& f = lister.files[i];
    std::string dest = DestinationPath(destRoot, f.entry.isoPath);
    if (dest.empty()) return EINVAL;
    if (int error = fs.makePath(ParentPath(dest))) return error;
    if (progress) progress(count, total, i, done, f.entry.name, 0);
    if (int error = ExtractTo(img, f.lsn, f.entry.size, fs, dest)) return error;
    done += f.entry.size;
  }
  return 0;
}

}  // namespace brevane
