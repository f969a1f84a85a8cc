/*
 * Paints a status line as an icon, a bold title, and a message word-wrapped into the width left
 * after them. setLine stores the three strings and asks for a repaint only when one of them
 * changed. paintEvent lays everything out again from the current width and height on every paint.
 */
#include "ui/status_line_widget.h"

#include <QPainter>
#include <QTextLayout>

#include "ui/icons.h"

namespace brevane {

StatusLineWidget::StatusLineWidget(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void StatusLineWidget::setLine(const QString& iconSymbol, const QString& title, const QString& message) {
  // An identical line returns early, so repeated calls cause no repaint.
  if (iconSymbol == iconSymbol_ && title == title_ && message == message_) return;
  iconSymbol_ = iconSymbol;
  title_ = title;
  message_ = message;
  update();
}

QSize StatusLineWidget::sizeHint() const {
  const int rows = fontMetrics().lineSpacing() * kRows;
  // The width hint is 50 average characters; the height is two line spacings, but never less than
  // the icon plus 2 pixels.
  return {fontMetrics().averageCharWidth() * 50, qMax(rows, kIconSize + 2)};
}

QSize StatusLineWidget::minimumSizeHint() const {
  return {kIconSize * 4, sizeHint().height()};
}

void StatusLineWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QFontMetrics normal = fontMetrics();
  // The icon sits on the first row, centred on its text.
  const int rowTop = (normal.height() - kIconSize) / 2;
  int x = 0;
  if (!iconSymbol_.isEmpty()) {
    const QPixmap icon = IconPixmap(iconSymbol_.toLatin1().constData(), kIconSize, devicePixelRatioF());
    painter.drawPixmap(0, qMax(0, rowTop), icon);
    x = kIconSize + kIconGap;
  }
  if (!title_.isEmpty()) {
    QFont bold = font();
    bold.setBold(true);
    painter.setFont(bold);
    const QFontMetrics boldMetrics(bold);
    // The title is elided to the width that is left, so a long title leaves no room and the
    // message is then skipped.
    const QString title = boldMetrics.elidedText(title_, Qt::ElideRight, qMax(0, width() - x));
    painter.drawText(x, boldMetrics.ascent(), title);
    x += boldMetrics.horizontalAdvance(title) + kTitleGap;
    painter.setFont(font());
  }
  const int textWidth = width() - x;
  if (message_.isEmpty() || textWidth <= 0) return;

  // Word-wrap the message within its column; the last row that fits takes the rest,
  // cut with an ellipsis.
  QTextLayout layout(message_, font());
  QTextOption option;
  // A release text without blanks must still break, not run off the edge.
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  int y = 0;
  const int lineSpacing = normal.lineSpacing();
  while (true) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(textWidth);
    // This is the last row when another row would not fit under it. With a line spacing of 17 and
    // a height of 34, row 0 gives 34, not over 34, but row 17 gives 51, so the second row is the
    // last.
    const bool lastRow = y + 2 * lineSpacing > height();
    // When this row ends before the message does, everything from its start is drawn and elided,
    // not just this row's slice.
    if (lastRow && line.textStart() + line.textLength() < message_.size()) {
      const QString rest = message_.mid(line.textStart());
      painter.drawText(x, y + normal.ascent(), normal.elidedText(rest, Qt::ElideRight, textWidth));
      break;
    }
    painter.drawText(x, y + normal.ascent(), message_.mid(line.textStart(), line.textLength()));
    y += lineSpacing;
    // Stops once the next row's text would reach past the bottom.
    if (y + normal.height() > height()) break;
  }
  layout.endLayout();
}

}  // namespace brevane
