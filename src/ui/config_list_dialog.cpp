#include "ui/config_list_dialog.h"

#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "app/config_list_model.h"
#include "stats/resource_symbols.h"
#include "ui/center_window.h"
#include "ui/dialog_widgets.h"
#include "ui/usage_event_filter.h"

namespace brevane {

namespace text = config_list_text;
using C = ConfigListControl;

namespace {

QString SymbolOf(ConfigListControl control) {
  return ControlSymbol(configListControlId(control));
}

QPushButton* Button(const char* label, ConfigListControl control, QWidget* parent) {
  return SymbolButton(label, configListControlId(control), parent);
}

}  // namespace

ConfigListDialog::ConfigListDialog(ConfigListModel& model, UsageEventFilter* usage, QWidget* parent)
    : CenteredDialog(parent, Size::AsGiven), model_(model) {
  setObjectName(QString::fromStdString(ResourceSymbolName(ConfigListModel::dialogResource())));
  setWindowTitle(QString::fromUtf8(text::kTitle));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  link_ = LinkLabel(text::kKbLink, SymbolOf(C::KbLink), this);
  link_->setWordWrap(true);
  add_ = Button(text::kAdd, C::Add, this);
  edit_ = Button(text::kEdit, C::Edit, this);
  remove_ = Button(text::kRemove, C::Remove, this);
  import_ = Button(text::kImport, C::Import, this);
  export_ = Button(text::kExport, C::Export, this);
  list_ = ReportList(SymbolOf(C::List), ConfigListModel::multipleSelection(), this);
  ok_ = Button(text::kOk, C::Ok, this);
  ok_->setDefault(true);
  cancel_ = Button(text::kCancel, C::Cancel, this);

  auto* side = new QVBoxLayout;
  side->setSpacing(6);
  for (QPushButton* button : {add_, edit_, remove_}) side->addWidget(button);
  side->addSpacing(12);
  for (QPushButton* button : {import_, export_}) side->addWidget(button);
  side->addStretch(1);
  auto* middle = new QHBoxLayout;
  middle->setSpacing(10);
  middle->addWidget(list_, 1);
  middle->addLayout(side);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(12, 12, 12, 12);
  root->setSpacing(10);
  root->addWidget(link_);
  root->addLayout(middle, 1);
  root->addLayout(buttons);
  resize(DialogUnits(this, 319, 192));

  // The usage hook sees every click before the window acts on it.
  if (usage) usage->watch(this);

  connect(link_, &QLabel::linkActivated, this, &ConfigListDialog::onLink);
  connect(add_, &QPushButton::clicked, this, &ConfigListDialog::onAdd);
  connect(edit_, &QPushButton::clicked, this, &ConfigListDialog::onEdit);
  connect(remove_, &QPushButton::clicked, this, &ConfigListDialog::onRemove);
  connect(import_, &QPushButton::clicked, this, &ConfigListDialog::onImport);
  connect(export_, &QPushButton::clicked, this, &ConfigListDialog::onExport);
  connect(ok_, &QPushButton::clicked, this, &ConfigListDialog::onOk);
  connect(cancel_, &QPushButton::clicked, this, &ConfigListDialog::reject);
  connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &ConfigListDialog::onSelectionChanged);
  connect(list_, &QTreeWidget::itemDoubleClicked, this, &ConfigListDialog::onEdit);
  // The filling column follows the list's width.
  list_->viewport()->installEventFilter(this);

  refresh();
  applyFocus();
}

void ConfigListDialog::refreshColumns() {
  const int width = TemplateClientWidth(list_);
  ApplyColumns(list_, model_.columns(width), width);
}

void ConfigListDialog::refreshRows() {
  QList<QStringList> rows;
  const bool script = model_.columns(TemplateClientWidth(list_)).size() > 2;
  for (const ConfigListRow& row : model_.rows()) {
    QStringList texts{QString::fromStdString(row.mac), QString::fromStdString(row.type)};
    if (script) texts.append(QString::fromStdString(row.script));
    rows.append(texts);
  }
  if (rows != RowTexts(list_)) {
    list_->clear();
    for (const QStringList& texts : rows) list_->addTopLevelItem(new QTreeWidgetItem(texts));
  }

  const std::vector<std::size_t>& selected = model_.selection();
  QItemSelectionModel* selection = list_->selectionModel();
  for (int row = 0; row < list_->topLevelItemCount(); ++row) {
    QTreeWidgetItem* item = list_->topLevelItem(row);
    const bool on = std::find(selected.begin(), selected.end(), static_cast<std::size_t>(row)) != selected.end();
    if (item->isSelected() != on) item->setSelected(on);
  }
  if (!selected.empty()) {
    const QModelIndex first = list_->model()->index(static_cast<int>(selected.front()), 0);
    selection->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
    list_->scrollTo(first);
  }
}

void ConfigListDialog::refresh() {
  syncing_ = true;
  refreshColumns();
  refreshRows();
  refreshColumns();
  syncing_ = false;
  edit_->setEnabled(model_.editEnabled());
  remove_->setEnabled(model_.removeEnabled());
}

void ConfigListDialog::applyFocus() {
  switch (model_.focus()) {
    case C::Add: add_->setFocus(); break;
    case C::List: list_->setFocus(); break;
    default: break;
  }
}

void ConfigListDialog::onSelectionChanged() {
  if (syncing_) return;
  std::vector<std::size_t> rows;
  for (const QModelIndex& index : list_->selectionModel()->selectedRows()) {
    rows.push_back(static_cast<std::size_t>(index.row()));
  }
  model_.selectRows(std::move(rows));
  edit_->setEnabled(model_.editEnabled());
  remove_->setEnabled(model_.removeEnabled());
}

void ConfigListDialog::onLink() {
  QDesktopServices::openUrl(QUrl(QString::fromStdString(model_.clickKbLink())));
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

void ConfigListDialog::onOk() {
  model_.pressOk();
  done(model_.result());
}

void ConfigListDialog::reject() {
  model_.pressCancel();
  done(model_.result());
}

bool ConfigListDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list_->viewport() && event->type() == QEvent::Resize) refreshColumns();
  return QDialog::eventFilter(watched, event);
}

}  // namespace brevane
