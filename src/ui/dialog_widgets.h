#pragma once

// Pieces the configuration and hotfix windows share: link texts, report lists whose
// columns come from a model, the dialog-unit geometry of the window templates, and
// the byte-preserving path conversion.
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSize>
#include <QString>
#include <QTreeView>
#include <string>
#include <vector>

#include "app/list_column.h"

namespace brevane {

// A model's link text ("refer to <a>kb10402</a>.") as rich text: the rest is shown
// literally, the part between the tags is the link.
QString LinkRichText(const std::string& markup);

// A label showing a model's link text. Its link is reached by mouse and by Tab and
// activated by Enter; clicking it emits linkActivated, the window decides the rest.
QLabel* LinkLabel(const std::string& markup, const QString& symbol, QWidget* parent);

// A control's objectName, by which the usage hook records it and tests find it: its
// resource symbol, or the standard button's name ("IDOK" for res::IDOK).
QString ControlSymbol(int controlId);
// A push button named by its control's symbol, pressed by Enter only when it is the
// dialog's default.
QPushButton* SymbolButton(const char* label, int controlId, QWidget* parent);

// Paths keep their bytes: the file system's names are not necessarily UTF-8.
QString PathText(const std::string& path);
std::string PathOf(const QString& text);
// The model's text for a widget (an 8-bit text taken as UTF-8 where it is).
QString Text(const std::string& text);
// A sunken horizontal line: the edge between a window's white area and its own
// background, or between groups of boxes.
QFrame* Separator(QWidget* parent);

// A report-style list: whole rows, no tree decoration, and a tip with the whole text
// of a cell that its column cuts off.
QTreeView* ReportList(const QString& symbol, bool multipleSelection, QWidget* parent);

// Gives the list's columns the widths a model worked out for the client width
// TemplateClientWidth gave. The models count in the pixels of the templates'
// 8-point font; the widths grow with the font actually used, so that a MAC address
// still fits its column. A last column that the model sized to the rest of the
// width fills it exactly, whatever the rounding.
void ApplyColumnWidths(QTreeView* list, const std::vector<ListColumn>& columns, int templateClientWidth);
// The client width to ask a model for, in the templates' pixels.
int TemplateClientWidth(const QTreeView* list);

// A window template's size in dialog units, in pixels for the widget's font.
QSize DialogUnits(const QWidget* widget, int width, int height);

}  // namespace brevane
