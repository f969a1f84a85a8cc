#include "ui/usage_event_filter.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

#include "stats/resource_symbols.h"
#include "ui/combo_focus.h"

namespace brevane {

namespace {

constexpr const char* kWatched = "brevaneUsageWatched";
constexpr const char* kInitRecorded = "brevaneUsageInitRecorded";
constexpr int kMaxTitle = 255;

bool IsWatched(const QWidget* window) {
  return window && window->property(kWatched).toBool();
}

// The control that owns a focus change: an editable combo box's edit field counts
// as the combo box.
QWidget* FocusControl(QWidget* widget) {
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    if (auto* combo = qobject_cast<QComboBox*>(edit->parentWidget())) return combo;
  }
  return widget;
}

std::optional<int> FocusCode(const QWidget* control, bool in) {
  if (qobject_cast<const QComboBox*>(control)) return in ? notify::kComboSetFocus : notify::kComboKillFocus;
  if (qobject_cast<const QLineEdit*>(control) || qobject_cast<const QPlainTextEdit*>(control) ||
      qobject_cast<const QTextEdit*>(control)) {
    return in ? notify::kEditSetFocus : notify::kEditKillFocus;
  }
  return std::nullopt;
}

}  // namespace

std::optional<int> ControlIdOf(const QString& objectName) {
  if (objectName.isEmpty()) return std::nullopt;
  const QByteArray name = objectName.toLatin1();
  for (const auto table : {ResourceSymbolTable(), StandardButtonSymbols()}) {
    for (const ResourceSymbol& symbol : table) {
      if (name == symbol.name) return symbol.id;
    }
  }
  return std::nullopt;
}

UsageEventFilter::UsageEventFilter(UsageLog& log, const Clock& clock, QObject* parent)
    : QObject(parent), log_(log), clock_(clock) {}

void UsageEventFilter::watch(QWidget* window) {
  window->setProperty(kWatched, true);
  for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
    connect(button, &QAbstractButton::clicked, this,
            [this, button] { record(button->window(), WindowMessage::Command, button, notify::kButtonClicked); });
  }
  for (QComboBox* combo : window->findChildren<QComboBox*>()) {
    connect(combo, &QComboBox::activated, this,
            [this, combo] { record(combo->window(), WindowMessage::Command, combo, notify::kComboSelectionChanged); });
  }
  // List views, named by their objectName; a combo box's own drop-down list is not one.
  for (QAbstractItemView* view : window->findChildren<QAbstractItemView*>()) {
    if (view->objectName().isEmpty()) continue;
    connect(view, &QAbstractItemView::clicked, this,
            [this, view] { record(view->window(), WindowMessage::Notify, view, notify::kClick); });
    connect(view, &QAbstractItemView::doubleClicked, this,
            [this, view] { record(view->window(), WindowMessage::Notify, view, notify::kDoubleClick); });
    if (QItemSelectionModel* selection = view->selectionModel()) {
      // Per row whose selection changed, as a list reports each item: that it is
      // changing, then that it has changed; both count as an item change.
      connect(selection, &QItemSelectionModel::selectionChanged, this,
              [this, view](const QItemSelection& selected, const QItemSelection& deselected) {
                for (const QItemSelection* change : {&deselected, &selected}) {
                  for (const QItemSelectionRange& range : *change) {
                    for (int row = range.top(); row <= range.bottom(); ++row) {
                      for (const int code : {notify::kListItemChanging, notify::kListItemChanged}) {
                        record(view->window(), WindowMessage::Notify, view, code);
                      }
                    }
                  }
                }
              });
    }
  }
  // A link is clicked as a list is: a "notify click" of its own control.
  for (QLabel* link : window->findChildren<QLabel*>()) {
    if (link->objectName().isEmpty()) continue;
    connect(link, &QLabel::linkActivated, this,
            [this, link] { record(link->window(), WindowMessage::Notify, link, notify::kClick); });
  }
}

void UsageEventFilter::record(QWidget* window, WindowMessage message, const QObject* control, int code) {
  if (!IsWatched(window) || log_.genericFull()) return;
  WindowEvent event;
  event.dialogTitle = window->windowTitle().left(kMaxTitle).toStdString();
  event.message = message;
  event.code = code;
  if (control) {
    const std::optional<int> id = ControlIdOf(control->objectName());
    if (!id) return;  // a control without a symbol of its own is not recorded
    event.controlId = *id;
  }
  RecordWindowEvent(log_, clock_, event);
}

bool UsageEventFilter::eventFilter(QObject* watched, QEvent* event) {
  if (!watched->isWidgetType()) return false;
  auto* widget = static_cast<QWidget*>(watched);
  QWidget* window = widget->window();
  if (!IsWatched(window)) return false;

  switch (event->type()) {
    case QEvent::Show:
      // A window that is hidden and shown again (during a write) is not opened anew.
      if (widget == window && !window->property(kInitRecorded).toBool()) {
        window->setProperty(kInitRecorded, true);
        record(window, WindowMessage::InitDialog);
      }
      break;
    case QEvent::Close:
      // Only the window system's close request: a dialog that ends itself also
      // closes, but nobody pressed its close button.
      if (widget == window && event->spontaneous()) record(window, WindowMessage::Close);
      break;
    case QEvent::FocusIn:
    case QEvent::FocusOut: {
      // A combo box's own drop-down takes the focus for a moment; that is no change.
      if (static_cast<QFocusEvent*>(event)->reason() == Qt::PopupFocusReason) break;
      QWidget* control = FocusControl(widget);
      if (auto* combo = qobject_cast<QComboBox*>(control); combo && FocusWentToOwnDropDown(combo)) break;
      if (std::optional<int> code = FocusCode(control, event->type() == QEvent::FocusIn)) {
        record(window, WindowMessage::Command, control, *code);
      }
      break;
    }
    default: break;
  }
  return false;
}

}  // namespace brevane
