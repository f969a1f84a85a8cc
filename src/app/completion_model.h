#pragma once

#include "app/window_texts.h"
#include "iso/release_detection.h"
#include "stats/resource_ids.h"
#include "writer/job_stage.h"

namespace brevane {

// The completion window (IDD_COMPLETED_OK) at the end of a write, without its
// widgets. A stick that installs without asking (any boot entry but the first,
// local-disk one, of an installation ISO) gets the removal warning; otherwise the
// window is shorter and shows its upper OK button in place of the warning.
class CompletionModel {
 public:
  // The job's final stage, the ISO's kind and the boot entry the stick starts.
  CompletionModel(JobStage jobStage, ReleaseKind isoKind, int bootOption);

  static constexpr int DialogResource() { return res::IDD_COMPLETED_OK; }
  static constexpr int SuccessIcon() { return res::IDI_DOK; }   // in IDC_SUCCESS_ICON
  static constexpr int WarningIcon() { return res::IDI_warn; }  // in IDC_SUCCESS_WARN_ICON
  static constexpr int kLowerOkId = res::IDOK;                  // at the bottom
  static constexpr int kUpperOkId = res::IDCANCEL;              // above the part the short window cuts off
  static constexpr int kShortening = 60;                        // pixels

  // Only a job that finished writes a usable stick; after a failure or a stop the
  // window does not open.
  bool shown() const { return shown_; }
  // The window opens, when shown().
  void open();
  bool isOpen() const { return open_; }
  // Any of its buttons, or the close box, ends it.
  void pressButton(int id);

  const char* title() const { return completion_text::kTitle; }
  const char* text() const { return completion_text::kText; }
  bool warningShown() const { return warning_; }
  // IDC_SUCCESS_WARN_TXT: the warning, or empty while hidden.
  const char* warningText() const { return warning_ ? completion_text::kWarning : ""; }
  // How much shorter than its template the window is.
  int heightReduction() const { return warning_ ? 0 : kShortening; }
  bool upperOkVisible() const { return !warning_; }
  bool lowerOkVisible() const { return warning_; }

 private:
  bool shown_;
  bool warning_;
  bool open_ = false;
};

}  // namespace brevane
