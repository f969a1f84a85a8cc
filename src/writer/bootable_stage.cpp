#include "writer/bootable_stage.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "iso/boot_options.h"
#include "iso/iso_access.h"
#include "iso/release_detection.h"
#include "platform/file_system.h"
#include "platform/messages.h"
#include "platform/system_error.h"
#include "platform/target.h"
#include "writer/bootloader/install_boot_loader.h"
#include "writer/bootloader/syslinux_images.h"
#include "writer/job_stage.h"
#include "writer/target_boot_adapter.h"

namespace brevane {

namespace {

constexpr std::string_view kFailedPrefix = "Making the USB Removable Disk bootable has failed\n";
constexpr std::size_t kWritePiece = 4096;

void ShowFailure(Messages& messages, std::string_view reason) {
  messages.show(ErrorBox(std::string(kFailedPrefix) + std::string(reason)));
}

// What the worker needs of the operator's choices and the image's detection, copied
// once at its start.
struct BootableJob {
  std::string isoPath;
  int isoKind = 0;
  std::string releaseName;
  bool pciFlag = true;
  bool anaconda2Flag = false;
};

// An image path as the operator reads it: "//system//kernel" is "/system/kernel".
std::string ShownImagePath(std::string_view imagePath) {
  std::string shown;
  for (char c : imagePath) {
    if (c != '/' || shown.empty() || shown.back() != '/') shown += c;
  }
  return shown;
}

// First the image's own file, in layout order, then the embedded one; false after
// showing why.
bool WriteBootFile(const BootableJob& job, std::span<const char* const> imagePaths, const char* fileName, int embedded,
                   FileSystem& files, const Resources& resources, Messages& messages) {
  for (const char* imagePath : imagePaths) {
    const int error = IsoExtractFile(job.isoPath, imagePath, files, fileName);
    if (error == 0) return true;
    // Only a file the image lacks is replaced by the program's own. One that it has but
    // that could not be copied (a damaged image, a failing stick) would otherwise leave
    // a kernel and a ramdisk of different releases on a stick that looks fine.
    if (error != ENOENT && error != EISDIR) {
      ShowFailure(messages,
                  "Could not copy " + ShownImagePath(imagePath) + " from the image\n" + SystemErrorText(error));
      return false;
    }
  }
  return WriteEmbeddedFile(resources, messages, embedded, files);
}

// The boot menu's files; false when one that the stick cannot boot without failed.
bool WriteBootMenuFiles(const BootableJob& job, FileSystem& files, const Resources& resources, Messages& messages) {
  if (!WriteBootFile(job, kImageKernels, kKernelFileName, kKernelResource, files, resources, messages)) return false;
  if (!WriteBootFile(job, kImageRamdisks, kRamdiskFileName, EmbeddedRamdiskFor(job.releaseName), files, resources,
                     messages)) {
    return false;
  }
  const bool written =
      WriteEmbeddedFile(resources, messages, ChooseBootMenuTemplate(job.anaconda2Flag, job.pciFlag).resource, files);
  // The menu only looks tidier with it, so its loss does not fail the stage.
  const std::uint8_t formFeed[] = {0x0C};
  if (files.writeFile(kClearScreenFileName, formFeed) != 0) messages.show(ErrorBox(kClearScreenFailedText));
  return written;
}

// Installs the boot loader; false when it failed (the installer has said why on diag).
bool InstallOnTarget(Target& target, FileSystem& files, const Resources& resources, std::ostream& diag) {
  SyslinuxImages images;
  if (!FindSyslinuxImages(resources, images)) {
    diag << "The boot loader images are missing from this build\n";
    return false;
  }
  TargetBootAdapter adapter(target, files);
  return InstallBootLoader(adapter.bootTarget(), images, diag) == 0;
}

}  // namespace

std::string_view ResourceFileName(int number) {
  switch (number) {
    case 102:
    case 104:
    case 108: return kBootMenuFileName;
    case kRamdisk26Resource:
    case kRamdiskResource:
    case kRamdiskFloppyResource: return kRamdiskFileName;
    case kKernelResource: return kKernelFileName;
    default: return {};
  }
}

int EmbeddedRamdiskFor(std::string_view releaseName) {
  auto has = [&](std::string_view marker) { return releaseName.find(marker) != std::string_view::npos; };
  if (has("Q65")) return kRamdiskResource;
  if (has("Q70.") || has("VOZ")) return kRamdisk26Resource;
  if (has("Q70")) return kRamdiskFloppyResource;
  return kRamdisk26Resource;
}

bool ExtractResource(const Resources& resources, Messages& messages, int number, std::string_view type, bool write,
                     FileSystem* files, std::string_view targetPath, ResourceBytes* data, std::size_t* size) {
  const std::optional<ResourceBytes> bytes = resources.find(number, type);
  if (!bytes) {
    ShowFailure(messages, "Could not locate resource to copy");
    return false;
  }
  if (bytes->empty()) {
    ShowFailure(messages, "Resource size is zero");
    return false;
  }
  if (size) *size = bytes->size();
  if (!write) {
    if (data) *data = *bytes;
    return true;
  }
  std::unique_ptr<WritableFile> file;
  if (files == nullptr || files->createFile(targetPath, file) != 0) {
    ShowFailure(messages, "Could not create the target file");
    return false;
  }
  for (std::size_t at = 0; at < bytes->size(); at += kWritePiece) {
    if (file->write(bytes->subspan(at, std::min(kWritePiece, bytes->size() - at))) != 0) {
      ShowFailure(messages, "Error while writing the file");
      return false;
    }
  }
  // Closing writes the last pieces through; a failure there loses them just the same.
  if (file->close() != 0) {
    ShowFailure(messages, "Error while writing the file");
    return false;
  }
  return true;
}

bool WriteEmbeddedFile(const Resources& resources, Messages& messages, int number, FileSystem& files) {
  return ExtractResource(resources, messages, number, kEmbeddedFileType, true, &files, ResourceFileName(number));
}

bool BootableWorker(JobTicket ticket, const WorkerParams& params, Messages& messages, TargetOpener& opener,
                    const Resources& resources, std::ostream& diag) {
  BootableJob job;
  job.isoPath = params.readPaths.of(params.isoPath);
  job.isoKind = static_cast<int>(params.isoKind);
  job.releaseName = params.releaseName;
  job.pciFlag = params.pciFlag;
  job.anaconda2Flag = params.anaconda2Flag;
  // A worker whose job was stopped before it began leaves the target alone.
  if (!ticket.current()) return false;

  bool written = false;
  std::string reason(kFailedPrefix);  // the boot menu's writers say more in their boxes
  {
    std::unique_ptr<Target> target;
    std::string why;
    FileSystem* files = nullptr;
    if (int error = opener.open(params.targetRoot, target, why); error != 0) {
      diag << "Could not open drive: " << SystemErrorText(error) << "\n";
      if (!why.empty()) diag << why << "\n";
    } else if (int mountError = target->volume(files); mountError != 0) {
      diag << "Could not open drive: " << SystemErrorText(mountError) << "\n";
    } else {
      written = InstallOnTarget(*target, *files, resources, diag);
    }
    if (!written) {
      messages.show(ErrorBox(kBootableFailedText));
      reason = kBootableFailedText;
    } else if (job.isoKind != static_cast<int>(ReleaseKind::Diag)) {
      written = WriteBootMenuFiles(job, *files, resources, messages);
    }

    // The next stage opens the target afresh: everything must be on the device, and
    // the device free, before the sentinel tells the job to go on.
    if (target) {
      int error = target->closeVolume();
      if (int flushed = target->device().flush(); error == 0) error = flushed;
      if (error != 0 && written) {
        const std::string detail = "Error while writing the file\n" + SystemErrorText(error);
        ShowFailure(messages, detail);
        reason += detail;
        written = false;
      }
    }
  }

  if (!written) ticket.setBootableFailed(reason);
  ticket.setDone(JobSentinel::BootableDone);
  return written;
}

WorkerEntry BootableWorkerEntry(Messages& messages, TargetOpener& opener, const Resources& resources,
                                std::ostream& diag) {
  return [&messages, &opener, &resources, &diag](JobTicket ticket, const WorkerParams& params) {
    BootableWorker(ticket, params, messages, opener, resources, diag);
  };
}

}  // namespace brevane
