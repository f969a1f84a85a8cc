#include "cli/terminal_job_view.h"

#include <algorithm>
#include <cstdlib>

#include "app/completion_model.h"

namespace brevane {

namespace {
constexpr int kBarWidth = 24;

std::string Bar(int percent) {
  const int filled = std::clamp(percent, 0, 100) * kBarWidth / 100;
  std::string bar(kBarWidth + 2, '-');
  bar.front() = '[';
  bar.back() = ']';
  for (int i = 1; i <= filled; ++i) bar[static_cast<std::size_t>(i)] = '#';
  return bar;
}
}  // namespace

int TerminalJobView::addStepRow(int number, const std::string& text) {
  rows_.push_back({number, text});
  if (!interactive_) out_ << "Step " << number << ": " << text << '\n' << std::flush;
  return static_cast<int>(rows_.size()) - 1;
}

void TerminalJobView::Draw(const Row& row, const std::string& progress, const std::string& remaining) {
  out_ << "\r\x1b[2K" << row.number << ". " << row.text << "  " << Bar(std::atoi(progress.c_str())) << ' ' << progress
       << "%  Remaining: " << remaining << "  Elapsed: " << elapsed_ << "  Overall: " << bar_ << '%' << std::flush;
  lineOpen_ = true;
}

void TerminalJobView::setStepRow(int row, const std::string& progress, const std::string& remaining) {
  Row& r = rows_.at(static_cast<std::size_t>(row));
  if (interactive_) {
    Draw(r, progress, remaining);
    return;
  }
  const int decile = std::clamp(std::atoi(progress.c_str()), 0, 100) / 10;
  if (decile == r.lastDecile) return;
  r.lastDecile = decile;
  out_ << "  " << r.text << ": " << progress << "%, remaining " << remaining << ", elapsed " << elapsed_ << '\n'
       << std::flush;
}

void TerminalJobView::markRowCompleted(int row) {
  const Row& r = rows_.at(static_cast<std::size_t>(row));
  if (interactive_) {
    out_ << "\r\x1b[2K";
    lineOpen_ = false;
  }
  out_ << r.number << ". " << r.text << ": Completed (elapsed " << elapsed_ << ")\n" << std::flush;
}

void TerminalJobView::showCompletionDialog() {
  if (lineOpen_) out_ << '\n';
  out_ << stepsText_ << '\n' << completion_text::kText << '\n';
  if (completionWarning_) out_ << completion_text::kWarning << '\n';
  out_ << std::flush;
}

}  // namespace brevane
