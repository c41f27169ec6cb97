// The grid's model: the rows of a sheet (what the user pasted or opened, as
// UTF-8 bytes) and, per row, a view of its answer row, which SheetAnswers
// keeps (most of them in the per-code table of finished rows). Rows arrive
// a block at a time as they are answered; a cell's QString is made only
// when the view asks for it. The columns are the sheet's cells, then every
// answer column of the direction; the view hides and moves them.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "convert/sheet.h"
#include "convert/sheet_answers.h"

namespace quelbin {

// A column's heading in the grid, 郵便番号 for code and so on.
QString ColumnLabel(BookColumn column);

class BookModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit BookModel(QObject* parent = nullptr);

  // Starts over with `sheet`, answered by `answers` (null: none yet, the
  // sheet's rows shown without answers); no rows until appendAnswers.
  void reset(std::shared_ptr<const Sheet> sheet, std::shared_ptr<SheetAnswers> answers);
  // Appends the next rows, answered: `block` holds a view per row.
  void appendAnswers(std::vector<std::string_view>&& block);

  const std::shared_ptr<const Sheet>& sheet() const { return sheet_; }
  const std::shared_ptr<SheetAnswers>& answers() const { return answers_; }
  // The answer of each row shown.
  const std::vector<std::string_view>& answerRows() const { return rows_; }
  // The sheet's columns (before the answer columns).
  int sheetColumns() const { return sheetColumns_; }
  // The rows the sheet has to answer (those shown once all have come).
  std::size_t expectedRows() const;

  // What stands in a column of the grid, its name in the command line's
  // output (input for the sheet's answered column) and its logical index
  // for an answer column (-1: not offered).
  GridColumn gridColumn(int column) const;
  QString columnName(int column) const;
  int answerColumn(BookColumn column) const;

  // The rows [first, last) (each pair) of `columns` as TSV lines ending in
  // LF, after a header line of the columns' names: what Ctrl+C copies.
  std::string copyText(std::span<const std::pair<std::size_t, std::size_t>> rows,
                       std::span<const int> columns) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

 private:
  std::string_view sheetRow(std::size_t row) const { return sheet_->row(firstRow_ + row); }
  // The sheet's own name for a column, from its header row; empty without.
  std::string_view headerCell(int column, std::string& scratch) const;

  std::shared_ptr<const Sheet> sheet_;
  std::shared_ptr<SheetAnswers> answers_;
  std::vector<std::string_view> rows_;  // an answer per row shown
  std::size_t firstRow_ = 0;            // 1 past a header row
  int sheetColumns_ = 0;
};

}  // namespace quelbin
