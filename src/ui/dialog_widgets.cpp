/*
 * Helpers that make Qt widgets match the dialog templates: rich-text link labels, report lists
 * that show tips for cut-off cells, and geometry that turns template pixels and dialog units into
 * pixels of the real font through the average width of the 52 letters. The conversions between
 * std::string and QString for paths and texts are here too, as is the naming of controls by
 * resource symbol.
 */
#include "ui/dialog_widgets.h"

#include <QFile>
#include <QFontMetrics>
#include <QHeaderView>
#include <QHelpEvent>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <cmath>

#include "stats/resource_symbols.h"

namespace brevane {

namespace {

// The templates were drawn for an 8-point font whose letters average 6 pixels and
// whose lines are 13 pixels high (the dialog base units).
constexpr double kTemplateCharWidth = 6.0;

// The average width of the 52 letters, as dialog base units are measured.
double AverageLetterWidth(const QWidget* widget) {
  // The advance of all 52 letters, divided by 52; letters totalling 364 pixels average 7.0.
  static const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  return widget->fontMetrics().horizontalAdvance(letters) / 52.0;
}

// Ratio of the real font to the template font: 7-pixel letters give 7 / 6, about 1.17.
double FontScale(const QWidget* widget) {
  return AverageLetterWidth(widget) / kTemplateCharWidth;
}

// Shows a cell's whole text as a tip only when its column cuts it off.
class CutOffTipDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override {
    // Other help events and invalid cells get the default handling.
    if (event->type() != QEvent::ToolTip || !index.isValid()) {
      return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
    QStyleOptionViewItem full = option;
    initStyleOption(&full, index);
    // Compares the width the cell's content wants with the width the view gives it; returning true
    // marks the event handled whether or not a tip shows.
    if (sizeHint(full, index).width() > view->visualRect(index).width()) {
      QToolTip::showText(event->globalPos(), index.data(Qt::DisplayRole).toString(), view);
    } else {
      QToolTip::hideText();
    }
    return true;
  }
};

}  // namespace

QString LinkRichText(const std::string& markup) {
  const QString text = QString::fromStdString(markup);
  const QString open = QStringLiteral("<a>");
  const QString close = QStringLiteral("</a>");
  QString out;
  qsizetype at = 0;
  // Each pass escapes the text before the next <a> and then emits the tagged text as both href and
  // label, so "refer to <a>kb10402</a>." becomes a link to kb10402. An <a> with no closing </a>
  // stops the loop, and the rest is escaped as literal text.
  for (;;) {
    const qsizetype start = text.indexOf(open, at);
    const qsizetype end = start < 0 ? -1 : text.indexOf(close, start + open.size());
    if (end < 0) break;
    const QString link = text.mid(start + open.size(), end - start - open.size());
    out += text.mid(at, start - at).toHtmlEscaped();
    out += QStringLiteral("<a href=\"%1\">%2</a>").arg(link.toHtmlEscaped(), link.toHtmlEscaped());
    at = end + close.size();
  }
  out += text.mid(at).toHtmlEscaped();
  // Rich text folds runs of blanks; the texts keep theirs.
  out.replace(QStringLiteral("  "), QStringLiteral("&nbsp; "));
  return out;
}

QLabel* LinkLabel(const std::string& markup, const QString& symbol, QWidget* parent) {
  auto* label = new QLabel(LinkRichText(markup), parent);
  label->setObjectName(symbol);
  label->setTextFormat(Qt::RichText);
  label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  label->setFocusPolicy(Qt::StrongFocus);
  label->setOpenExternalLinks(false);
  return label;
}

QString PathText(const std::string& path) {
  // QFile's file-name codec; PathOf converts back with encodeName.
  return QFile::decodeName(QByteArray::fromStdString(path));
}

std::string PathOf(const QString& text) {
  return QFile::encodeName(text).toStdString();
}

QString Text(const std::string& text) {
  return QString::fromStdString(text);
}

QFrame* Separator(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

QTreeView* ReportList(const QString& symbol, bool multipleSelection, QWidget* parent) {
  auto* list = new QTreeView(parent);
  list->setObjectName(symbol);
  list->setRootIsDecorated(false);
  list->setItemsExpandable(false);
  list->setUniformRowHeights(true);
  list->setAllColumnsShowFocus(true);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setSelectionMode(multipleSelection ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
  list->setTextElideMode(Qt::ElideRight);
  list->setItemDelegate(new CutOffTipDelegate(list));
  // ApplyColumnWidths sets every section's width, so the header does not stretch the last one.
  list->header()->setStretchLastSection(false);
  list->header()->setSectionsMovable(false);
  return list;
}

void ApplyColumnWidths(QTreeView* list, const std::vector<ListColumn>& columns, int templateClientWidth) {
  const double scale = FontScale(list);
  const int count = static_cast<int>(columns.size());
  int total = 0;
  for (const ListColumn& column : columns) total += column.width;
  int used = 0;
  for (int i = 0; i < count; ++i) {
    const ListColumn& column = columns[static_cast<std::size_t>(i)];
    // Example: a template width of 100 at scale 7/6 becomes 117.
    int width = static_cast<int>(std::lround(column.width * scale));
    // A filling column takes exactly what the others leave of the client area.
    if (column.fills || (i == count - 1 && total == templateClientWidth)) width = list->viewport()->width() - used;
    // A column that would be negative, because the earlier ones overrun the viewport, is clamped
    // to 0, but used still adds the unclamped width.
    list->header()->resizeSection(i, qMax(width, 0));
    used += width;
  }
}

int TemplateClientWidth(const QTreeView* list) {
  // The inverse of the scaling: a 700-pixel viewport at scale 7/6 asks for 600.
  return static_cast<int>(std::lround(list->viewport()->width() / FontScale(list)));
}

QSize DialogUnits(const QWidget* widget, int width, int height) {
  const double x = AverageLetterWidth(widget);
  const int y = widget->fontMetrics().height();
  // Four horizontal units per average letter and eight vertical units per line: 319 by 192 units
  // with 7-pixel letters and 16-pixel lines give 558 by 384.
  return {static_cast<int>(std::lround(width * x / 4.0)), static_cast<int>(std::lround(height * y / 8.0))};
}

QString ControlSymbol(int controlId) {
  // Standard buttons are checked first, so their ids get the standard names; any other id goes to
  // the resource symbol table.
  for (const ResourceSymbol& standard : StandardButtonSymbols()) {
    if (standard.id == controlId) return QString::fromLatin1(standard.name);
  }
  return QString::fromStdString(ResourceSymbolName(controlId));
}

QPushButton* SymbolButton(const char* label, int controlId, QWidget* parent) {
  auto* button = new QPushButton(QString::fromUtf8(label), parent);
  button->setObjectName(ControlSymbol(controlId));
  button->setAutoDefault(false);
  return button;
}

}  // namespace brevane
