/*
 * Shows a borrowed list of rows as a three-column table: the word, its count, and its density
 * against the words counted. The rows are never copied; SetRows and Reset announce a full model
 * reset, so views ask again for the count and the cells after the owner changes the list.
 * SetHighlight colours the text of at most the first kHighlightedRows rows and tells views about
 * those cells only.
 */
#include "RowsModel.h"

#include <algorithm>
#include <limits>

RowsModel::RowsModel(QObject* parent) : QAbstractTableModel(parent) {}

void RowsModel::SetRows(const density::Rows* rows) {
  beginResetModel();
  rows_ = rows;
  endResetModel();
}

void RowsModel::Reset() {
  beginResetModel();
  endResetModel();
}

void RowsModel::SetHighlight(bool on, const QColor& colour) {
  // An unchanged setting sends no signal, so views do not repaint for nothing.
  if (on == highlight_ && colour == colour_) return;
  highlight_ = on;
  colour_ = colour;
  // With 4 rows last is 3 and rows 0 to 3 are announced; with no rows last is -1 and nothing is
  // sent.
  const int last = std::min(rowCount(), kHighlightedRows) - 1;
  if (last >= 0) emit dataChanged(index(0, 0), index(last, 2), {Qt::ForegroundRole});
}

int RowsModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() || !rows_) return 0;
  // Qt counts rows in int, so a longer list is shown only up to the int maximum.
  return int(std::min<std::size_t>(rows_->size(), std::numeric_limits<int>::max()));
}

int RowsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 3; }

QVariant RowsModel::data(const QModelIndex& index, int role) const {
  // The row check keeps the lookup inside the list.
  if (!index.isValid() || !rows_ || index.row() >= rowCount()) return {};
  const density::Row& row = (*rows_)[std::size_t(index.row())];
  switch (role) {
    case Qt::DisplayRole:
      if (index.column() == 0) return QString::fromUtf8(row.word.data(), qsizetype(row.word.size()));
      if (index.column() == 1) return QString::number(row.count);
      // The density column is worked out from the row's count and wordsCounted_ whenever a cell is
      // asked for.
      return QString::fromStdString(density::DensityText(row.count, wordsCounted_)) +
             QStringLiteral(" %");
    case Qt::ForegroundRole:
      if (highlight_ && index.row() < kHighlightedRows) return colour_;
      return {};
    case Qt::TextAlignmentRole:
      return int(Qt::AlignLeft | Qt::AlignVCenter);
    default:
      return {};
  }
}

QVariant RowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  if (section == 0) return QStringLiteral("Text");
  if (section == 1) return QStringLiteral("Appears this many times");
  if (section == 2) return QStringLiteral("Density");
  return {};
}
