/*
 * Shows write jobs' progress on a terminal or in a log. A single job's view redraws its running
 * step in place when interactive, or else prints lines per step, per tenth and per completion.
 * With several jobs each view prefixes its target; on a terminal it only sets its line in a shared
 * TargetLines, whose draw() redraws the block.
 */
#include "cli/terminal_job_view.h"

#include <algorithm>
#include <cstdlib>

#include "app/completion_model.h"

namespace brevane {

namespace {
constexpr int kBarWidth = 24;

std::string Bar(int percent) {
  // Example: 37% fills 37*24/100 = 8 of the 24 cells; values outside 0..100 are clamped first.
  const int filled = std::clamp(percent, 0, 100) * kBarWidth / 100;
  std::string bar(kBarWidth + 2, '-');
  bar.front() = '[';
  bar.back() = ']';
  for (int i = 1; i <= filled; ++i) bar[static_cast<std::size_t>(i)] = '#';
  return bar;
}
}  // namespace

int TargetLines::add(const std::string& target) {
  std::lock_guard lock(mutex_);
  lines_.push_back({target, "Not started"});
  // The returned index is the job's line for set(), whose at() throws on any other.
  return static_cast<int>(lines_.size()) - 1;
}

void TargetLines::set(int line, std::string text) {
  std::lock_guard lock(mutex_);
  lines_.at(static_cast<std::size_t>(line)).text = std::move(text);
}

void TargetLines::draw() {
  std::lock_guard lock(mutex_);
  // Moves the cursor up over the block drawn last so each line is cleared and redrawn in place;
  // after blockBroken drawn_ is 0 and the block starts anew below.
  if (drawn_ > 0) out_ << "\x1b[" << drawn_ << 'A';
  for (const Line& line : lines_) {
    std::string text = line.target + "  " + line.text;
    // Cut to width-1 columns, e.g. 79 on an 80-column terminal, so no line fills the whole width.
    if (width_ > 1 && text.size() >= width_) text.resize(width_ - 1);
    out_ << "\r\x1b[2K" << text << '\n';
  }
  out_ << std::flush;
  drawn_ = lines_.size();
}

TerminalJobView::TerminalJobView(std::ostream& out, const OneOfSeveral& job)
    : out_(out), interactive_(job.lines != nullptr), prefix_(job.target + ": "), lines_(job.lines) {
  if (lines_) line_ = lines_->add(job.target);
  lineText_ = "Not started";
}

int TerminalJobView::addStepRow(int number, const std::string& text) {
  rows_.push_back({number, text});
  if (lines_) {
    lineText_ = std::to_string(number) + ". " + text;
    lines_->set(line_, lineText_);
  } else if (!interactive_) {
    out_ << prefix_ << "Step " << number << ": " << text << '\n' << std::flush;
  }
  return static_cast<int>(rows_.size()) - 1;
}

std::string TerminalJobView::progressText(const Row& row, const std::string& progress,
                                          const std::string& remaining) const {
  return std::to_string(row.number) + ". " + row.text + "  " + Bar(std::atoi(progress.c_str())) + ' ' + progress +
         "%  Remaining: " + remaining + "  Elapsed: " + elapsed_ + "  Overall: " + std::to_string(bar_) + '%';
}

void TerminalJobView::draw(const Row& row, const std::string& progress, const std::string& remaining) {
  out_ << "\r\x1b[2K" << progressText(row, progress, remaining) << std::flush;
  lineOpen_ = true;
}

void TerminalJobView::setStepRow(int row, const std::string& progress, const std::string& remaining) {
  Row& r = rows_.at(static_cast<std::size_t>(row));
  if (lines_) {
    lineText_ = progressText(r, progress, remaining);
    lines_->set(line_, lineText_);
    return;
  }
  if (interactive_) {
    draw(r, progress, remaining);
    return;
  }
  // A line only when the tenth changes; lastDecile starts at -1, so 0%, 10% up to 100% give at
  // most eleven lines per step.
  const int decile = std::clamp(std::atoi(progress.c_str()), 0, 100) / 10;
  if (decile == r.lastDecile) return;
  r.lastDecile = decile;
  out_ << prefix_ << "  " << r.text << ": " << progress << "%, remaining " << remaining << ", elapsed " << elapsed_
       << '\n'
       << std::flush;
}

void TerminalJobView::markRowCompleted(int row) {
  const Row& r = rows_.at(static_cast<std::size_t>(row));
  const std::string completed = std::to_string(r.number) + ". " + r.text + ": Completed (elapsed " + elapsed_ + ")";
  if (lines_) {
    lineText_ = completed;
    lines_->set(line_, lineText_);
    return;
  }
  if (interactive_) {
    out_ << "\r\x1b[2K";
    lineOpen_ = false;
  }
  out_ << prefix_ << completed << '\n' << std::flush;
}

void TerminalJobView::showCompletionDialog() {
  if (!prefix_.empty()) {  // one of several: the command prints the message once
    if (lines_) {
      lineText_ = stepsText_;
      lines_->set(line_, lineText_);
    } else {
      out_ << prefix_ << stepsText_ << '\n' << std::flush;
    }
    return;
  }
  // Ends a progress line left without its newline.
  if (lineOpen_) out_ << '\n';
  out_ << stepsText_ << '\n' << completion_text::kText << '\n';
  if (completionWarning_) out_ << completion_text::kWarning << '\n';
  out_ << std::flush;
}

void TerminalJobView::endWindow(int result) {
  result_ = result;
  // Only a failed job among several reports here; its line keeps the last step text with Failed
  // after it.
  if (result == 0 || prefix_.empty()) return;
  if (lines_) {
    lines_->set(line_, lineText_ + "  Failed (elapsed " + elapsed_ + ")");
  } else {
    out_ << prefix_ << "Failed (elapsed " << elapsed_ << ")\n" << std::flush;
  }
}

}  // namespace brevane
