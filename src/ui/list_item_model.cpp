/*
 * Holds the headers and alignments of a table model's columns and picks the lightest notification
 * when they change. Equal columns cause nothing to happen, a different count resets the model, and
 * the same count emits header and alignment changes only.
 */
#include "ui/list_item_model.h"

namespace brevane {

ItemColumn ItemColumnOf(const ListColumn& column) {
  // A right or left horizontal alignment, always combined with vertical centring.
  return {QString::fromStdString(column.header),
          (column.rightAligned ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter};
}

void ItemColumns::setColumns(std::vector<ItemColumn> columns) {
  // Equal columns return early, so repeated calls on each viewport resize do not repaint.
  if (columns == columns_) return;
  if (columns.size() != columns_.size()) {
    // A different count changes the view's sections, so a reset is needed; for example, going from
    // 2 to 3 columns.
    beginResetModel();
    columns_ = std::move(columns);
    endResetModel();
    return;
  }
  columns_ = std::move(columns);
  const int last = columnCount() - 1;
  emit headerDataChanged(Qt::Horizontal, 0, last);
  // Skipped with no rows, where index(0, 0) would be invalid; only the alignment role of the cells
  // can have changed.
  if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, last), {Qt::TextAlignmentRole});
}

int ItemColumns::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant ItemColumns::headerData(int section, Qt::Orientation orientation, int role) const {
  // Vertical headers and out-of-range sections give an empty QVariant.
  if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
  const ItemColumn& column = columns_[static_cast<std::size_t>(section)];
  switch (role) {
    case Qt::DisplayRole: return column.header;
    case Qt::TextAlignmentRole: return static_cast<int>(column.alignment.toInt());
    default: return {};
  }
}

}  // namespace brevane
