#pragma once

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>

namespace brevane {

// Whether a combo box that just lost the focus lost it only to its own drop-down
// list: opening the list moves Qt's focus into it (first with the popup reason,
// then with no particular one), but the operator has not left the box.
inline bool FocusWentToOwnDropDown(const QComboBox* combo) {
  const QWidget* focus = QApplication::focusWidget();
  const QAbstractItemView* view = combo->view();
  return focus && view && (focus == view || view->isAncestorOf(focus));
}

}  // namespace brevane
