#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

#include "ui/center_window.h"

namespace brevane {

class CompletionModel;

// The completion window IDD_COMPLETED_OK over an opened CompletionModel: the
// product icon and the success text, then either the removal warning with its icon
// and the lower OK button, or, 60 pixels shorter, the upper OK button in the
// warning's place. Any button or the close box ends it.
class CompletionDialog final : public CenteredDialog {
  Q_OBJECT
 public:
  explicit CompletionDialog(CompletionModel& model, QWidget* parent = nullptr);

 protected:
  void done(int result) override;

 private:
  CompletionModel& model_;
};

}  // namespace brevane
