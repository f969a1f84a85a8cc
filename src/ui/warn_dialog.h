#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

#include "ui/center_window.h"

namespace brevane {

class UsageEventFilter;
class WarnDialogModel;

// The pre-write warning windows IDD_WARN and, for the diagnostics image,
// IDD_WARN_DIAG (no boot options): the typed "yes" and the stick's default boot
// entry. Binds its controls to an opened WarnDialogModel and closes with the
// model's result (1 confirmed).
class WarnDialog final : public CenteredDialog {
 public:
  WarnDialog(WarnDialogModel& model, UsageEventFilter* usage, QWidget* parent = nullptr);

 protected:
  void reject() override;  // "&No", Esc and the close box

 private:
  void refresh();
  void onYes();

  WarnDialogModel& model_;
  QRadioButton* confirmRadio_ = nullptr;
  QRadioButton* installRadio_ = nullptr;
  QComboBox* bootOptions_ = nullptr;
  QCheckBox* keelCheckBox_ = nullptr;
  QLineEdit* confirm_ = nullptr;
  QPushButton* yes_ = nullptr;
  QPushButton* no_ = nullptr;
};

}  // namespace brevane
