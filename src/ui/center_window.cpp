#include "ui/center_window.h"

#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>
#include <QWidget>

namespace brevane {

void CenterWindow(QWidget* window) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!window || !screen) return;
  const QRect area = screen->geometry();
  // Before the first show the frame is not known yet; the client size is the best guess.
  const QSize frame = window->isVisible() ? window->frameGeometry().size() : window->size();
  const int left = (area.width() - frame.width()) >> 1;
  const int top = (area.height() - frame.height()) >> 1;
  window->move(area.x() + left, area.y() + top);
}

void CenteredDialog::showEvent(QShowEvent* event) {
  if (!centred_) {
    centred_ = true;
    if (size_ == Size::FitContents) adjustSize();
    CenterWindow(this);
  }
  QDialog::showEvent(event);
}

}  // namespace brevane
