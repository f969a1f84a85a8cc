#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/window_texts.h"
#include "platform/drive_list.h"

namespace brevane {

class Clock;
class Messages;
struct AppState;
struct IsoInspection;

// What the pre-write warning window does, without its widgets: the window shows
// this state and forwards the operator's actions. It asks for the typed "yes",
// chooses the stick's default boot entry through the boot-options provider it holds
// in AppState while open, and records the confirmed write's usage events.
class WarnDialogModel {
 public:
  WarnDialogModel(AppState& state, Messages& messages, const Clock& clock);
  ~WarnDialogModel();
  WarnDialogModel(const WarnDialogModel&) = delete;
  WarnDialogModel& operator=(const WarnDialogModel&) = delete;

  // The drives a write to several at once goes to: the window names each, and the
  // one typed "yes" confirms them all. One drive or none keeps the window as it
  // is for one stick.
  void setTargets(std::vector<DriveRecord> drives);
  // The window opens: sets everything to its initial state.
  void open();

  bool diagnostics() const { return diagnostics_; }
  int dialogResource() const;  // IDD_WARN or IDD_WARN_DIAG
  const char* eraseNotice() const;
  // One line per drive of a write to several (DriveSummary), shown above the erase
  // notice; empty for one stick.
  std::vector<std::string> targetLines() const;

  bool confirmRadioChecked() const { return confirmRadioChecked_; }
  bool installRadioChecked() const { return !confirmRadioChecked_; }
  bool comboEnabled() const { return comboEnabled_; }
  const std::vector<std::string>& comboLabels() const { return comboLabels_; }
  int comboSelection() const { return comboSelection_; }
  bool checkBoxVisible() const { return checkBoxVisible_; }
  bool checkBoxEnabled() const { return checkBoxEnabled_; }
  bool checkBoxChecked() const { return checkBoxChecked_; }
  bool yesEnabled() const { return yesEnabled_; }

  // The operator's actions.
  void clickConfirmBeforeInstall();
  void clickInstallOnBoot();
  void selectOption(int index);  // the combo box's selection changed
  void clickCheckBox();
  void setConfirmText(std::string_view text);
  // "&Yes": false while it is disabled (nothing happens then), else the write is
  // confirmed and the window closes with result 1.
  bool pressYes();
  // "&No" or closing the window: result 0.
  void pressNo();

  bool isOpen() const { return open_; }
  int result() const { return result_; }

 private:
  void applyChoice();
  void close(int result);

  AppState& state_;
  Messages& messages_;
  const Clock& clock_;
  bool open_ = false;
  int result_ = -1;
  bool diagnostics_ = false;
  bool kernel31_ = false;
  bool confirmRadioChecked_ = true;
  bool comboEnabled_ = false;
  std::vector<std::string> comboLabels_;
  int comboSelection_ = 0;
  bool checkBoxVisible_ = false;
  bool checkBoxEnabled_ = false;
  bool checkBoxChecked_ = false;
  bool yesEnabled_ = false;
  std::vector<DriveRecord> targets_;
};

}  // namespace brevane
