#pragma once

#include <QObject>
#include <QString>
#include <optional>

#include "stats/usage_stats.h"

class QWidget;

namespace brevane {

class Clock;
class UsageLog;

// The control identifier a widget's objectName stands for: its row in the resource
// symbol table ("ID_GO" is 1004), or a dialog's standard button ("IDOK" 1,
// "IDCANCEL" 2); nothing for a name that is neither.
std::optional<int> ControlIdOf(const QString& objectName);

// The generic usage hook: turns the Qt events of the watched windows into the
// platform-neutral WindowEvent and records it before the window acts on it.
//   - the first show of a window: InitDialog;
//   - a close asked by the window system (the title bar's close button): Close;
//   - a click on a button, radio button or check box: Command, "button pressed";
//   - the operator choosing an entry of a combo box: Command, "combobox selection
//     changed";
//   - focus entering or leaving a combo box or an edit field: Command, with the
//     combo box's or edit field's code;
//   - a click or double click on a list, each row whose selection changes (twice:
//     changing, then changed), and a click on a link: Notify.
// Controls are named by their objectName (the resource symbol). Installed once on
// the application; a window opts in with watch().
class UsageEventFilter final : public QObject {
  Q_OBJECT
 public:
  UsageEventFilter(UsageLog& log, const Clock& clock, QObject* parent = nullptr);

  // Records this window's events from now on. Call it once the window's controls
  // exist (a list's model set) and before the window connects its own handlers to them: Qt calls the
  // handlers of a signal in the order they were connected, so the click is recorded
  // before the window acts on it (and before any dialog the action opens records
  // its own events).
  void watch(QWidget* window);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void record(QWidget* window, WindowMessage message, const QObject* control = nullptr, int code = 0);

  UsageLog& log_;
  const Clock& clock_;
};

}  // namespace brevane
