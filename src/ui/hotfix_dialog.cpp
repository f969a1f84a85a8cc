/*
 * Binds a hotfix list window to a HotfixDialogModel through ListDialog's shared helpers. The
 * constructor builds the links, note, Import and Remove buttons, list and closing row. It then
 * calls watch(usage) before connecting its own buttons, so the usage hook hears each click first.
 * Each action forwards to the model and then calls refresh(), which reads the rows, the single
 * selected row and Remove's state back from the model. The model's busy callback drives an
 * application-wide wait cursor, and the destructor detaches that callback and restores the cursor.
 */
#include "ui/hotfix_dialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "ui/dialog_widgets.h"

namespace brevane {

namespace text = hotfix_dialog_text;
using C = HotfixDialogControl;

namespace {

// Wraps SymbolButton so that the button's control id always comes from the HotfixDialogControl
// enum.
QPushButton* Button(const char* label, HotfixDialogControl control, QWidget* parent) {
  return SymbolButton(label, HotfixDialogControlId(control), parent);
}

// Column 0 gives the row's number, 1 its base name, and any other index the directory; for
// example, column 2 yields PathText(row.directory).
QString CellText(const HotfixRow& row, int column) {
  switch (column) {
    case 0: return Text(row.number);
    case 1: return PathText(row.baseName);
    default: return PathText(row.directory);
  }
}

}  // namespace

HotfixDialog::HotfixDialog(HotfixDialogModel& model, UsageEventFilter* usage, QWidget* parent)
    : ListDialog(model, HotfixDialogModel::DialogResource(), text::kTitle, parent),
      model_(model),
      items_(new ListItemModel<HotfixRow>(CellText, this)) {
  QLabel* hotfixLink = addLink(text::kHotfixKbLink, HotfixDialogControlId(C::HotfixKbLink));
  QLabel* agentLink = addLink(text::kAgentKbLink, HotfixDialogControlId(C::AgentKbLink));
  auto* note = new QLabel(QString::fromUtf8(text::kOrderNote), this);
  note->setWordWrap(true);
  import_ = Button(text::kImport, C::Import, this);
  remove_ = Button(text::kRemove, C::Remove, this);
  // addList sets list_, which the layout below places; the item model keeps its rows, and the
  // model decides whether several rows may be selected.
  addList(HotfixDialogControlId(C::List), HotfixDialogModel::MultipleSelection(), items_);

  auto* actions = new QHBoxLayout;
  actions->addWidget(note, 1);
  actions->addWidget(import_, 0, Qt::AlignBottom);
  actions->addWidget(remove_, 0, Qt::AlignBottom);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(12, 12, 12, 12);
  root->setSpacing(10);
  root->addWidget(hotfixLink);
  root->addWidget(agentLink);
  root->addLayout(actions);
  root->addWidget(list_, 1);
  root->addLayout(closingRow(text::kOk, text::kCancel));
  // The template size in dialog units is converted for this window's font.
  resize(DialogUnits(this, 328, 288));

  // Runs after the list and closing row exist, because watch connects list_'s selection model, OK
  // and Cancel; running before the two connects below lets the usage hook connect to the buttons
  // first.
  watch(usage);
  connect(import_, &QPushButton::clicked, this, &HotfixDialog::onImport);
  connect(remove_, &QPushButton::clicked, this, &HotfixDialog::onRemove);
  // Inspecting packages blocks the window; the cursor says so before it does.
  model_.onBusyChanged([this](bool busy) { setBusy(busy); });

  // The list is filled before focus is chosen; Import gets the focus only when the model asks for
  // it.
  refresh();
  if (model_.focus() == C::Import) import_->setFocus();
}

HotfixDialog::~HotfixDialog() {
  // Detaches the callback so the model cannot call setBusy on a destroyed window; setBusy(false)
  // restores the cursor if a busy phase was still on.
  model_.onBusyChanged({});
  setBusy(false);
}

std::vector<ListColumn> HotfixDialog::columns(int templateClientWidth) const {
  return HotfixDialogModel::Columns(templateClientWidth);
}

void HotfixDialog::refresh() {
  const std::optional<std::size_t> selected = model_.selectedRow();
  // The model holds at most one selected row, so the view gets a one-element vector or an empty
  // one.
  showList(items_, model_.rows(), selected ? std::vector<std::size_t>{*selected} : std::vector<std::size_t>{});
  remove_->setEnabled(model_.removeEnabled());
}

void HotfixDialog::listSelectionChanged(std::vector<std::size_t> rows) {
  // Only the first row of the ascending list reaches the model; with rows {2, 5} selected, the
  // model selects row 2.
  model_.selectRow(rows.empty() ? std::nullopt : std::optional<std::size_t>(rows.front()));
  remove_->setEnabled(model_.removeEnabled());
}

std::string HotfixDialog::linkClicked(int controlId) {
  // Any id other than the hotfix link's is taken as the agent link.
  return model_.clickLink(controlId == HotfixDialogControlId(C::HotfixKbLink) ? C::HotfixKbLink : C::AgentKbLink);
}

void HotfixDialog::onImport() {
  model_.pressImport();
  refresh();
}

void HotfixDialog::onRemove() {
  model_.pressRemove();
  refresh();
}

void HotfixDialog::setBusy(bool busy) {
  // Keeps Qt's override-cursor stack balanced: each set is matched by exactly one restore, and a
  // repeated busy(true) pushes nothing.
  if (busy == busyCursor_) return;
  busyCursor_ = busy;
  if (busy) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}

}  // namespace brevane
