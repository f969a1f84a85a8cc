/*
 * Turns icon symbol names into SVG paths in the Qt resource tree and renders them with
 * QSvgRenderer. Pixmaps are rendered at the requested logical size and device pixel ratio. Icons
 * bundle renders at a fixed list of sizes. The integer-resource overloads map ids to symbols
 * through ResourceSymbolName, and the resources are initialised on the first path lookup.
 */
#include "ui/icons.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

#include "stats/resource_symbols.h"

// The resources live in this static library; naming their initialiser keeps the
// linker from dropping them.
static void InitIconResources() {
  Q_INIT_RESOURCE(brevane);
}

namespace brevane {

namespace {

QString PathOf(const char* symbol) {
  // A function-local static, so InitIconResources runs once, on the first call, before any path is
  // used.
  static const bool initialised = (InitIconResources(), true);
  (void)initialised;
  return QStringLiteral(":/icons/%1.svg").arg(QString::fromLatin1(symbol));
}

QPixmap Render(const QString& path, int size, qreal ratio) {
  QSvgRenderer renderer(path);
  if (!renderer.isValid()) return {};
  // For example, size 24 at ratio 1.5 renders 36×36 device pixels; setDevicePixelRatio below makes
  // that lay out as 24 logical pixels.
  const int pixels = qRound(size * ratio);
  QPixmap pixmap(pixels, pixels);
  // Cleared first because a new QPixmap's contents are undefined, and the SVG may leave areas
  // unpainted.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer.render(&painter);
  painter.end();
  pixmap.setDevicePixelRatio(ratio);
  return pixmap;
}

QIcon IconFromPath(const QString& path) {
  QIcon icon;
  // Each size is rendered at ratio 1; for an invalid SVG every render is null, so the icon stays
  // empty.
  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    const QPixmap pixmap = Render(path, size, 1.0);
    if (!pixmap.isNull()) icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace

QPixmap IconPixmap(const char* symbol, int size, qreal devicePixelRatio) {
  return Render(PathOf(symbol), size, devicePixelRatio);
}

QPixmap IconPixmap(int resource, int size, qreal devicePixelRatio) {
  return IconPixmap(ResourceSymbolName(resource).c_str(), size, devicePixelRatio);
}

QIcon IconOf(const char* symbol) {
  return IconFromPath(PathOf(symbol));
}

QIcon IconOf(int resource) {
  return IconOf(ResourceSymbolName(resource).c_str());
}

QIcon ApplicationIcon() {
  return IconOf("brevane");
}

}  // namespace brevane
