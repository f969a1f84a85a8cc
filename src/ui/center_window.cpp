/*
 * Positions program windows on the primary screen and builds the shared OK/Cancel row.
 * CenteredDialog does its centring once, on its first show, after fitting its size to its contents
 * when asked, so that CenterWindow measures the final size.
 */
#include "ui/center_window.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QWidget>

#include "stats/resource_ids.h"
#include "ui/dialog_widgets.h"

namespace brevane {

void CenterWindow(QWidget* window) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!window || !screen) return;
  const QRect area = screen->geometry();
  // Before the first show the frame is not known yet; the client size is the best guess.
  const QSize frame = window->isVisible() ? window->frameGeometry().size() : window->size();
  // Example: a 1920-wide screen and a 400-wide window give left = 760, and a 2000-wide window
  // gives (1920 - 2000) >> 1 = -40.
  const int left = (area.width() - frame.width()) >> 1;
  const int top = (area.height() - frame.height()) >> 1;
  window->move(area.x() + left, area.y() + top);
}

ClosingButtons MakeClosingButtons(const char* acceptText, const char* rejectText, QWidget* parent) {
  auto* accept = new QPushButton(QString::fromUtf8(acceptText), parent);
  accept->setObjectName(ControlSymbol(res::IDOK));
  accept->setDefault(true);
  auto* reject = new QPushButton(QString::fromUtf8(rejectText), parent);
  reject->setObjectName(ControlSymbol(res::IDCANCEL));
  reject->setAutoDefault(false);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(accept);
  row->addWidget(reject);
  return {row, accept, reject};
}

void CenteredDialog::showEvent(QShowEvent* event) {
  // centred_ limits this to the first show; later shows do not re-centre the window.
  if (!centred_) {
    centred_ = true;
    // Sizing comes before centring because CenterWindow measures the window's current size.
    if (size_ == Size::FitContents) adjustSize();
    CenterWindow(this);
  }
  QDialog::showEvent(event);
}

}  // namespace brevane
