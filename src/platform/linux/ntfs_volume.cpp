// The only file that sees libntfs-3g: its headers want <time.h>, <stddef.h> and
// <stdarg.h> first, have no C++ guards and define short global names (runlist,
// BOOL, u8, ...) that must not leak anywhere else.
#include <fcntl.h>
#include <linux/fs.h>
#include <stdarg.h>
#include <stddef.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

extern "C" {
#include <ntfs-3g/attrib.h>
#include <ntfs-3g/device.h>
#include <ntfs-3g/dir.h>
#include <ntfs-3g/inode.h>
#include <ntfs-3g/logging.h>
#include <ntfs-3g/runlist.h>
#include <ntfs-3g/types.h>
#include <ntfs-3g/unistr.h>
#include <ntfs-3g/volume.h>
}

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/block_device.h"
#include "platform/linux/fd_readable_file.h"
#include "platform/linux/ntfs_volume.h"
#include "platform/unique_fd.h"

namespace brevane {

namespace {

// Size of the staging buffer in copyIn. A 10 MiB host file is read in three fills (4, 4 and 2
// MiB), each written with one WriteAt call.
constexpr std::size_t kCopyBuffer = 4u << 20;

// errno as the library left it, never 0 after a failure.
int LastError() {
  // Callers treat 0 as success, so a failure that left errno clear would look like success; EIO is
  // returned instead.
  return errno ? errno : EIO;
}

// Installs the null log handler once per process, however many volumes are opened. call_once also
// keeps concurrent Open calls from racing on it.
void InitLibrary() {
  static std::once_flag once;
  // The library's own diagnostics would go to stderr; errors reach the operator
  // through errno and the program's messages instead.
  std::call_once(once, [] { ntfs_log_set_handler(ntfs_log_handler_null); });
}

// ---- the device: the partition's byte range of a BlockDevice ----

struct DeviceAdapter {
  // Not owned: the BlockDevice must outlive every use of the mounted volume, since each read,
  // write and flush goes through this pointer.
  BlockDevice* device = nullptr;
  // Byte offset of the partition on the device; every read and write adds it.
  std::uint64_t offset = 0;
  // Partition length in bytes. Reads stop at it, writes past it fail with ENOSPC, and DevStat and
  // DevIoctl report it as the device size.
  std::uint64_t size = 0;
  // Cursor for the library's stream-style calls (DevSeek, DevRead, DevWrite); DevOpen resets it to
  // 0.
  s64 position = 0;
};

// Recovers the adapter that Open handed to ntfs_device_alloc as the device's private pointer.
DeviceAdapter& Adapter(struct ntfs_device* dev) {
  return *static_cast<DeviceAdapter*>(dev->d_private);
}

// A second open of the same device fails with EBUSY. An O_RDONLY open sets the read-only flag that
// DevPwrite and DevSync check.
int DevOpen(struct ntfs_device* dev, int flags) {
  if (NDevOpen(dev)) {
    errno = EBUSY;
    return -1;
  }
  if ((flags & O_ACCMODE) == O_RDONLY) NDevSetReadOnly(dev);
  NDevSetOpen(dev);
  Adapter(dev).position = 0;
  return 0;
}

int DevClose(struct ntfs_device* dev) {
  NDevClearOpen(dev);
  return 0;
}

// Reads are clipped to the partition. With size 1000, a 100-byte read at 950 returns 50, and any
// read at 1000 or beyond returns 0, which the library takes as the end of the device.
s64 DevPread(struct ntfs_device* dev, void* buffer, s64 count, s64 offset) {
  DeviceAdapter& a = Adapter(dev);
  if (count < 0 || offset < 0) {
    errno = EINVAL;
    return -1;
  }
  const std::uint64_t at = static_cast<std::uint64_t>(offset);
  if (at >= a.size) return 0;
  const std::uint64_t n = std::min<std::uint64_t>(static_cast<std::uint64_t>(count), a.size - at);
  if (int error = a.device->read(a.offset + at, {static_cast<std::uint8_t*>(buffer), n})) {
    errno = error;
    return -1;
  }
  return static_cast<s64>(n);
}

s64 DevPwrite(struct ntfs_device* dev, const void* buffer, s64 count, s64 offset) {
  DeviceAdapter& a = Adapter(dev);
  if (NDevReadOnly(dev)) {
    errno = EROFS;
    return -1;
  }
  if (count < 0 || offset < 0) {
    errno = EINVAL;
    return -1;
  }
  const std::uint64_t at = static_cast<std::uint64_t>(offset);
  const std::uint64_t n = static_cast<std::uint64_t>(count);
  // A write that RangeFits rejects fails whole with ENOSPC rather than being shortened like a
  // read, so no byte lands outside the partition.
  if (!RangeFits(at, n, a.size)) {
    errno = ENOSPC;
    return -1;
  }
  if (int error = a.device->write(a.offset + at, {static_cast<const std::uint8_t*>(buffer), n})) {
    errno = error;
    return -1;
  }
  // Records that a flush is owed; DevSync flushes only when this flag is set.
  NDevSetDirty(dev);
  return count;
}

// SEEK_END counts from the partition size, not the device's. A result below zero is refused, and
// the position then stays as it was.
s64 DevSeek(struct ntfs_device* dev, s64 offset, int whence) {
  DeviceAdapter& a = Adapter(dev);
  s64 base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? a.position : static_cast<s64>(a.size);
  if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) {
    errno = EINVAL;
    return -1;
  }
  if (base + offset < 0) {
    errno = EINVAL;
    return -1;
  }
  a.position = base + offset;
  return a.position;
}

s64 DevRead(struct ntfs_device* dev, void* buffer, s64 count) {
  // The cursor advances only by what was actually read, so a short read at the partition end
  // leaves it at the end.
  s64 n = DevPread(dev, buffer, count, Adapter(dev).position);
  if (n > 0) Adapter(dev).position += n;
  return n;
}

s64 DevWrite(struct ntfs_device* dev, const void* buffer, s64 count) {
  s64 n = DevPwrite(dev, buffer, count, Adapter(dev).position);
  if (n > 0) Adapter(dev).position += n;
  return n;
}

int DevSync(struct ntfs_device* dev) {
  // A read-only or clean device returns 0 without touching the BlockDevice; the dirty flag is
  // cleared only after a successful flush.
  if (NDevReadOnly(dev) || !NDevDirty(dev)) return 0;
  if (int error = Adapter(dev).device->flush()) {
    errno = error;
    return -1;
  }
  NDevClearDirty(dev);
  return 0;
}

int DevStat(struct ntfs_device* dev, struct stat* st) {
  // Presents the partition as a block device of its own size, using the BlockDevice's sector size
  // as the block size.
  std::memset(st, 0, sizeof *st);
  st->st_mode = S_IFBLK | 0600;
  st->st_size = static_cast<off_t>(Adapter(dev).size);
  st->st_blksize = BlockDevice::kSectorSize;
  return 0;
}

int DevIoctl(struct ntfs_device* dev, unsigned long request, void* argp) {
  // The library asks for the size and the sector size this way.
  if (request == BLKGETSIZE64) {
    *static_cast<std::uint64_t*>(argp) = Adapter(dev).size;
    return 0;
  }
  if (request == BLKSSZGET) {
    *static_cast<int*>(argp) = static_cast<int>(BlockDevice::kSectorSize);
    return 0;
  }
  // A request to set the block size is accepted and ignored, since every access goes through byte
  // offsets.
  if (request == BLKBSZSET) return 0;
  // Any other request fails, so the library never receives values this adapter does not supply.
  errno = EOPNOTSUPP;
  return -1;
}

// Positional initializer: the order must match the members of ntfs_device_operations (open, close,
// seek, read, write, pread, pwrite, sync, stat, ioctl), or a function lands in the wrong slot.
struct ntfs_device_operations kDeviceOps = {
    DevOpen, DevClose, DevSeek, DevRead, DevWrite, DevPread, DevPwrite, DevSync, DevStat, DevIoctl,
};

// ---- RAII for the library's handles ----

struct InodeCloser {
  // Closes on scope exit and discards the result. Paths that need the close status go through
  // CloseInode instead.
  void operator()(ntfs_inode* ni) const { ntfs_inode_close(ni); }
};
using Inode = std::unique_ptr<ntfs_inode, InodeCloser>;

struct AttrCloser {
  void operator()(ntfs_attr* na) const { ntfs_attr_close(na); }
};
using Attr = std::unique_ptr<ntfs_attr, AttrCloser>;

// Releases the inode from its holder before closing, so it is never closed twice even when the
// close fails; the close's errno is returned.
int CloseInode(Inode& ni) {
  ntfs_inode* raw = ni.release();
  if (raw && ntfs_inode_close(raw) != 0) return LastError();
  return 0;
}

// Reads the directory flag from the inode's MFT record header.
bool IsDirectory(const ntfs_inode* ni) {
  return (ni->mrec->flags & MFT_RECORD_IS_DIRECTORY) != 0;
}

// A name in the volume's UTF-16 form.
struct UcsName {
  UcsName() = default;
  // Copies are deleted so that the buffer from ntfs_mbstoucs has exactly one owner, which frees
  // it.
  UcsName(const UcsName&) = delete;
  UcsName& operator=(const UcsName&) = delete;
  ~UcsName() { std::free(text); }
  ntfschar* text = nullptr;
  // Counted in UTF-16 units; u8 is enough because ToUcs refuses anything longer than 255.
  u8 length = 0;
};

// Converts one path component. An empty result gives EINVAL, more than 255 units gives
// ENAMETOOLONG, and characters NTFS forbids in names give EINVAL; the length is stored only when
// every check passes.
int ToUcs(const std::string& name, UcsName& out) {
  int n = ntfs_mbstoucs(name.c_str(), &out.text);
  if (n < 0) return LastError();
  if (n == 0) return EINVAL;
  if (n > 255) return ENAMETOOLONG;
  if (ntfs_forbidden_chars(out.text, n, FALSE)) return EINVAL;
  out.length = static_cast<u8>(n);
  return 0;
}

// Parent("a/b/c") is "a/b". A name without a slash has the empty parent, which lookup treats as
// the root.
std::string Parent(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Base("a/b/c") is "c"; without a slash, the whole path is returned.
std::string Base(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

struct NtfsVolume::Impl {
  // Held by value inside the heap-allocated Impl, so the address given to the library stays fixed
  // while the volume is mounted.
  DeviceAdapter adapter;
  ntfs_volume* vol = nullptr;
  bool readOnly = false;

  // The inode at a normalized path; errno set when it fails.
  Inode lookup(const std::string& path) const {
    // errno is cleared first so that callers can tell ENOENT, a missing name, from other failures
    // after a null result, as openForWriting, makeDirectory and rename do.
    errno = 0;
    // The empty normalized path is the root, which is opened by its fixed record number rather
    // than by name.
    if (path.empty()) return Inode(ntfs_inode_open(vol, FILE_root));
    return Inode(ntfs_pathname_to_inode(vol, nullptr, path.c_str()));
  }

  int lookupDirectory(const std::string& path, Inode& dir) const {
    dir = lookup(path);
    if (!dir) return LastError();
    if (!IsDirectory(dir.get())) return ENOTDIR;
    return 0;
  }

  // Adds another name for record `inode` in directory `dir`, opening both by number. Both closes
  // run even after a failed link, and the first error wins: the link's, then the file's close,
  // then the directory's close.
  int link(u64 inode, u64 dir, UcsName& name) const {
    Inode ni(ntfs_inode_open(vol, inode));
    if (!ni) return LastError();
    Inode dni(ntfs_inode_open(vol, dir));
    if (!dni) return LastError();
    int error = ntfs_link(ni.get(), dni.get(), name.text, name.length) == 0 ? 0 : LastError();
    int closeNi = CloseInode(ni);
    int closeDir = CloseInode(dni);
    return error ? error : closeNi ? closeNi : closeDir;
  }

  // Removes one name of record `inode`; the inodes opened here are handed over to ntfs_delete.
  int unlink(u64 inode, u64 dir, UcsName& name, const std::string& path) const {
    Inode ni(ntfs_inode_open(vol, inode));
    if (!ni) return LastError();
    Inode dni(ntfs_inode_open(vol, dir));
    if (!dni) return LastError();
    // ntfs_delete closes both inodes, whatever happens.
    return ntfs_delete(vol, path.c_str(), ni.release(), dni.release(), name.text, name.length) == 0 ? 0 : LastError();
  }

  // The data of the file at a volume path, opened for reading.
  int openData(std::string_view path, Inode& ni, Attr& na) const {
    std::string p;
    if (int error = NormalizePath(path, p)) return error;
    ni = lookup(p);
    if (!ni) return LastError();
    if (IsDirectory(ni.get())) return EISDIR;
    na.reset(ntfs_attr_open(ni.get(), AT_DATA, AT_UNNAMED, 0));
    return na ? 0 : LastError();
  }

  // Opens the file at `path` for writing from its start, creating it when missing.
  int openForWriting(const std::string& path, Inode& ni, Attr& na) const {
    // Refused before any lookup, so a read-only volume never has a file created or truncated.
    if (readOnly) return EROFS;
    if (path.empty()) return EISDIR;
    ni = lookup(path);
    if (ni) {
      if (IsDirectory(ni.get())) return EISDIR;
      na.reset(ntfs_attr_open(ni.get(), AT_DATA, AT_UNNAMED, 0));
      if (!na) return LastError();
      // Compressed or encrypted data is refused before the truncate, so such a file is left
      // untouched.
      if (na->data_flags & (ATTR_COMPRESSION_MASK | ATTR_IS_ENCRYPTED)) return EOPNOTSUPP;
      // An existing file is cut to zero length, so writing from offset 0 replaces its whole
      // content.
      return ntfs_attr_truncate(na.get(), 0) == 0 ? 0 : LastError();
    }
    // Any lookup failure other than a missing name is returned as it is.
    if (errno != ENOENT) return LastError();
    Inode dir;
    if (int error = lookupDirectory(Parent(path), dir)) return error;
    UcsName name;
    if (int error = ToUcs(Base(path), name)) return error;
    ni.reset(ntfs_create(dir.get(), 0, name.text, name.length, S_IFREG));
    if (!ni) return LastError();
    // The parent is closed explicitly to catch its error; the new file's inode stays open for the
    // returned attribute.
    if (int error = CloseInode(dir)) return error;
    na.reset(ntfs_attr_open(ni.get(), AT_DATA, AT_UNNAMED, 0));
    return na ? 0 : LastError();
  }
};

namespace {

// Loops because ntfs_attr_pwrite may write fewer bytes than asked; a write of zero bytes counts as
// EIO so the loop cannot spin forever.
int WriteAt(ntfs_attr* na, s64 pos, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    s64 n = ntfs_attr_pwrite(na, pos, static_cast<s64>(size), data);
    if (n <= 0) return n < 0 ? LastError() : EIO;
    pos += n;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

class NtfsWritableFile final : public WritableFile {
 public:
  NtfsWritableFile(Inode ni, Attr na) : ni_(std::move(ni)), na_(std::move(na)) {}
  int write(std::span<const std::uint8_t> data) override {
    // After close, na_ is empty, so a later write fails with EBADF.
    if (!na_) return EBADF;
    if (int error = WriteAt(na_.get(), position_, data.data(), data.size())) return error;
    position_ += static_cast<s64>(data.size());
    return 0;
  }
  int close() override {
    // A second close returns EBADF because CloseInode has already released ni_. The attribute is
    // closed before the inode it belongs to.
    if (!ni_) return EBADF;
    na_.reset();
    return CloseInode(ni_);
  }

 private:
  Inode ni_;
  Attr na_;
  s64 position_ = 0;
};

class NtfsReadableFile final : public ReadableFile {
 public:
  NtfsReadableFile(Inode ni, Attr na) : ni_(std::move(ni)), na_(std::move(na)) {}
  std::uint64_t size() const override { return static_cast<std::uint64_t>(na_->data_size); }
  int read(std::span<std::uint8_t> buffer, std::size_t& bytesRead) override {
    bytesRead = 0;
    // At or past data_size the read reports 0 bytes, which marks the end of the file.
    if (buffer.empty() || position_ >= na_->data_size) return 0;
    s64 n = ntfs_attr_pread(na_.get(), position_, static_cast<s64>(buffer.size()), buffer.data());
    if (n < 0) return LastError();
    position_ += n;
    bytesRead = static_cast<std::size_t>(n);
    return 0;
  }

 private:
  Inode ni_;
  Attr na_;
  s64 position_ = 0;
};

// Passed through ntfs_readdir's opaque pointer; `error` carries a name-conversion failure out of
// the callback.
struct ListContext {
  std::vector<DirectoryEntry>* entries;
  int error = 0;
};

int CollectEntry(void* context, const ntfschar* name, const int nameLength, const int nameType, const s64,
                 const MFT_REF mref, const unsigned type) {
  auto* list = static_cast<ListContext*>(context);
  // Short DOS aliases repeat a long name; the metadata files ($MFT, ...) and the
  // root's own entry live below the first user record.
  if (nameType == FILE_NAME_DOS || MREF(mref) < FILE_first_user) return 0;
  // ntfs_ucstombs allocates the UTF-8 text, which is freed right after it is copied into `entry`.
  char* text = nullptr;
  if (ntfs_ucstombs(name, nameLength, &text, 0) < 0) {
    list->error = LastError();
    return -1;
  }
  std::string entry(text);
  std::free(text);
  if (entry == "." || entry == "..") return 0;
  // Only NTFS_DT_DIR counts as a directory; every other entry type is listed as a file.
  list->entries->push_back({std::move(entry), type == NTFS_DT_DIR});
  return 0;
}

}  // namespace

NtfsVolume::NtfsVolume(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Ignores the unmount result. Callers that need it call close first, and after that the destructor
// does nothing.
NtfsVolume::~NtfsVolume() {
  close();
}

int NtfsVolume::Open(BlockDevice& device, std::uint64_t offset, std::uint64_t size, bool readOnly,
                     std::unique_ptr<NtfsVolume>& volume) {
  InitLibrary();
  // The volume's byte range [offset, offset + size) must lie inside the device.
  if (!RangeFits(offset, size, device.size())) return EINVAL;
  auto impl = std::make_unique<Impl>();
  impl->adapter = {&device, offset, size, 0};
  impl->readOnly = readOnly;
  // The adapter's address stays valid because it lives in the heap Impl that moves into the
  // returned volume.
  struct ntfs_device* dev = ntfs_device_alloc("brevane-target", 0, &kDeviceOps, &impl->adapter);
  if (!dev) return LastError();
  impl->vol = ntfs_device_mount(dev, readOnly ? NTFS_MNT_RDONLY : NTFS_MNT_NONE);
  if (!impl->vol) {
    int error = LastError();
    ntfs_device_free(dev);
    return error;
  }
  // Allocation needs the free cluster and record counts.
  if (!readOnly && ntfs_volume_get_free_space(impl->vol) != 0) {
    int error = LastError();
    ntfs_umount(impl->vol, TRUE);
    return error;
  }
  // `volume` is set only on success, so a failed Open leaves it as the caller had it.
  volume.reset(new NtfsVolume(std::move(impl)));
  return 0;
}

int NtfsVolume::close() {
  if (!impl_ || !impl_->vol) return 0;
  // vol is cleared before the unmount, so a second close, or the destructor, returns 0 even when
  // this unmount failed.
  ntfs_volume* vol = std::exchange(impl_->vol, nullptr);
  return ntfs_umount(vol, FALSE) == 0 ? 0 : LastError();
}

std::string NtfsVolume::label() const {
  // A closed volume, or one without a name, gives the empty label.
  return impl_->vol && impl_->vol->vol_name ? impl_->vol->vol_name : "";
}

std::uint32_t NtfsVolume::clusterSize() const {
  // Reads through vol without a check, so it is valid only while the volume is mounted.
  return impl_->vol->cluster_size;
}

int NtfsVolume::createFile(std::string_view path, std::unique_ptr<WritableFile>& file) {
  std::string p;
  if (int error = NormalizePath(path, p)) return error;
  Inode ni;
  Attr na;
  if (int error = impl_->openForWriting(p, ni, na)) return error;
  file = std::make_unique<NtfsWritableFile>(std::move(ni), std::move(na));
  return 0;
}

int NtfsVolume::openFile(std::string_view path, std::unique_ptr<ReadableFile>& file) {
  Inode ni;
  Attr na;
  if (int error = impl_->openData(path, ni, na)) return error;
  file = std::make_unique<NtfsReadableFile>(std::move(ni), std::move(na));
  return 0;
}

FileKind NtfsVolume::kind(std::string_view path, std::uint64_t* size) {
  std::string p;
  // Any path or lookup failure reports Missing, not only a missing name.
  if (NormalizePath(path, p) != 0) return FileKind::Missing;
  Inode ni = impl_->lookup(p);
  if (!ni) return FileKind::Missing;
  if (IsDirectory(ni.get())) {
    if (size) *size = 0;
    return FileKind::Directory;
  }
  if (size) {
    Attr na(ntfs_attr_open(ni.get(), AT_DATA, AT_UNNAMED, 0));
    *size = na ? static_cast<std::uint64_t>(na->data_size) : 0;
  }
  return FileKind::File;
}

int NtfsVolume::listDirectory(std::string_view path, std::vector<DirectoryEntry>& entries) {
  std::string p;
  if (int error = NormalizePath(path, p)) return error;
  Inode dir;
  if (int error = impl_->lookupDirectory(p, dir)) return error;
  // Cleared only once the directory is found, so a failed lookup leaves the caller's vector as it
  // was.
  entries.clear();
  ListContext context{&entries};
  s64 pos = 0;
  // A callback failure has already stored its errno in the context; otherwise the library's own
  // errno is used.
  if (ntfs_readdir(dir.get(), &pos, &context, CollectEntry) != 0 && !context.error) context.error = LastError();
  return context.error;
}

int NtfsVolume::makeDirectory(std::string_view path) {
  std::string p;
  if (int error = NormalizePath(path, p)) return error;
  // The root always exists.
  if (p.empty()) return EEXIST;
  if (impl_->readOnly) return EROFS;
  // Creation goes on only when the lookup failed with ENOENT.
  if (Inode existing = impl_->lookup(p)) return EEXIST;
  if (errno != ENOENT) return LastError();
  Inode dir;
  if (int error = impl_->lookupDirectory(Parent(p), dir)) return error;
  UcsName name;
  if (int error = ToUcs(Base(p), name)) return error;
  Inode made(ntfs_create(dir.get(), 0, name.text, name.length, S_IFDIR));
  if (!made) return LastError();
  // Both closes run; the new directory's error is reported before the parent's.
  int error = CloseInode(made);
  int dirError = CloseInode(dir);
  return error ? error : dirError;
}

// Renames by linking the new name and then unlinking the old one. It works on record numbers, so
// no inode stays open between steps.
int NtfsVolume::rename(std::string_view fromPath, std::string_view toPath) {
  std::string from, to;
  if (int error = NormalizePath(fromPath, from)) return error;
  if (int error = NormalizePath(toPath, to)) return error;
  if (from.empty() || to.empty()) return EINVAL;
  if (impl_->readOnly) return EROFS;
  // "a" to "a/b" matches the prefix "a/" and is refused, while "a" to "ab" does not match.
  if (to.rfind(from + "/", 0) == 0) return EINVAL;  // into its own subtree

  Inode src = impl_->lookup(from);
  if (!src) return LastError();
  const u64 srcNo = src->mft_no;
  const bool srcIsDirectory = IsDirectory(src.get());
  // Closed before link and unlink reopen the record by number.
  src.reset();
  if (from == to) return 0;

  Inode dir;
  if (int error = impl_->lookupDirectory(Parent(from), dir)) return error;
  // Only the record numbers are kept; reassigning `dir` for the second lookup closes the first
  // directory.
  const u64 fromDirNo = dir->mft_no;
  if (int error = impl_->lookupDirectory(Parent(to), dir)) return error;
  const u64 toDirNo = dir->mft_no;
  dir.reset();

  UcsName fromName, toName, asideName;
  if (int error = ToUcs(Base(from), fromName)) return error;
  if (int error = ToUcs(Base(to), toName)) return error;

  // An existing file of the new name is first moved aside under a temporary name,
  // so that it can be put back if the rename fails halfway.
  u64 oldNo = 0;
  std::string aside;
  if (Inode old = impl_->lookup(to)) {
    oldNo = old->mft_no;
    // For a replaced record 70 in directory "d", the aside name is "~brevane-replaced-70" in that
    // same directory.
    aside = JoinPath(Parent(to), "~brevane-replaced-" + std::to_string(oldNo));
    // The new name already leads to the source's own record, so there is nothing to change.
    if (oldNo == srcNo) return 0;
    // Only a file may replace a file: a directory target gives EISDIR, and a directory source over
    // a file gives ENOTDIR.
    if (IsDirectory(old.get())) return EISDIR;
    if (srcIsDirectory) return ENOTDIR;
    old.reset();
    if (int error = ToUcs(Base(aside), asideName)) return error;
    // The aside link is added first, then the target name is dropped. If the drop fails, the aside
    // link is removed again, leaving the target as it was.
    if (int error = impl_->link(oldNo, toDirNo, asideName)) return error;
    if (int error = impl_->unlink(oldNo, toDirNo, toName, to)) {
      impl_->unlink(oldNo, toDirNo, asideName, aside);
      return error;
    }
  } else if (errno != ENOENT) {
    return LastError();
  }
  // Restores the replaced file under its own name and drops the aside name. Its results are
  // ignored because an error is already being returned.
  auto putBack = [&] {
    if (!oldNo) return;
    impl_->link(oldNo, toDirNo, toName);
    impl_->unlink(oldNo, toDirNo, asideName, aside);
  };
  if (int error = impl_->link(srcNo, toDirNo, toName)) {
    putBack();
    return error;
  }
  if (int error = impl_->unlink(srcNo, fromDirNo, fromName, from)) {
    // If the old name can't be removed, the new link is undone so that the source keeps only its
    // old name.
    impl_->unlink(srcNo, toDirNo, toName, to);
    putBack();
    return error;
  }
  // Only once the source is in place is the replaced file's last name removed.
  return oldNo ? impl_->unlink(oldNo, toDirNo, asideName, aside) : 0;
}

int NtfsVolume::remove(std::string_view path) {
  std::string p;
  if (int error = NormalizePath(path, p)) return error;
  if (p.empty()) return EINVAL;
  if (impl_->readOnly) return EROFS;
  Inode ni = impl_->lookup(p);
  if (!ni) return LastError();
  // A non-empty directory is refused with the errno that ntfs_check_empty_dir leaves.
  if (IsDirectory(ni.get()) && ntfs_check_empty_dir(ni.get()) != 0) return LastError();
  const u64 inode = ni->mft_no;
  // Closed before unlink reopens the record by number for ntfs_delete.
  ni.reset();
  Inode dir;
  if (int error = impl_->lookupDirectory(Parent(p), dir)) return error;
  const u64 dirNo = dir->mft_no;
  dir.reset();
  UcsName name;
  if (int error = ToUcs(Base(p), name)) return error;
  return impl_->unlink(inode, dirNo, name, p);
}

int NtfsVolume::setAttributes(std::string_view path, const FileAttributes& attributes) {
  std::string p;
  if (int error = NormalizePath(path, p)) return error;
  if (impl_->readOnly) return EROFS;
  Inode ni = impl_->lookup(p);
  if (!ni) return LastError();
  // Only the read-only, hidden and system bits are replaced; every other attribute flag is kept.
  le32 flags = ni->flags & ~(FILE_ATTR_READONLY | FILE_ATTR_HIDDEN | FILE_ATTR_SYSTEM);
  if (attributes.readOnly) flags |= FILE_ATTR_READONLY;
  if (attributes.hidden) flags |= FILE_ATTR_HIDDEN;
  if (attributes.system) flags |= FILE_ATTR_SYSTEM;
  ni->flags = static_cast<FILE_ATTR_FLAGS>(flags);
  // The directory entries carry a copy of the attributes; closing updates them.
  NInoFileNameSetDirty(ni.get());
  // Marks the record itself dirty, so the close writes the new flags.
  ntfs_inode_mark_dirty(ni.get());
  return CloseInode(ni);
}

int NtfsVolume::copyIn(const std::string& hostPath, std::string_view path, const CopyProgress& progress,
                       const CopyData& data) {
  std::string p;
  if (int error = NormalizePath(path, p)) return error;
  UniqueFd in;
  std::uint64_t total = 0;
  if (int error = OpenCopySource(hostPath, in, total)) return error;

  Inode ni;
  Attr na;
  if (int error = impl_->openForWriting(p, ni, na)) return error;
  // Drops the handles and removes the partial file, so no truncated copy is left behind; a file
  // that existed before is gone too, since it was already truncated. The result of remove is
  // ignored.
  auto fail = [&](int error) {
    na.reset();
    ni.reset();
    remove(p);
    return error;
  };
  // Claiming every cluster up front gives the file the longest runs the volume
  // has and reports a full volume before anything is copied. The solid claim
  // wants runs the volume may not have in one piece (its log file sits in the
  // middle): a file larger than either half then takes the runs there are.
  if (total > 0 && ntfs_attr_truncate_solid(na.get(), static_cast<s64>(total)) != 0) {
    // When a solid claim fails for lack of space, an ordinary truncate is tried. Any other error,
    // or a second failure, aborts the copy.
    if (errno != ENOSPC || ntfs_attr_truncate(na.get(), static_cast<s64>(total)) != 0) return fail(LastError());
  }
  // This first call, with 0 done, lets the caller cancel before any data is written.
  if (progress && !progress(total, 0)) return fail(ECANCELED);

  std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[kCopyBuffer]);
  std::uint64_t done = 0;
  for (;;) {
    std::size_t filled = 0;
    // Fills the whole buffer where it can, so each WriteAt writes 4 MiB except the last.
    while (filled < kCopyBuffer) {
      ssize_t n = ::read(in.get(), buffer.get() + filled, kCopyBuffer - filled);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return fail(errno);
      if (n == 0) break;
      filled += static_cast<std::size_t>(n);
    }
    if (filled == 0) break;
    // The callback sees each chunk before it is written.
    if (data) data({buffer.get(), filled});
    if (int error = WriteAt(na.get(), static_cast<s64>(done), buffer.get(), filled)) return fail(error);
    done += filled;
    // max keeps the reported total at or above the bytes done when the source grew during the
    // copy.
    if (progress && !progress(std::max(total, done), done)) return fail(ECANCELED);
    // A partly filled buffer means end of input, so no further read is made: a 9 MiB source takes
    // three passes (4, 4 and 1 MiB).
    if (filled < kCopyBuffer) break;
  }
  // The source changed size while it was copied: the copy ends where it ended.
  if (done < total && ntfs_attr_truncate(na.get(), static_cast<s64>(done)) != 0) return fail(LastError());
  na.reset();
  if (int error = CloseInode(ni)) return fail(error);
  return 0;
}

// Maps the file's data to sectors of the volume. Every layout that has no plain on-disk sectors is
// refused with EOPNOTSUPP.
int NtfsVolume::extents(std::string_view path, std::vector<Extent>& result) {
  Inode ni;
  Attr na;
  if (int error = impl_->openData(path, ni, na)) return error;
  result.clear();
  if (na->data_size == 0) return 0;
  if (!NAttrNonResident(na.get())) return EOPNOTSUPP;  // stored inside the MFT record
  if (na->data_flags & (ATTR_COMPRESSION_MASK | ATTR_IS_ENCRYPTED)) return EOPNOTSUPP;
  // Bytes past the initialized size read as zeros but are not zeros on the disk.
  if (na->initialized_size < na->data_size) return EOPNOTSUPP;
  // Loads every run, so that na->rl covers the whole attribute.
  if (ntfs_attr_map_whole_runlist(na.get()) != 0) return LastError();

  // For example, 4096-byte clusters over 512-byte sectors give 8.
  const std::uint64_t sectorsPerCluster = impl_->vol->cluster_size / BlockDevice::kSectorSize;
  // Rounds up: a 1000-byte file over 512-byte sectors covers 2 sectors.
  const std::uint64_t dataSectors =
      (static_cast<std::uint64_t>(na->data_size) + BlockDevice::kSectorSize - 1) / BlockDevice::kSectorSize;
  // The run list ends with an element of length 0, which stops the loop.
  for (const runlist_element* run = na->rl; run && run->length > 0; ++run) {
    const std::uint64_t fileSector = static_cast<std::uint64_t>(run->vcn) * sectorsPerCluster;
    // Runs that start past the data's end are allocated space only and are left out.
    if (fileSector >= dataSectors) break;
    if (run->lcn < 0) return EOPNOTSUPP;  // a hole: sparse data has no sectors
    // The last run is cut at the end of the data: a 1000-byte file in one 4096-byte cluster
    // reports 2 sectors, not 8.
    const std::uint64_t count =
        std::min(static_cast<std::uint64_t>(run->length) * sectorsPerCluster, dataSectors - fileSector);
    // Cluster numbers count from the volume's start, so these sector numbers are relative to the
    // partition, not the device.
    result.push_back({fileSector, static_cast<std::uint64_t>(run->lcn) * sectorsPerCluster, count});
  }
  return 0;
}

}  // namespace brevane
