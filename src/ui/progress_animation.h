#pragma once

#include <QTimer>
#include <QWidget>

namespace brevane {

// IDC_ANIMATE playing IDR_PROGRESS_ANIM: a disc on the left sends blocks along a
// track into a USB stick on the right, whose fill level blinks, in a loop for as
// long as the window is shown. Drawn here rather than read from a file so that it
// scales with the screen.
class ProgressAnimation final : public QWidget {
 public:
  static constexpr int kFrames = 24;
  static constexpr int kFrameMs = 60;

  explicit ProgressAnimation(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {300, 48}; }
  int frame() const { return frame_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QTimer timer_;
  int frame_ = 0;
};

}  // namespace brevane
