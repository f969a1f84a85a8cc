#pragma once

#include <QString>
#include <QWidget>

namespace brevane {

// The ISO status line under the first step: a 16-pixel icon, a bold title, and the
// message 5 pixels to the right of it, word-wrapped within the line's two rows and
// ending in an ellipsis when it does not fit. Draws nothing while all three are empty.
class StatusLineWidget final : public QWidget {
 public:
  explicit StatusLineWidget(QWidget* parent = nullptr);

  void setLine(const QString& iconSymbol, const QString& title, const QString& message);
  const QString& iconSymbol() const { return iconSymbol_; }
  const QString& title() const { return title_; }
  const QString& message() const { return message_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  static constexpr int kIconSize = 16;
  static constexpr int kIconGap = 3;
  static constexpr int kTitleGap = 5;
  static constexpr int kRows = 2;
  QString iconSymbol_;
  QString title_;
  QString message_;
};

}  // namespace brevane
