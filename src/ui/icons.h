#pragma once

#include <QIcon>
#include <QPixmap>

namespace brevane {

// The program's icons, by resource symbol ("IDI_DOK"), from :/icons/<SYMBOL>.svg.
// Drawn from the vector image at the size asked for and the screen's pixel ratio,
// so they stay sharp at any scale. A null pixmap for an unknown symbol.
QPixmap IconPixmap(const char* symbol, int size, qreal devicePixelRatio = 1.0);
QPixmap IconPixmap(int resource, int size, qreal devicePixelRatio = 1.0);
// The icon of a window, in the sizes a window manager asks for.
QIcon IconOf(const char* symbol);
QIcon IconOf(int resource);
// The application's own icon (brevane.svg).
QIcon ApplicationIcon();

}  // namespace brevane
