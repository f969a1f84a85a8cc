#include "ui/list_dialog.h"

#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QUrl>
#include <algorithm>

#include "ui/dialog_widgets.h"
#include "ui/list_item_model.h"
#include "ui/usage_event_filter.h"

namespace brevane {

ListDialog::ListDialog(ListWindowModel& model, int dialogResource, const char* title, QWidget* parent)
    : CenteredDialog(parent, Size::AsGiven), closing_(model) {
  setObjectName(ControlSymbol(dialogResource));
  setWindowTitle(QString::fromUtf8(title));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}

QLabel* ListDialog::addLink(const std::string& markup, int controlId) {
  QLabel* link = LinkLabel(markup, ControlSymbol(controlId), this);
  link->setWordWrap(true);
  links_.emplace_back(link, controlId);
  return link;
}

QTreeView* ListDialog::addList(int controlId, bool multipleSelection, ItemColumns* items) {
  items_ = items;
  list_ = ReportList(ControlSymbol(controlId), multipleSelection, this);
  // Before the usage hook watches the list: setModel replaces the selection model
  // that the hook connects to.
  list_->setModel(items);
  // A reset alone would drop the selection without a signal, and the usage hook
  // would miss the rows a refill deselects.
  connect(items, &QAbstractItemModel::modelAboutToBeReset, list_->selectionModel(),
          &QItemSelectionModel::clearSelection);
  // The filling column follows the list's width.
  list_->viewport()->installEventFilter(this);
  return list_;
}

QLayout* ListDialog::closingRow(const char* okText, const char* cancelText) {
  const ClosingButtons closing = MakeClosingButtons(okText, cancelText, this);
  ok_ = closing.accept;
  cancel_ = closing.reject;
  return closing.row;
}

void ListDialog::watch(UsageEventFilter* usage) {
  if (usage) usage->watch(this);
  for (const auto& [link, id] : links_) {
    connect(link, &QLabel::linkActivated, this, [this, id = id] {
      const std::string url = linkClicked(id);
      if (!url.empty()) QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
    });
  }
  connect(ok_, &QPushButton::clicked, this, [this] { onOk(); });
  connect(cancel_, &QPushButton::clicked, this, &ListDialog::reject);
  connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    std::vector<std::size_t> rows;
    for (const QModelIndex& index : list_->selectionModel()->selectedRows()) {
      rows.push_back(static_cast<std::size_t>(index.row()));
    }
    std::sort(rows.begin(), rows.end());
    listSelectionChanged(std::move(rows));
  });
  connect(list_, &QTreeView::doubleClicked, this, [this] { onActivated(); });
}

void ListDialog::showSelection(const std::vector<std::size_t>& rows) {
  QItemSelection wanted;
  for (const std::size_t row : rows) {
    const int at = static_cast<int>(row);
    wanted.select(items_->index(at, 0), items_->index(at, items_->columnCount() - 1));
  }
  QItemSelectionModel* selection = list_->selectionModel();
  // One change from what the view shows to what the model holds (none when they
  // agree): the window's handler hears the model's own selection, the usage hook
  // each row whose selection changed.
  selection->select(wanted, QItemSelectionModel::ClearAndSelect);
  if (!rows.empty()) {
    const QModelIndex first = items_->index(static_cast<int>(rows.front()), 0);
    selection->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
    list_->scrollTo(first);
  }
}

void ListDialog::refreshColumns() {
  const int width = TemplateClientWidth(list_);
  const std::vector<ListColumn> wanted = columns(width);
  std::vector<ItemColumn> headers;
  for (const ListColumn& column : wanted) headers.push_back(ItemColumnOf(column));
  items_->setColumns(std::move(headers));
  ApplyColumnWidths(list_, wanted, width);
}

bool ListDialog::eventFilter(QObject* watched, QEvent* event) {
  if (list_ && watched == list_->viewport() && event->type() == QEvent::Resize) refreshColumns();
  return CenteredDialog::eventFilter(watched, event);
}

void ListDialog::onOk() {
  closing_.pressOk();
  if (!closing_.isOpen()) done(closing_.result());
}

void ListDialog::reject() {
  closing_.pressCancel();
  done(closing_.result());
}

}  // namespace brevane
