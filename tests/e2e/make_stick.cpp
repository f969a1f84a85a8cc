// make_stick ISO IMAGE SIZE: makes IMAGE a stick of SIZE bytes for the ISO the way the
// write job's first two stages do: detects the release, formats, makes it bootable.
// Prints how long each stage took; exits 0 when both succeeded.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "app/app_state.h"
#include "app/write_job_assembly.h"
#include "brevane_resources.h"
#include "iso/release_detection.h"
#include "platform/host_file_system.h"
#include "platform/linux/image_file.h"
#include "platform/linux/linux_targets.h"
#include "platform/linux/ntfs_formatter.h"
#include "platform/messages.h"
#include "platform/process.h"
#include "platform/resources.h"
#include "platform/system_error.h"
#include "writer/bootable_stage.h"
#include "writer/format_stage.h"
#include "writer/job_stage.h"

namespace {

// Prints every message to stderr and returns its default answer, so the stages run without waiting
// for anyone to answer.
class StderrMessages final : public brevane::Messages {
 public:
  brevane::MessageAnswer ask(const brevane::Message& message) override {
    std::cerr << "message: " << message.text << '\n';
    return message.defaultAnswer;
  }
};

// Uses the steady clock, so changes to the wall clock do not skew the stage timings.
double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace brevane;
  // Exit code 2 means wrong usage; exit code 1 means a failed step.
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s ISO IMAGE SIZE\n", argv[0]);
    return 2;
  }
  const std::string iso = argv[1];
  const std::string image = argv[2];
  ScratchFolder folder;
  // Fresh returns a nonzero error code when it fails. The folder then serves as scratch space for
  // both release detection and the formatter.
  if (int error = ScratchFolder::Fresh(folder, true)) {
    std::cerr << "no private temporary folder: " << SystemErrorText(error) << '\n';
    return 1;
  }
  const std::string& scratchDir = folder.path();

  AppState state;
  HostFileSystem scratch(scratchDir);
  // Only a Detected status lets the run go on; detection reads the ISO through the scratch file
  // system.
  state.iso = DetectRelease(scratch, iso);
  if (state.iso.status != IsoStatus::Detected) {
    std::cerr << iso << ": no release detected\n";
    return 1;
  }
  std::cout << "release \"" << state.iso.releaseName << "\", kind " << static_cast<int>(state.iso.kind) << ", pci "
            << state.iso.flags.pci << ", anaconda2 " << state.iso.flags.anaconda2 << '\n';

  {
    std::unique_ptr<ImageFile> file;
    // strtoull reads SIZE in base 10, and text that is not a number gives 0. The ImageFile is
    // destroyed when the enclosing block ends, before either stage uses the image.
    if (int created = ImageFile::Create(image, std::strtoull(argv[3], nullptr, 10), file); created != 0) {
      std::cerr << "cannot create " << image << ": " << SystemErrorText(created) << '\n';
      return 1;
    }
  }

  StderrMessages messages;
  LinuxTargetOpener opener;
  LinuxFormatter formatter(opener, {scratchDir, false, ""});
  // Set to 1 to match the generation that each JobTicket below carries.
  state.job.jobGeneration = 1;
  state.targetRoot = image;
  state.volumeLabel = CutVolumeLabel(state.iso.releaseName);
  // The params are derived from state, so this must come after the target and label are set.
  const WorkerParams params = DescribeJob(state);

  auto start = std::chrono::steady_clock::now();
  FormatWorker(JobTicket(state.job, 1), params, messages, formatter);
  // Success is read from the job's progress reaching the FormatDone sentinel, not from a return
  // value.
  if (state.job.jobProgress.load() != ToInt(JobSentinel::FormatDone)) {
    std::cerr << "formatting failed\n";
    return 1;
  }
  std::cout << "format: " << SecondsSince(start) << " s\n";

  EmbeddedResources resources(embedded::brevane_resources());
  start = std::chrono::steady_clock::now();
  // The time is printed before the check, so it is reported even when the stage fails. Both the
  // return value and the bootableFailed flag must show success.
  const bool written = BootableWorker(JobTicket(state.job, 1), params, messages, opener, resources, std::cerr);
  std::cout << "bootable: " << SecondsSince(start) << " s\n";
  if (!written || state.job.bootableFailed.load()) {
    std::cerr << "making the stick bootable failed\n";
    return 1;
  }
  return 0;
}
