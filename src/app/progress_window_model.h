#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "app/window_texts.h"
#include "stats/resource_ids.h"

namespace brevane {

class Messages;

// One row of the steps list, as the job reports it: the step's number and text,
// then its progress and the time it has left ("Completed" and nothing once done).
struct StepRow {
  std::string number;
  std::string step;
  std::string progress;
  std::string remaining;
  friend bool operator==(const StepRow&, const StepRow&) = default;
};

// One column of the steps list (IDC_STEPS).
struct StepColumn {
  std::string header;
  int width = 0;
  bool centred = false;  // else left-aligned
  friend bool operator==(const StepColumn&, const StepColumn&) = default;
};

// The progress window of a write, without its widgets. The write job (here: the
// writer process) fills the rows and texts through WriteJobView; this model holds
// what the window shows before the job says anything, how the steps list is laid
// out and drawn, and the stop question.
class ProgressWindowModel {
 public:
  ProgressWindowModel(Messages& messages, std::string isoPath, std::string isoSizeText, std::string targetRoot,
                      std::string driveSizeText, std::size_t hotfixCount, bool verify = false);

  static constexpr int DialogResource() { return res::IDD_PROGRESS; }
  static constexpr int BigIcon() { return res::IDI_USB_IN; }
  static constexpr int Animation() { return res::IDR_PROGRESS_ANIM; }
  static constexpr int CompletionSound() { return res::IDR_TADA; }
  static constexpr int kBarRange = 100;  // IDC_GENERAL_PROGRESS: 0..100

  const char* title() const { return progress_text::kTitle; }
  const std::string& isoPath() const { return isoPath_; }              // IDC_FILE_PATH
  const std::string& isoSizeText() const { return isoSizeText_; }      // IDC_PROG_SOURCE_SIZE
  const std::string& targetRoot() const { return targetRoot_; }        // IDC_PROG_DEST_DRIVE
  const std::string& driveSizeText() const { return driveSizeText_; }  // IDC_PROG_DEST_SIZE
  // IDC_STEPSDONE before the job's first report, also while pkexec asks: the
  // hotfix copy and the read-back each add a step to the three.
  std::string initialStepsText() const;

  // The four columns for the list's client width: number, step, progress and the
  // remaining time, which takes what the first three leave.
  static std::vector<StepColumn> Columns(int clientWidth);
  static constexpr int kProgressColumn = 2;
  // The Progress cell of a running step is a bar of this many percent (its text's
  // integer value, held to 0..100); a completed step's cell is its text.
  static std::optional<int> ProgressBar(const std::string& progressText);

  // "&Stop" or the close box: true when the operator confirmed stopping. The job
  // goes on while the question is open.
  bool pressStop();

 private:
  Messages& messages_;
  std::string isoPath_;
  std::string isoSizeText_;
  std::string targetRoot_;
  std::string driveSizeText_;
  std::size_t hotfixCount_;
  bool verify_;
};

}  // namespace brevane
