#include "platform/linux/ntfs_formatter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "platform/linux/blkid_probe.h"
#include "platform/linux/run_process.h"
#include "platform/partition_table.h"
#include "platform/system_error.h"
#include "platform/unique_fd.h"

namespace brevane {

namespace {

constexpr std::size_t kBuffer = 4u << 20;
constexpr std::size_t kOutputLimit = 64u << 10;

// A scratch file that is removed whatever happens.
class ScratchFile {
 public:
  ~ScratchFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  int create(const std::string& dir, std::uint64_t size) {
    std::string pattern = (dir.empty() ? std::string("/tmp") : dir) + "/brevane-format-XXXXXX";
    UniqueFd fd(mkstemp(pattern.data()));
    if (!fd) return errno;
    path_ = pattern;
    return ::ftruncate(fd.get(), static_cast<off_t>(size)) == 0 ? 0 : errno;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Reports percentages once each; false when the caller asked to stop.
class Reporter {
 public:
  explicit Reporter(const FormatCallbackFn& callback) : callback_(callback) {}
  bool percent(std::uint32_t value) {
    value = std::min<std::uint32_t>(value, 100);
    if (value == last_) return true;
    last_ = value;
    return callback_(FormatCommand::Progress, 0, {value, false, {}});
  }
  // `from` + the share of `done` in `total` of the span up to `to`.
  bool between(std::uint32_t from, std::uint32_t to, std::uint64_t done, std::uint64_t total) {
    if (total == 0) return percent(to);
    return percent(from + static_cast<std::uint32_t>((to - from) * static_cast<long double>(done) / total));
  }

 private:
  const FormatCallbackFn& callback_;
  std::uint32_t last_ = 0xFFFFFFFF;
};

std::string WriteFailed(const std::string& root, int error) {
  return "Writing to " + root + " failed.\n" + SystemErrorText(error);
}

// The data extents of a sparse file, as (offset, length).
int DataExtents(int fd, std::uint64_t size, std::vector<std::pair<std::uint64_t, std::uint64_t>>& extents) {
  off_t pos = 0;
  while (static_cast<std::uint64_t>(pos) < size) {
    off_t data = ::lseek(fd, pos, SEEK_DATA);
    if (data < 0) return errno == ENXIO ? 0 : errno;
    off_t hole = ::lseek(fd, data, SEEK_HOLE);
    if (hole < 0) return errno;
    extents.emplace_back(static_cast<std::uint64_t>(data), static_cast<std::uint64_t>(hole - data));
    pos = hole;
  }
  return 0;
}

int ZeroRange(BlockDevice& device, std::uint64_t offset, std::uint64_t length, const std::vector<std::uint8_t>& zeros,
              Reporter* reporter, std::uint32_t from, std::uint32_t to, bool& cancelled) {
  for (std::uint64_t done = 0; done < length;) {
    const std::uint64_t n = std::min<std::uint64_t>(zeros.size(), length - done);
    if (int error = device.write(offset + done, {zeros.data(), n})) return error;
    done += n;
    if (reporter && !reporter->between(from, to, done, length)) {
      cancelled = true;
      return ECANCELED;
    }
  }
  return 0;
}

std::string TrimmedOutput(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// The steps that can fail; `why` is the operator's explanation (empty when the
// caller stopped the format).
bool FormatTarget(Target& target, const std::string& root, const std::string& label, const FormatterOptions& options,
                  const std::string& tool, Reporter& reporter, std::string& why) {
  BlockDevice& device = target.device();
  const std::uint64_t partitionSize = target.partitionSize();
  // mkntfs needs a few megabytes for its metadata; refuse before touching anything.
  if (partitionSize < (2u << 20)) {
    why = root + " is too small for an NTFS volume.";
    return false;
  }
  if (!reporter.percent(0)) return false;

  ScratchFile scratch;
  if (int error = scratch.create(options.scratchDir, partitionSize)) {
    why = "Can't create the scratch image for mkntfs.\n" + SystemErrorText(error);
    return false;
  }
  std::string output;
  int status = RunMkntfs(tool, scratch.path(), label, output);
  if (status != 0) {
    why = TrimmedOutput(output);
    if (why.empty()) why = "mkntfs failed (exit status " + std::to_string(status) + ").";
    return false;
  }
  const bool full = options.fullFormat;
  if (!reporter.percent(full ? 2 : 10)) return false;

  // Everything above only read the target; the first write follows.
  if (std::string change = target.identityChange(); !change.empty()) {
    why = root + " is no longer the drive that was chosen: " + change + ".";
    return false;
  }
  const std::vector<std::uint8_t> zeros(kBuffer, 0);
  bool cancelled = false;
  if (full) {
    if (int error = ZeroRange(device, target.partitionOffset(), partitionSize, zeros, &reporter, 2, 90, cancelled)) {
      if (!cancelled) why = WriteFailed(root, error);
      return false;
    }
  }
  const int fd = device.descriptor();
  if (fd >= 0) {
    if (int error = WipeSignatures(fd)) {
      why = WriteFailed(root, error);
      return false;
    }
  }
  std::uint32_t signature = std::random_device{}();
  if (signature == 0) signature = 1;
  const auto mbr = MakeNtfsPartitionMbr(device.size() / BlockDevice::kSectorSize, signature);
  if (int error = ZeroRange(device, 0, target.partitionOffset(), zeros, nullptr, 0, 0, cancelled)) {
    why = WriteFailed(root, error);
    return false;
  }
  if (int error = device.write(0, mbr)) {
    why = WriteFailed(root, error);
    return false;
  }
  // Signatures of an earlier partition at the same place that the new volume's
  // few written blocks would not cover (a RAID superblock at the end, say).
  if (fd >= 0) {
    if (int error = WipeSignatures(fd, target.partitionOffset(), partitionSize)) {
      why = WriteFailed(root, error);
      return false;
    }
  }
  const std::uint32_t copyFrom = full ? 90 : 15;
  if (!reporter.percent(copyFrom)) return false;

  UniqueFd image(::open(scratch.path().c_str(), O_RDONLY | O_CLOEXEC));
  if (!image) {
    why = "Can't read the scratch image of mkntfs.\n" + SystemErrorText(errno);
    return false;
  }
  std::vector<std::pair<std::uint64_t, std::uint64_t>> extents;
  if (int error = DataExtents(image.get(), partitionSize, extents)) {
    why = "Can't read the scratch image of mkntfs.\n" + SystemErrorText(error);
    return false;
  }
  std::uint64_t total = 0, copied = 0;
  for (const auto& e : extents) total += e.second;
  std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[kBuffer]);
  for (const auto& [start, length] : extents) {
    for (std::uint64_t done = 0; done < length;) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kBuffer, length - done));
      ssize_t got = ::pread(image.get(), buffer.get(), n, static_cast<off_t>(start + done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        why = "Can't read the scratch image of mkntfs.\n" + SystemErrorText(got < 0 ? errno : EIO);
        return false;
      }
      const std::size_t m = static_cast<std::size_t>(got);
      if (int error = device.write(target.partitionOffset() + start + done, {buffer.get(), m})) {
        why = WriteFailed(root, error);
        return false;
      }
      done += m;
      copied += m;
      if (!reporter.between(copyFrom, 100, copied, total)) return false;
    }
  }
  if (!reporter.percent(100)) return false;
  return true;
}

}  // namespace

int RunMkntfs(const std::string& tool, const std::string& image, const std::string& label, std::string& output) {
  output.clear();
  // Sectors of 512 bytes and the 255/63 geometry are what BIOSes and boot loaders
  // expect of a stick; -p records the partition's start (sector 2048) in the boot
  // sector, which boot code uses to find the volume. -Q skips zeroing: the scratch
  // file is sparse, and a full format zeroes the target itself. -F accepts a file.
  std::vector<std::string> args = {tool, "-Q", "-F", "-s", "512", "-p", "2048", "-H", "255", "-S", "63"};
  if (!label.empty()) {
    args.push_back("-L");
    args.push_back(label);
  }
  args.push_back(image);
  ProcessOptions options;
  // Its messages in plain English, whatever the operator's locale.
  options.dropPrefixes = {"LC_", "LANG"};
  options.addEnvironment = {"LC_ALL=C"};
  options.mergeErrors = true;
  options.outputLimit = kOutputLimit;
  ProcessResult result = RunProcess(args, options);
  output = std::move(result.out);
  if (result.error) {
    output = "Can't run " + tool + ".\n" + SystemErrorText(result.error);
    return -1;
  }
  if (result.signal) {
    output += "\n" + tool + " was killed by signal " + std::to_string(result.signal) + ".";
    return -1;
  }
  return result.status;
}

Formatter::Availability LinuxFormatter::load() {
  tool_.clear();
  std::vector<std::string> candidates;
  if (!options_.tool.empty()) {
    candidates.push_back(options_.tool);
  } else {
    candidates = {"/sbin/mkntfs", "/usr/sbin/mkntfs"};
  }
  for (const std::string& c : candidates) {
    struct stat st {};
    if (::stat(c.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (::access(c.c_str(), X_OK) != 0) return Availability::Unusable;
    tool_ = c;
    return Availability::Ready;
  }
  return Availability::Missing;
}

void LinuxFormatter::format(const std::string& root, const std::string& label, const FormatCallbackFn& callback) {
  auto fail = [&](const std::string& why) {
    if (!why.empty()) callback(FormatCommand::Output, 1, {0, false, why});
    callback(FormatCommand::Finished, 0, {0, false, {}});
  };
  if (tool_.empty() && load() != Availability::Ready) {
    fail("mkntfs is not available.");
    return;
  }
  std::unique_ptr<Target> target;
  std::string why;
  if (int error = opener_.open(root, target, why)) {
    if (error == EACCES || error == EPERM) {
      callback(FormatCommand::InsufficientRights, 0, {});
      return;
    }
    fail(why);
    return;
  }
  Reporter reporter(callback);
  bool ok = FormatTarget(*target, root, label, options_, tool_, reporter, why);
  if (ok) {
    callback(FormatCommand::StructureWritten, 0, {});
    if (int error = target->device().flush()) {
      ok = false;
      why = WriteFailed(root, error);
    }
  }
  // The device is released before the last report: the next stage opens it
  // exclusively as soon as it sees the format done.
  target.reset();
  if (!ok) {
    fail(why);
    return;
  }
  callback(FormatCommand::Finished, 0, {0, true, {}});
}

}  // namespace brevane
