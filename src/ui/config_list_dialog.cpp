/*
 * Builds the configuration list window on the shared ListDialog base: a link, the report list, and
 * a column of Add, Edit, Remove, Import and Export buttons. Each button makes one ConfigListModel
 * call. After each call refresh() rereads the rows, the selection and the button states from the
 * model, and after Add and Edit the focus also moves where the model says. The model answers
 * column widths and link clicks too.
 */
#include "ui/config_list_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "ui/dialog_widgets.h"

namespace brevane {

namespace text = config_list_text;
using C = ConfigListControl;

namespace {

QPushButton* Button(const char* label, ConfigListControl control, QWidget* parent) {
  return SymbolButton(label, ConfigListControlId(control), parent);
}

// Below level 2 the list has no script column; its cell is never asked for.
QString CellText(const ConfigListRow& row, int column) {
  // Column 0 is the MAC address, 1 the type, and any other index the script.
  switch (column) {
    case 0: return Text(row.mac);
    case 1: return Text(row.type);
    default: return Text(row.script);
  }
}

}  // namespace

ConfigListDialog::ConfigListDialog(ConfigListModel& model, UsageEventFilter* usage, QWidget* parent)
    : ListDialog(model, ConfigListModel::DialogResource(), text::kTitle, parent),
      model_(model),
      items_(new ListItemModel<ConfigListRow>(CellText, this)) {
  QLabel* link = addLink(text::kKbLink, ConfigListControlId(C::KbLink));
  add_ = Button(text::kAdd, C::Add, this);
  edit_ = Button(text::kEdit, C::Edit, this);
  remove_ = Button(text::kRemove, C::Remove, this);
  import_ = Button(text::kImport, C::Import, this);
  export_ = Button(text::kExport, C::Export, this);
  addList(ConfigListControlId(C::List), ConfigListModel::MultipleSelection(), items_);

  auto* side = new QVBoxLayout;
  side->setSpacing(6);
  for (QPushButton* button : {add_, edit_, remove_}) side->addWidget(button);
  // The 12-pixel gap separates the editing buttons from the file buttons.
  side->addSpacing(12);
  for (QPushButton* button : {import_, export_}) side->addWidget(button);
  side->addStretch(1);
  auto* middle = new QHBoxLayout;
  middle->setSpacing(10);
  middle->addWidget(list_, 1);
  middle->addLayout(side);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(12, 12, 12, 12);
  root->setSpacing(10);
  root->addWidget(link);
  root->addLayout(middle, 1);
  root->addLayout(closingRow(text::kOk, text::kCancel));
  // Initial size from the template's 319 by 192 dialog units, in pixels of this font.
  resize(DialogUnits(this, 319, 192));

  watch(usage);
  connect(add_, &QPushButton::clicked, this, &ConfigListDialog::onAdd);
  connect(edit_, &QPushButton::clicked, this, &ConfigListDialog::onEdit);
  connect(remove_, &QPushButton::clicked, this, &ConfigListDialog::onRemove);
  connect(import_, &QPushButton::clicked, this, &ConfigListDialog::onImport);
  connect(export_, &QPushButton::clicked, this, &ConfigListDialog::onExport);

  // The list is filled before applyFocus, so a list that takes the focus already has its rows.
  refresh();
  applyFocus();
}

std::vector<ListColumn> ConfigListDialog::columns(int templateClientWidth) const {
  return model_.columns(templateClientWidth);
}

void ConfigListDialog::refresh() {
  showList(items_, model_.rows(), model_.selection());
  refreshButtons();
}

// Only Edit and Remove follow the model here; Add, Import and Export are never disabled.
void ConfigListDialog::refreshButtons() {
  edit_->setEnabled(model_.editEnabled());
  remove_->setEnabled(model_.removeEnabled());
}

void ConfigListDialog::applyFocus() {
  // The focus moves only for Add or the list; any other answer leaves it where it is.
  switch (model_.focus()) {
    case C::Add: add_->setFocus(); break;
    case C::List: list_->setFocus(); break;
    default: break;
  }
}

// Only the buttons are redone; the list already shows the operator's selection.
void ConfigListDialog::listSelectionChanged(std::vector<std::size_t> rows) {
  model_.selectRows(std::move(rows));
  refreshButtons();
}

// The control id is ignored because this window adds just one link; the model's string goes back
// to ListDialog.
std::string ConfigListDialog::linkClicked(int) {
  return model_.clickKbLink();
}

void ConfigListDialog::onAdd() {
  model_.pressAdd();
  refresh();
  applyFocus();
}

void ConfigListDialog::onEdit() {
  model_.EditSelectedAppliance();
  refresh();
  applyFocus();
}

// Remove, Import and Export redo the list but leave the focus alone.
void ConfigListDialog::onRemove() {
  model_.pressRemove();
  refresh();
}

void ConfigListDialog::onImport() {
  model_.pressImport();
  refresh();
}

void ConfigListDialog::onExport() {
  model_.pressExport();
  refresh();
}

}  // namespace brevane
