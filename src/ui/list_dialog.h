#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "app/list_column.h"
#include "app/list_window_model.h"
#include "ui/center_window.h"
#include "ui/list_item_model.h"

class QLabel;
class QLayout;
class QPushButton;
class QTreeView;

namespace brevane {

class UsageEventFilter;

// What the configuration and hotfix windows share: help links above a report list,
// OK and Cancel at the bottom right, the usage hook watching every control, and the
// list's selection handed to the window's model.
//
// A subclass builds its controls with the helpers below, lays them out, and then
// calls watch(): the usage hook must connect to the controls (the list's selection
// model among them) before the window does, so that it records a click before the
// window acts on it.
class ListDialog : public CenteredDialog {
 public:
  ListDialog(ListWindowModel& model, int dialogResource, const char* title, QWidget* parent);

 protected:
  // A help link; activating it asks linkClicked for the address to open.
  QLabel* addLink(const std::string& markup, int controlId);
  // The report list, over the item model the window keeps its rows in.
  QTreeView* addList(int controlId, bool multipleSelection, ItemColumns* items);
  // The row with OK (the default) and Cancel.
  QLayout* closingRow(const char* okText, const char* cancelText);
  // Records the window's events from now on, then connects the shared controls.
  void watch(UsageEventFilter* usage);

  // Shows the model's rows and selection after an action. Rows that changed refill
  // the list, which first drops its selection row by row, as the usage hook hears
  // it; the selection is passed by value since dropping it reaches the model too.
  template <typename Row>
  void showList(ListItemModel<Row>* items, const std::vector<Row>& rows, std::vector<std::size_t> selected) {
    refreshColumns();
    items->setRows(rows);
    // Rows may have brought a scroll bar, and with it another client width.
    refreshColumns();
    showSelection(selected);
  }
  // The list's columns for its client width in the templates' pixels: the headers
  // go to the item model, the widths to the view.
  virtual std::vector<ListColumn> columns(int templateClientWidth) const = 0;

  // The list's selection changed, by the operator or by showSelection: the rows now
  // selected, ascending.
  virtual void listSelectionChanged(std::vector<std::size_t> rows) = 0;
  // Gives the address to open, or "" for none.
  virtual std::string linkClicked(int controlId) = 0;
  // A double click on a row.
  virtual void onActivated() {}

  bool eventFilter(QObject* watched, QEvent* event) override;
  void reject() override;  // Cancel, Esc and the close box

  QTreeView* list_ = nullptr;

 private:
  // OK closes the window only when the model has closed.
  void onOk();
  // Selects exactly these rows, the first of them current. The view's selection
  // signals go to the usage hook and to listSelectionChanged, as the operator's
  // clicks do.
  void showSelection(const std::vector<std::size_t>& rows);
  void refreshColumns();

  ItemColumns* items_ = nullptr;
  ListWindowModel& closing_;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
  std::vector<std::pair<QLabel*, int>> links_;
};

}  // namespace brevane
