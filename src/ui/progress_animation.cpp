#include "ui/progress_animation.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "stats/resource_ids.h"
#include "ui/dialog_widgets.h"

namespace brevane {

namespace {
const QColor kOutline(0x2b, 0x2f, 0x36);
const QColor kStickBlue(0x27, 0x67, 0xc4);
const QColor kStickDark(0x17, 0x40, 0x7d);
const QColor kMetal(0xcf, 0xd6, 0xde);
const QColor kDisc(0xe4, 0xe8, 0xee);
const QColor kTrack(0xd0, 0xd4, 0xda);
constexpr int kBlocks = 4;  // on the track at once
}  // namespace

ProgressAnimation::ProgressAnimation(QWidget* parent) : QWidget(parent) {
  setObjectName(ControlSymbol(res::IDC_ANIMATE));
  setFixedSize(sizeHint());
  timer_.setInterval(kFrameMs);
  QObject::connect(&timer_, &QTimer::timeout, this, [this] {
    frame_ = (frame_ + 1) % kFrames;
    update();
  });
}

void ProgressAnimation::showEvent(QShowEvent* event) {
  timer_.start();
  QWidget::showEvent(event);
}

void ProgressAnimation::hideEvent(QHideEvent* event) {
  timer_.stop();
  QWidget::hideEvent(event);
}

void ProgressAnimation::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const int h = height();
  const int mid = h / 2;

  // The source: a disc, turning a quarter of its mark per loop.
  const QRectF disc(4, mid - 18, 36, 36);
  p.setPen(QPen(kOutline, 1));
  p.setBrush(kDisc);
  p.drawEllipse(disc);
  p.setBrush(Qt::white);
  p.drawEllipse(disc.center(), 5, 5);
  p.save();
  p.translate(disc.center());
  p.rotate(360.0 * frame_ / kFrames);
  p.setPen(QPen(kStickBlue, 2, Qt::SolidLine, Qt::RoundCap));
  p.drawArc(QRectF(-13, -13, 26, 26), 30 * 16, 60 * 16);
  p.restore();

  // The stick: body, connector, and a fill level that grows with the loop.
  const QRectF body(width() - 86, mid - 14, 60, 28);
  const QRectF plug(body.right(), mid - 8, 22, 16);
  p.setPen(QPen(kOutline, 1));
  p.setBrush(kMetal);
  p.drawRect(plug);
  p.setBrush(kOutline);
  p.drawRect(QRectF(plug.left() + 6, mid - 4, 4, 4));
  p.drawRect(QRectF(plug.left() + 13, mid - 4, 4, 4));
  p.setPen(QPen(kStickDark, 1));
  p.setBrush(kStickBlue);
  p.drawRoundedRect(body, 4, 4);
  const qreal level = (body.width() - 12) * (frame_ + 1) / kFrames;
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 150));
  p.drawRect(QRectF(body.left() + 6, mid + 4, level, 5));

  // The track between them, with blocks moving right; each block takes a whole
  // loop to cross, so the picture repeats without a jump.
  const qreal start = disc.right() + 8;
  const qreal end = body.left() - 8;
  p.setBrush(kTrack);
  p.drawRoundedRect(QRectF(start, mid - 2, end - start, 4), 2, 2);
  const qreal span = end - start - 12;
  for (int i = 0; i < kBlocks; ++i) {
    const qreal t = std::fmod(static_cast<qreal>(frame_) / kFrames + static_cast<qreal>(i) / kBlocks, 1.0);
    const qreal x = start + span * t;
    // Blocks fade in at the disc and out at the stick.
    const int alpha = static_cast<int>(255 * std::min(1.0, std::min(t, 1.0 - t) * 6));
    QColor block = kStickBlue;
    block.setAlpha(alpha);
    p.setBrush(block);
    p.drawRect(QRectF(x, mid - 6, 12, 12));
  }
}

}  // namespace brevane
