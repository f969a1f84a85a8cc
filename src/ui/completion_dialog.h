#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace brevane {

class CompletionModel;

// The completion window IDD_COMPLETED_OK over an opened CompletionModel: the
// product icon and the success text, then either the removal warning with its icon
// and the lower OK button, or, 60 pixels shorter, the upper OK button in the
// warning's place. Any button or the close box ends it.
class CompletionDialog final : public QDialog {
  Q_OBJECT
 public:
  explicit CompletionDialog(CompletionModel& model, QWidget* parent = nullptr);

 protected:
  void done(int result) override;
  void showEvent(QShowEvent* event) override;

 private:
  CompletionModel& model_;
  bool centred_ = false;
};

}  // namespace brevane
