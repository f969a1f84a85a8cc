#pragma once

#include <cstddef>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "writer/write_job_view.h"

namespace brevane {

// The lines of several jobs written at once on a terminal: one line per target,
// redrawn together in place. Whatever else is printed meanwhile (a worker's box on
// standard error) is printed under lock() and then calls blockBroken(): the next
// draw starts a new block below it instead of drawing over it.
class TargetLines {
 public:
  // Lines longer than `width` columns are cut, since a wrapped line would throw
  // off the redraw (0: no limit).
  TargetLines(std::ostream& out, std::size_t width) : out_(out), width_(width) {}

  int add(const std::string& target);
  void set(int line, std::string text);
  // Draws every line, over the block drawn before.
  void draw();
  void blockBroken() { drawn_ = 0; }
  std::mutex& lock() { return mutex_; }

 private:
  struct Line {
    std::string target;
    std::string text;
  };
  std::ostream& out_;
  std::size_t width_;
  std::vector<Line> lines_;
  std::size_t drawn_ = 0;  // lines of the block on the screen above the cursor
  std::mutex mutex_;
};

// The progress window for a terminal. On a terminal the running step's line is
// redrawn in place (step, bar, percent, remaining and elapsed time); otherwise each
// step prints a line when it starts, at every tenth of its progress and when it
// completes, so logs stay readable.
class TerminalJobView final : public WriteJobView {
 public:
  TerminalJobView(std::ostream& out, bool interactive, bool completionWarning)
      : out_(out), interactive_(interactive), completionWarning_(completionWarning) {}
  // The view of one of several jobs: `target` starts each of its lines; on a
  // terminal (`lines` given) the job's state is its line among `lines`. The
  // completion message is left to the command, which prints it once for all.
  struct OneOfSeveral {
    std::string target;
    TargetLines* lines = nullptr;
  };
  TerminalJobView(std::ostream& out, const OneOfSeveral& job);

  int addStepRow(int number, const std::string& text) override;
  void setStepRow(int row, const std::string& progress, const std::string& remaining) override;
  void markRowCompleted(int row) override;
  void setStepsText(const std::string& text) override { stepsText_ = text; }
  void setOverallBar(int position) override { bar_ = position; }
  void setElapsedText(const std::string& text) override { elapsed_ = text; }
  void stopTimer() override {}
  void bringToForeground() override {}
  void playCompletionSound() override {}
  void showCompletionDialog() override;
  void endWindow(int result) override;
  void repaint() override {}

  int result() const { return result_; }
  const std::string& stepsText() const { return stepsText_; }

 private:
  struct Row {
    int number;
    std::string text;
    int lastDecile = -1;
  };
  std::string progressText(const Row& row, const std::string& progress, const std::string& remaining) const;
  void draw(const Row& row, const std::string& progress, const std::string& remaining);

  std::ostream& out_;
  bool interactive_;
  bool completionWarning_ = false;
  std::string prefix_;            // "target: " for one of several jobs
  TargetLines* lines_ = nullptr;  // on a terminal, with several jobs
  int line_ = -1;
  std::string lineText_;  // what the line shows of the step, for "Failed" after it
  std::vector<Row> rows_;
  std::string stepsText_, elapsed_ = "00:00:00";
  int bar_ = 0;
  int result_ = -1;
  bool lineOpen_ = false;
};

}  // namespace brevane
