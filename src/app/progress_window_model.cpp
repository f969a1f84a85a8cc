#include "app/progress_window_model.h"

#include <algorithm>
#include <charconv>

#include "platform/messages.h"
#include "writer/write_job.h"

namespace brevane {

namespace {
// The number, step and progress columns; the remaining time gets the rest.
constexpr int kNumberWidth = 15;
constexpr int kStepWidth = 170;
constexpr int kProgressWidth = 170;
constexpr int kFixedWidths = 355;
static_assert(kNumberWidth + kStepWidth + kProgressWidth == kFixedWidths);
}  // namespace

ProgressWindowModel::ProgressWindowModel(Messages& messages, std::string isoPath, std::string isoSizeText,
                                         std::string targetRoot, std::string driveSizeText, std::size_t hotfixCount,
                                         bool verify)
    : messages_(messages),
      isoPath_(std::move(isoPath)),
      isoSizeText_(std::move(isoSizeText)),
      targetRoot_(std::move(targetRoot)),
      driveSizeText_(std::move(driveSizeText)),
      hotfixCount_(hotfixCount),
      verify_(verify) {}

std::string ProgressWindowModel::initialStepsText() const {
  return InitialStepsText(JobSteps(hotfixCount_ > 0, verify_));
}

std::vector<StepColumn> ProgressWindowModel::Columns(int clientWidth) {
  return {{"", kNumberWidth, true},
          {"Step", kStepWidth, false},
          {"Progress", kProgressWidth, true},
          {"Remaining", std::max(0, clientWidth - kFixedWidths), false}};
}

std::optional<int> ProgressWindowModel::ProgressBar(const std::string& progressText) {
  if (progressText == progress_text::kCompleted) return std::nullopt;
  // The text's leading integer, as the job writes it ("%d"); anything else is 0.
  // The writer is another process: a value outside 0..100 must not draw outside
  // the cell.
  int q = 0;
  const char* begin = progressText.data();
  const char* end = begin + progressText.size();
  while (begin != end && *begin == ' ') ++begin;
  if (std::from_chars(begin, end, q).ec != std::errc()) q = 0;
  return std::clamp(q, 0, 100);
}

bool ProgressWindowModel::pressStop() {
  Message question = InfoBox(kStopQuestion, kProgramCaption, true);
  question.buttons = MessageButtons::YesNo;
  question.defaultAnswer = MessageAnswer::No;
  return messages_.ask(question) == MessageAnswer::Yes;
}

}  // namespace brevane
