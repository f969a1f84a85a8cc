#include "ui/hotfix_dialog.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "app/hotfix_dialog_model.h"
#include "stats/resource_symbols.h"
#include "ui/center_window.h"
#include "ui/dialog_widgets.h"
#include "ui/usage_event_filter.h"

namespace brevane {

namespace text = hotfix_dialog_text;
using C = HotfixDialogControl;

namespace {

QString SymbolOf(HotfixDialogControl control) {
  return ControlSymbol(hotfixDialogControlId(control));
}

QPushButton* Button(const char* label, HotfixDialogControl control, QWidget* parent) {
  return SymbolButton(label, hotfixDialogControlId(control), parent);
}

}  // namespace

HotfixDialog::HotfixDialog(HotfixDialogModel& model, UsageEventFilter* usage, QWidget* parent)
    : CenteredDialog(parent, Size::AsGiven), model_(model) {
  setObjectName(QString::fromStdString(ResourceSymbolName(HotfixDialogModel::dialogResource())));
  setWindowTitle(QString::fromUtf8(text::kTitle));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  hotfixLink_ = LinkLabel(text::kHotfixKbLink, SymbolOf(C::HotfixKbLink), this);
  agentLink_ = LinkLabel(text::kAgentKbLink, SymbolOf(C::AgentKbLink), this);
  auto* note = new QLabel(QString::fromUtf8(text::kOrderNote), this);
  for (QLabel* label : {hotfixLink_, agentLink_, note}) label->setWordWrap(true);
  import_ = Button(text::kImport, C::Import, this);
  remove_ = Button(text::kRemove, C::Remove, this);
  list_ = ReportList(SymbolOf(C::List), HotfixDialogModel::multipleSelection(), this);
  ok_ = Button(text::kOk, C::Ok, this);
  ok_->setDefault(true);
  cancel_ = Button(text::kCancel, C::Cancel, this);

  auto* actions = new QHBoxLayout;
  actions->addWidget(note, 1);
  actions->addWidget(import_, 0, Qt::AlignBottom);
  actions->addWidget(remove_, 0, Qt::AlignBottom);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(12, 12, 12, 12);
  root->setSpacing(10);
  root->addWidget(hotfixLink_);
  root->addWidget(agentLink_);
  root->addLayout(actions);
  root->addWidget(list_, 1);
  root->addLayout(buttons);
  resize(DialogUnits(this, 328, 288));

  // The usage hook sees every click before the window acts on it.
  if (usage) usage->watch(this);

  connect(hotfixLink_, &QLabel::linkActivated, this, [this] { onLink(hotfixLink_); });
  connect(agentLink_, &QLabel::linkActivated, this, [this] { onLink(agentLink_); });
  connect(import_, &QPushButton::clicked, this, &HotfixDialog::onImport);
  connect(remove_, &QPushButton::clicked, this, &HotfixDialog::onRemove);
  connect(ok_, &QPushButton::clicked, this, &HotfixDialog::onOk);
  connect(cancel_, &QPushButton::clicked, this, &HotfixDialog::reject);
  connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &HotfixDialog::onSelectionChanged);
  // The "Path" column fills the list, whatever its width.
  list_->viewport()->installEventFilter(this);
  // Inspecting packages blocks the window; the cursor says so before it does.
  model_.onBusyChanged([this](bool busy) { setBusy(busy); });

  refresh();
  if (model_.focus() == C::Import) import_->setFocus();
}

HotfixDialog::~HotfixDialog() {
  model_.onBusyChanged({});
  setBusy(false);
}

void HotfixDialog::refreshColumns() {
  const int width = TemplateClientWidth(list_);
  ApplyColumns(list_, HotfixDialogModel::columns(width), width);
}

void HotfixDialog::refresh() {
  syncing_ = true;
  QList<QStringList> rows;
  for (const HotfixRow& row : model_.rows()) {
    rows.append({QString::fromStdString(row.number), PathText(row.baseName), PathText(row.directory)});
  }
  refreshColumns();
  if (rows != RowTexts(list_)) {
    list_->clear();
    for (const QStringList& texts : rows) list_->addTopLevelItem(new QTreeWidgetItem(texts));
    refreshColumns();
  }
  const std::optional<std::size_t> selected = model_.selectedRow();
  for (int row = 0; row < list_->topLevelItemCount(); ++row) {
    QTreeWidgetItem* item = list_->topLevelItem(row);
    const bool on = selected && *selected == static_cast<std::size_t>(row);
    if (item->isSelected() != on) item->setSelected(on);
  }
  syncing_ = false;
  remove_->setEnabled(model_.removeEnabled());
}

void HotfixDialog::onSelectionChanged() {
  if (syncing_) return;
  const QModelIndexList rows = list_->selectionModel()->selectedRows();
  if (rows.isEmpty()) {
    model_.selectRow(std::nullopt);
  } else {
    model_.selectRow(static_cast<std::size_t>(rows.front().row()));
  }
  remove_->setEnabled(model_.removeEnabled());
}

void HotfixDialog::onLink(QLabel* link) {
  const std::string url = model_.clickLink(link == hotfixLink_ ? C::HotfixKbLink : C::AgentKbLink);
  if (!url.empty()) QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
}

void HotfixDialog::onImport() {
  model_.pressImport();
  refresh();
}

void HotfixDialog::onRemove() {
  model_.pressRemove();
  refresh();
}

void HotfixDialog::onOk() {
  model_.pressOk();
  if (!model_.isOpen()) done(model_.result());
}

void HotfixDialog::reject() {
  model_.pressCancel();
  done(model_.result());
}

void HotfixDialog::setBusy(bool busy) {
  if (busy == busyCursor_) return;
  busyCursor_ = busy;
  if (busy) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}

bool HotfixDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list_->viewport() && event->type() == QEvent::Resize) refreshColumns();
  return QDialog::eventFilter(watched, event);
}

}  // namespace brevane
