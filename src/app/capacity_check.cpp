#include "app/capacity_check.h"

#include <filesystem>

#include "app/app_state.h"
#include "base/format_size.h"
#include "platform/messages.h"
#include "platform/system_error.h"
#include "writer/progress_weights.h"

namespace brevane {

namespace {

// A file's size, or the errno value of why it has none.
int FileSize(const std::string& path, std::uint64_t& size) {
  std::error_code ec;
  size = std::filesystem::file_size(path, ec);
  return ec ? ec.value() : 0;
}

}  // namespace

int CheckCapacity(AppState& state, Messages& messages, std::uint64_t partitionSize) {
  JobState& job = state.job;
  job.hotfixBytesTotal = 0;
  for (const std::string& hotfix : state.config.hotfixes) {
    std::uint64_t size = 0;
    // A hotfix that vanished since it was chosen would fail the job halfway.
    if (int error = FileSize(hotfix, size)) {
      messages.show(
          ErrorBox("The hotfix file " + hotfix + " can't be read.\n" + SystemErrorText(error), kProgramCaption, true));
      return 1;
    }
    job.hotfixBytesTotal += size;
  }
  std::uint64_t isoBytes = 0;
  if (FileSize(state.iso.isoPath, isoBytes) != 0) {
    messages.show(ErrorBox("Can't process the ISO size", {}, true));
    return 1;
  }
  state.isoSizeText = FormatSize(isoBytes);
  const std::uint64_t needed = isoBytes + job.hotfixBytesTotal + kCapacityReserve;
  const bool overflow = needed < isoBytes;  // sizes no real file reaches
  if (overflow || partitionSize < needed) {
    messages.show(
        ErrorBox("The target partition is too small for this ISO image and hotfixes.", kProgramCaption, true));
    return 1;
  }
  ComputeProgressWeights(job, isoBytes, job.hotfixBytesTotal, state.iso.diagnostics());
  return 0;
}

}  // namespace brevane
