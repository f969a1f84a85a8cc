#pragma once

#include <string>

namespace brevane {

// The write job's only contact with its window: the progress window implements it,
// tests use a recording view.
class WriteJobView {
 public:
  virtual ~WriteJobView() = default;
  // Appends a step row (number, text) and returns its index.
  virtual int addStepRow(int number, const std::string& text) = 0;
  // Sets a row's progress and remaining texts.
  virtual void setStepRow(int row, const std::string& progress, const std::string& remaining) = 0;
  // Shows the row as completed and repaints the list at once.
  virtual void markRowCompleted(int row) = 0;
  virtual void setStepsText(const std::string& text) = 0;
  virtual void setOverallBar(int position) = 0;
  virtual void setElapsedText(const std::string& text) = 0;
  virtual void stopTimer() = 0;
  virtual void bringToForeground() = 0;
  virtual void playCompletionSound() = 0;
  // Modal over the progress window; returns when the operator closes it.
  virtual void showCompletionDialog() = 0;
  virtual void endWindow(int result) = 0;
  virtual void repaint() = 0;
};

}  // namespace brevane
