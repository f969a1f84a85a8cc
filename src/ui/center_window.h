#pragma once

#include <QDialog>

class QHBoxLayout;
class QPushButton;
class QShowEvent;
class QWidget;

namespace brevane {

// Moves a window so that it is centred on the primary screen, its frame included:
// left = (screen width - window width) / 2 and top likewise, halved by an
// arithmetic shift so that a window larger than the screen moves up and left
// evenly. Every window of the program calls it when it opens.
void CenterWindow(QWidget* window);

// A dialog's closing buttons at the right of their row: the accepting one (IDOK),
// which Enter presses, and the rejecting one (IDCANCEL).
struct ClosingButtons {
  QHBoxLayout* row;
  QPushButton* accept;
  QPushButton* reject;
};
ClosingButtons MakeClosingButtons(const char* acceptText, const char* rejectText, QWidget* parent);

// A window of the program: the first time it shows it takes the size its contents
// ask for (unless it keeps the size it was given) and centres itself.
class CenteredDialog : public QDialog {
 public:
  enum class Size { FitContents, AsGiven };
  explicit CenteredDialog(QWidget* parent, Size size = Size::FitContents) : QDialog(parent), size_(size) {}

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  Size size_;
  bool centred_ = false;
};

}  // namespace brevane
