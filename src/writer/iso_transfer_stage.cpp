#include "writer/iso_transfer_stage.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <vector>

#include "iso/boot_options.h"
#include "iso/iso_access.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/messages.h"
#include "platform/system_error.h"
#include "platform/target.h"
#include "writer/job_stage.h"
#include "writer/transfer_estimator.h"

namespace brevane {

namespace {

constexpr const char* kMenuTemp = "syslinux.cfg.tmp";

// An empty file; a failure leaves the stick without the marker, nothing worse.
void Touch(FileSystem& volume, std::string_view path) {
  volume.writeFile(path, std::string_view());
}

// Where a file listed below "//orvo6" goes: its path below that folder, or empty
// when the image names it in a way that would leave the volume's root.
std::string OrvoDestination(std::string_view listedPath) {
  std::string path;
  bool first = true;
  std::size_t pos = 0;
  while (pos <= listedPath.size()) {
    std::size_t slash = listedPath.find('/', pos);
    if (slash == std::string_view::npos) slash = listedPath.size();
    std::string_view part = listedPath.substr(pos, slash - pos);
    pos = slash + 1;
    if (part.empty()) continue;
    if (first) {  // the "orvo6" folder itself
      first = false;
      continue;
    }
    if (part == "." || part == "..") return {};
    path = JoinPath(path, part);
  }
  return path;
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// What the volume already holds at `path`, or under a name that differs only in
// case (which the boot loader and the installed system's readers would take for
// it), or empty.
std::string ExistingPath(FileSystem& volume, const std::string& path) {
  if (volume.exists(path)) return path;
  const std::string_view parent = ParentPath(path);
  std::vector<DirectoryEntry> entries;
  if (volume.listDirectory(parent, entries) != 0) return {};
  for (const DirectoryEntry& e : entries) {
    if (SameNameIgnoringCase(e.name, BaseName(path))) return JoinPath(parent, e.name);
  }
  return {};
}

// A file on the volume that refuses further writes once the job has ended.
class StoppableFile final : public WritableFile {
 public:
  StoppableFile(std::unique_ptr<WritableFile> inner, const JobTicket& ticket)
      : inner_(std::move(inner)), ticket_(ticket) {}
  int write(std::span<const std::uint8_t> data) override {
    if (!ticket_.current()) return ECANCELED;
    return inner_->write(data);
  }
  int close() override { return inner_->close(); }

 private:
  std::unique_ptr<WritableFile> inner_;
  const JobTicket& ticket_;
};

// The volume as the tree extraction sees it: the extraction offers no way to be
// cancelled, so once the operator has stopped the job its next write fails and it
// ends there, instead of filling the stick for a job nobody waits for.
class StoppableVolume final : public ForwardingFileSystem {
 public:
  StoppableVolume(FileSystem& inner, const JobTicket& ticket) : ForwardingFileSystem(inner), ticket_(ticket) {}

  int createFile(std::string_view path, std::unique_ptr<WritableFile>& file) override {
    if (!ticket_.current()) return ECANCELED;
    std::unique_ptr<WritableFile> created;
    if (int error = inner().createFile(path, created)) return error;
    file = std::make_unique<StoppableFile>(std::move(created), ticket_);
    return 0;
  }
  int makeDirectory(std::string_view path) override {
    if (!ticket_.current()) return ECANCELED;
    return inner().makeDirectory(path);
  }
  int copyIn(const std::string& hostPath, std::string_view path, const CopyProgress& progress,
             const CopyData& data = {}) override {
    if (!ticket_.current()) return ECANCELED;
    return inner().copyIn(hostPath, path, progress, data);
  }

 private:
  const JobTicket& ticket_;
};

// Runs `work` on the target's volume and writes the volume back; the first error.
template <class Work>
int OnTargetVolume(TargetOpener& opener, const std::string& root, Work&& work) {
  std::unique_ptr<Target> target;
  std::string why;
  if (int error = opener.open(root, target, why)) return error;
  FileSystem* volume = nullptr;
  int error = target->volume(volume);
  if (!error) error = work(*volume);
  // The sentinel promises the stage's files are complete: that includes the
  // volume's own records, which only the unmount writes.
  if (int closed = target->closeVolume(); !error) error = closed;
  return error;
}

// The worker's last word: the sentinel, or its failure message (the stage's own
// reason, else the system's text) and Failed. A job that has ended hears nothing
// from it (its own failures are the operator's stop).
bool Conclude(JobTicket& ticket, Messages& messages, const char* failure, int error, const std::string& why = {}) {
  if (!ticket.current()) return false;
  if (error == 0) {
    ticket.setDone(JobSentinel::IsoDone);
    return true;
  }
  const std::string detail = why.empty() ? SystemErrorText(error) : why;
  messages.show(ErrorBox(std::string(failure) + "\n" + detail));
  ticket.fail(std::string(failure) + ": " + detail);
  return false;
}

}  // namespace

void SetDefaultBootEntry(FileSystem& volume, int bootOption) {
  std::string menu;
  if (volume.readFile(kBootMenuFileName, menu) != 0) return;
  if (volume.writeFile(kMenuTemp, ApplyDefaultBootEntry(menu, bootOption)) != 0 ||
      volume.rename(kMenuTemp, kBootMenuFileName) != 0) {
    volume.remove(kMenuTemp);
  }
}

int ExtractOrvoFiles(const std::string& isoPath, FileSystem& volume, std::string& why) {
  std::vector<IsoFileEntry> entries;
  IsoListFiles(isoPath, kOrvoFolder, entries);
  for (const IsoFileEntry& entry : entries) {
    // Files in subfolders keep their place: by their bare name they would not
    // even be found in the image.
    const std::string dest = OrvoDestination(entry.isoPath);
    if (dest.empty()) continue;
    // Everything on the stick so far is the job's own: the patched boot loader,
    // the menu, kernel and ramdisk, the configuration, the image. An image file
    // put in its place would leave a stick that does not boot or install as the
    // job reports.
    if (const std::string existing = ExistingPath(volume, dest); !existing.empty()) {
      why = "The image's file orvo6/" + dest + " would replace " + existing + ", which the stick already holds.";
      return EEXIST;
    }
    if (std::string_view parent = ParentPath(dest); !parent.empty()) {
      if (int error = volume.makePath(parent)) return error;
    }
    // A file the image lists but that cannot be read or written leaves the stick
    // incomplete: that is a failed copy, not a success.
    if (int error = IsoExtractFile(isoPath, entry.isoPath, volume, dest)) return error;
  }
  return 0;
}

int TransferIsoFile(JobTicket& ticket, const WorkerParams& params, const Clock& clock, FileSystem& volume,
                    std::string& why) {
  BeginCopiedFile(ticket, clock);
  // Menu and markers come before the long copy, so that they are there even when
  // the copy fails.
  if (params.bootOption != 1) {
    SetDefaultBootEntry(volume, params.bootOption);
    if (params.autoConfigVersion > 1) {
      Touch(volume, kTesselMarker);
      // Its folder is the payload step's; without it there is nothing to mark.
      Touch(volume, kUnattendedMarker);
    }
  }
  const std::string name = std::filesystem::path(params.isoPath).filename().string();
  const std::string source = params.readPaths.of(params.isoPath);
  const int error = volume.copyIn(source, name, [&](std::uint64_t total, std::uint64_t transferred) {
    return IsoCopyProgress(ticket, clock, total, transferred);
  });
  if (error) return error;
  if (!ticket.current()) return ECANCELED;
  return ExtractOrvoFiles(source, volume, why);
}

bool IsoCopyWorker(JobTicket ticket, const WorkerParams& params, Messages& messages, TargetOpener& opener,
                   const Clock& clock) {
  if (!ticket.current()) return false;
  std::string why;
  const int error = OnTargetVolume(opener, params.targetRoot, [&](FileSystem& volume) {
    return TransferIsoFile(ticket, params, clock, volume, why);
  });
  return Conclude(ticket, messages, "File copy failed.", error, why);
}

bool IsoExtractWorker(JobTicket ticket, const WorkerParams& params, Messages& messages, TargetOpener& opener,
                      const Clock& clock) {
  if (!ticket.current()) return false;
  ticket.setStageStartTick(clock.tickMs());
  const int error = OnTargetVolume(opener, params.targetRoot, [&](FileSystem& volume) {
    StoppableVolume stoppable(volume, ticket);
    return IsoExtractAll(params.readPaths.of(params.isoPath), stoppable, "",
                         [&](std::uint32_t files, std::uint64_t, std::uint32_t index, std::uint64_t, std::string_view,
                             int) { ExtractProgress(ticket, files, index); });
  });
  return Conclude(ticket, messages, "ISO extract failed.", error);
}

WorkerEntry IsoCopyWorkerEntry(Messages& messages, TargetOpener& opener, const Clock& clock) {
  return [&messages, &opener, &clock](JobTicket ticket, const WorkerParams& params) {
    IsoCopyWorker(ticket, params, messages, opener, clock);
  };
}

WorkerEntry IsoExtractWorkerEntry(Messages& messages, TargetOpener& opener, const Clock& clock) {
  return [&messages, &opener, &clock](JobTicket ticket, const WorkerParams& params) {
    IsoExtractWorker(ticket, params, messages, opener, clock);
  };
}

}  // namespace brevane
