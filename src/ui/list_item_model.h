#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <vector>

#include "app/list_column.h"

namespace brevane {

// A column of a list as its item model tells the view: the header and the
// alignment of the header and of every cell below it.
struct ItemColumn {
  QString header;
  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
  friend bool operator==(const ItemColumn&, const ItemColumn&) = default;
};

ItemColumn ItemColumnOf(const ListColumn& column);

// The columns of a list's item model, whatever its rows.
class ItemColumns : public QAbstractTableModel {
 public:
  using QAbstractTableModel::QAbstractTableModel;

  // A change of the column count resets the model; new headers only repaint.
  void setColumns(std::vector<ItemColumn> columns);

  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 protected:
  Qt::Alignment alignment(int column) const { return columns_[static_cast<std::size_t>(column)].alignment; }

 private:
  std::vector<ItemColumn> columns_;
};

// Qt's item model over the rows of a window's Qt-free model: one item row per row
// value, its cells the texts `cellText` makes of it. A cell's tip is its whole text
// (a view may show it only when its column cuts the text off).
//
// setRows takes the model's rows after each action and resets the item model only
// when they changed, so that an action that changed no row leaves the view and its
// selection alone. A reset alone drops the view's selection without a signal
// (ListDialog clears it first, so that the usage hook hears it); the window then
// selects again what its model has selected.
template <typename Row>
class ListItemModel final : public ItemColumns {
 public:
  using CellText = QString (*)(const Row& row, int column);

  ListItemModel(CellText cellText, QObject* parent) : ItemColumns(parent), cellText_(cellText) {}

  void setRows(const std::vector<Row>& rows) {
    if (rows == rows_) return;
    beginResetModel();
    rows_ = rows;
    endResetModel();
  }
  // A row added at the end, as a job reports its steps one by one.
  int appendRow(Row row) {
    const int at = rowCount();
    beginInsertRows({}, at, at);
    rows_.push_back(std::move(row));
    endInsertRows();
    return at;
  }
  // One row's new values, in place: the view keeps its selection.
  void setRow(int at, Row row) {
    if (at < 0 || at >= rowCount()) return;
    rows_[static_cast<std::size_t>(at)] = std::move(row);
    emit dataChanged(index(at, 0), index(at, columnCount() - 1));
  }
  const std::vector<Row>& rows() const { return rows_; }

  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
    switch (role) {
      case Qt::DisplayRole:
      case Qt::ToolTipRole: return cellText_(rows_[static_cast<std::size_t>(index.row())], index.column());
      case Qt::TextAlignmentRole: return static_cast<int>(alignment(index.column()).toInt());
      default: return {};
    }
  }

 private:
  CellText cellText_;
  std::vector<Row> rows_;
};

}  // namespace brevane
