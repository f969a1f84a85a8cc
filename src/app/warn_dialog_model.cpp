/*
 * Holds the pre-write warning window's state and carries the operator's choices into AppState.
 * open() resets every control and, except for the diagnostics image, creates the boot-options
 * provider in AppState and fills the combo from its labels. The radio, combo and check box
 * handlers then write bootOption and bootOptionWarning through applyChoice(). pressYes() settles
 * the final entry, records the confirmation and closes the window. Every close resets the
 * provider, so it lives only while the window is open.
 */
#include "app/warn_dialog_model.h"

#include "app/app_state.h"
#include "app/several_drives_model.h"
#include "iso/boot_options.h"
#include "iso/release_detection.h"
#include "platform/messages.h"
#include "stats/resource_ids.h"
#include "stats/usage_stats.h"

namespace brevane {

namespace {

// The typed confirmation is read this far, as the edit field always was.
constexpr std::size_t kConfirmReadMax = 9;

// Boxes of this window carry its own title and have it as their owner.
Message WarningMessage(std::string text) {
  return WarningBox(std::move(text), warn_text::kTitle, true);
}

}  // namespace

WarnDialogModel::WarnDialogModel(AppState& state, Messages& messages, const Clock& clock)
    : state_(state), messages_(messages), clock_(clock) {}

// Closing here frees the provider held in AppState when the window is destroyed while still open.
WarnDialogModel::~WarnDialogModel() {
  if (open_) close(0);
}

int WarnDialogModel::dialogResource() const {
  return diagnostics_ ? res::IDD_WARN_DIAG : res::IDD_WARN;
}

void WarnDialogModel::setTargets(std::vector<DriveRecord> drives) {
  targets_ = std::move(drives);
}

const char* WarnDialogModel::eraseNotice() const {
  if (targets_.size() > 1) return diagnostics_ ? warn_text::kEraseNoticeSeveralDiag : warn_text::kEraseNoticeSeveral;
  return diagnostics_ ? warn_text::kEraseNoticeDiag : warn_text::kEraseNotice;
}

std::vector<std::string> WarnDialogModel::targetLines() const {
  std::vector<std::string> lines;
  if (targets_.size() > 1) {
    for (const DriveRecord& drive : targets_) lines.push_back(DriveSummary(drive));
  }
  return lines;
}

void WarnDialogModel::open() {
  open_ = true;
  result_ = -1;
  yesEnabled_ = false;
  diagnostics_ = state_.iso.diagnostics();
  comboLabels_.clear();
  comboSelection_ = 0;
  comboEnabled_ = false;
  checkBoxVisible_ = checkBoxEnabled_ = checkBoxChecked_ = false;
  confirmRadioChecked_ = true;
  // The diagnostics image stops here with no provider and no combo labels, and every handler that
  // would use the provider returns early for it.
  if (diagnostics_) return;

  state_.bootOptionsProvider =
      MakeBootOptionsProvider(ChooseBootMenuTemplate(state_.iso.flags.anaconda2, state_.iso.flags.pci));
  kernel31_ = dynamic_cast<const Kernel31IsoBootOptionsProvider*>(state_.bootOptionsProvider.get()) != nullptr;
  checkBoxVisible_ = kernel31_;
  state_.confirmBeforeInstall = true;
  for (const char* label : state_.bootOptionsProvider->GetOptionLabels()) comboLabels_.emplace_back(label);
}

void WarnDialogModel::clickConfirmBeforeInstall() {
  if (!open_ || diagnostics_) return;
  confirmRadioChecked_ = true;
  comboEnabled_ = false;
  checkBoxChecked_ = false;
  checkBoxEnabled_ = false;
  state_.confirmBeforeInstall = true;
  state_.bootOption = 1;
  state_.bootOptionWarning.clear();
}

void WarnDialogModel::clickInstallOnBoot() {
  if (!open_ || diagnostics_) return;
  confirmRadioChecked_ = false;
  // Once automatic install has been accepted, clicking it again only moves the radio and asks
  // nothing.
  if (!state_.confirmBeforeInstall) return;
  Message question = WarningMessage(warn_text::kAutoInstallQuestion);
  question.buttons = MessageButtons::OkCancel;
  question.defaultAnswer = MessageAnswer::Cancel;
  // Any answer but OK puts the radio back on confirmation and leaves the state unchanged.
  if (messages_.ask(question) != MessageAnswer::Ok) {
    confirmRadioChecked_ = true;
    return;
  }
  comboEnabled_ = true;
  state_.confirmBeforeInstall = false;
  applyChoice();
}

void WarnDialogModel::selectOption(int index) {
  if (!open_ || !comboEnabled_ || index < 0 || index >= static_cast<int>(comboLabels_.size())) return;
  comboSelection_ = index;
  applyChoice();
}

void WarnDialogModel::applyChoice() {
  BootOption option = state_.bootOptionsProvider->GetBootOption(comboSelection_);
  state_.bootOption = option.entry;
  state_.bootOptionWarning = option.warning;
  // When the check box is in use, a warning only enables the box and is shown once the box is
  // ticked; otherwise the warning is shown at once. An entry with no warning clears and disables
  // the check box.
  if (!option.warning.empty()) {
    // The 3.1 line's warning waits until the operator ticks the check box.
    if (kernel31_) {
      checkBoxEnabled_ = true;
    } else {
      messages_.show(WarningMessage(option.warning));
    }
  } else if (kernel31_) {
    checkBoxChecked_ = false;
    checkBoxEnabled_ = false;
  }
}

void WarnDialogModel::clickCheckBox() {
  if (!open_ || !checkBoxVisible_ || !checkBoxEnabled_) return;
  checkBoxChecked_ = !checkBoxChecked_;
  if (checkBoxChecked_ && !state_.bootOptionWarning.empty()) messages_.show(WarningMessage(state_.bootOptionWarning));
}

void WarnDialogModel::setConfirmText(std::string_view text) {
  if (!open_) return;
  // Only the exact text "yes" enables the button: "yes " and "Yes" do not, and a longer text cut
  // to nine characters cannot equal it either.
  yesEnabled_ = text.substr(0, kConfirmReadMax) == "yes";
}

bool WarnDialogModel::pressYes() {
  if (!open_ || !yesEnabled_) return false;
  std::string installationType;
  if (diagnostics_) {
    // The diagnostics image gets no boot menu: an entry left by an earlier write
    // (kept across "&No") must not travel with this one.
    state_.bootOption = 1;
    state_.bootOptionWarning.clear();
  } else {
    // Confirmation before install always writes entry 1 with no warning, whatever the combo shows.
    if (state_.confirmBeforeInstall) {
      state_.bootOption = 1;
      state_.bootOptionWarning.clear();
    } else {
      BootOption option = state_.bootOptionsProvider->GetBootOption(comboSelection_);
      state_.bootOption = option.entry;
      state_.bootOptionWarning = option.warning;
      // The chosen label is recorded as the installation type only for automatic install; in the
      // other cases it stays empty.
      installationType = comboLabels_[static_cast<std::size_t>(comboSelection_)];
    }
  }
  const ConfirmedWrite write{
      diagnostics_,           state_.iso.releaseName,      state_.config.level, state_.config.appliances,
      state_.config.hotfixes, state_.confirmBeforeInstall, installationType};
  // Usage is recorded before close(), which resets the provider that this branch has just used.
  RecordWriteConfirmation(state_.usage, clock_, warn_text::kTitle, write, state_.writeCount);
  close(1);
  return true;
}

void WarnDialogModel::pressNo() {
  if (open_) close(0);
}

void WarnDialogModel::close(int result) {
  state_.bootOptionsProvider.reset();
  open_ = false;
  result_ = result;
}

}  // namespace brevane
