#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "writer/write_job_view.h"

namespace brevane {

// The progress window for a terminal. On a terminal the running step's line is
// redrawn in place (step, bar, percent, remaining and elapsed time); otherwise each
// step prints a line when it starts, at every tenth of its progress and when it
// completes, so logs stay readable.
class TerminalJobView final : public WriteJobView {
 public:
  TerminalJobView(std::ostream& out, bool interactive, bool completionWarning)
      : out_(out), interactive_(interactive), completionWarning_(completionWarning) {}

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
  void endWindow(int result) override { result_ = result; }
  void repaint() override {}

  int result() const { return result_; }
  const std::string& stepsText() const { return stepsText_; }

 private:
  struct Row {
    int number;
    std::string text;
    int lastDecile = -1;
  };
  void Draw(const Row& row, const std::string& progress, const std::string& remaining);

  std::ostream& out_;
  bool interactive_;
  bool completionWarning_;
  std::vector<Row> rows_;
  std::string stepsText_, elapsed_ = "00:00:00";
  int bar_ = 0;
  int result_ = -1;
  bool lineOpen_ = false;
};

}  // namespace brevane
