// The result list as the list view shows it: word, count and density, the first six rows
// optionally in the item colour. The rows are read in place, so a list of hundreds of thousands of
// words costs nothing to show.
#pragma once

#include <QAbstractTableModel>
#include <QColor>

#include "Density.h"

class RowsModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  static constexpr int kHighlightedRows = 6;

  explicit RowsModel(QObject* parent = nullptr);

  // The rows shown; the caller keeps them alive and calls Reset after changing them.
  void SetRows(const density::Rows* rows);
  // The base of the density column: the words counted by the scans that made the rows.
  void SetWordsCounted(std::int64_t wordsCounted) { wordsCounted_ = wordsCounted; }
  void Reset();
  void SetHighlight(bool on, const QColor& colour);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  const density::Rows* rows_ = nullptr;
  std::int64_t wordsCounted_ = 0;
  bool highlight_ = true;
  QColor colour_ = Qt::red;
};
