// The grid's model: see book_model.h.
#include "app/book_model.h"

#include <algorithm>

#include "app/qt_platform.h"

namespace quelbin {

// Gives each BookColumn its Japanese heading in the grid; columnName gives the command-line name
// instead, through ColumnName.
QString ColumnLabel(BookColumn column) {
  switch (column) {
    case BookColumn::kCode:
      return QStringLiteral("郵便番号");
    case BookColumn::kPrefecture:
      return QStringLiteral("都道府県");
    case BookColumn::kCity:
      return QStringLiteral("市区町村");
    case BookColumn::kTown:
      return QStringLiteral("町域");
    case BookColumn::kNote:
      return QStringLiteral("備考");
    case BookColumn::kPrefectureKana:
      return QStringLiteral("都道府県（カナ）");
    case BookColumn::kCityKana:
      return QStringLiteral("市区町村（カナ）");
    case BookColumn::kTownKana:
      return QStringLiteral("町域（カナ）");
    case BookColumn::kCount:
      return QStringLiteral("件数");
    case BookColumn::kCandidates:
      return QStringLiteral("候補");
    case BookColumn::kOffice:
      return QStringLiteral("事業所");
    case BookColumn::kOfficeKana:
      return QStringLiteral("事業所（カナ）");
    case BookColumn::kStreet:
      return QStringLiteral("事業所の番地");
    case BookColumn::kJis:
      return QStringLiteral("地方公共団体コード");
    case BookColumn::kCandidateCodes:
      return QStringLiteral("候補の郵便番号");
    case BookColumn::kCodeCount:
      return QStringLiteral("候補の数");
    case BookColumn::kMatch:
      return QStringLiteral("一致");
    case BookColumn::kRest:
      return QStringLiteral("残り");
    case BookColumn::kVerdict:
      return QStringLiteral("照合");
    case BookColumn::kSuggested:
      return QStringLiteral("正しい郵便番号");
    case BookColumn::kStatus:
      return QStringLiteral("状態");
    case BookColumn::kSuccessor:
      return QStringLiteral("移転先");
    case BookColumn::kInput:
      return QStringLiteral("入力");
  }
  // Reached only for a value that none of the cases names, which gets an empty heading.
  return {};
}

BookModel::BookModel(QObject* parent) : QAbstractTableModel(parent) {}

// The model's rows are views into the answers' storage, so they are cleared before the old answers
// can go; shrink_to_fit also frees the capacity that a large earlier sheet left behind. A sheet
// with no columns still counts as one, so the input column exists; without a sheet there are none.
// Reserving expectedRows lets the block appends grow rows_ without reallocating.
void BookModel::reset(std::shared_ptr<const Sheet> sheet, std::shared_ptr<SheetAnswers> answers) {
  beginResetModel();
  sheet_ = std::move(sheet);
  answers_ = std::move(answers);
  rows_.clear();
  rows_.shrink_to_fit();
  firstRow_ = answers_ ? answers_->firstRow() : 0;
  sheetColumns_ = sheet_ ? static_cast<int>(std::max<std::size_t>(sheet_->columns(), 1)) : 0;
  if (answers_) rows_.reserve(expectedRows());
  endResetModel();
}

// The clamp keeps a header row on an empty sheet from wrapping around: 10 rows with firstRow_ 1
// give 9, and 0 rows with firstRow_ 1 give 0.
std::size_t BookModel::expectedRows() const {
  if (!sheet_ || !answers_) return 0;
  return sheet_->rows() - std::min(firstRow_, sheet_->rows());
}

// The range passed to beginInsertRows is inclusive. For example, 2048 rows already shown plus a
// block of 65536 inserts rows 2048 to 67583. An empty block returns early, since it would make an
// inverted range.
void BookModel::appendAnswers(std::vector<std::string_view>&& block) {
  if (block.empty()) return;
  const int first = static_cast<int>(rows_.size());
  beginInsertRows({}, first, first + static_cast<int>(block.size()) - 1);
  rows_.insert(rows_.end(), block.begin(), block.end());
  endInsertRows();
}

// Logical columns below sheetColumns_ are sheet cells; the rest index the answer columns. With 3
// sheet columns, column 4 is answer column 1.
GridColumn BookModel::gridColumn(int column) const {
  if (column < sheetColumns_) return {false, static_cast<std::size_t>(column)};
  return {true, static_cast<std::size_t>(column - sheetColumns_)};
}

// The result is a logical grid column, counted after the sheet's columns.
int BookModel::answerColumn(BookColumn column) const {
  if (!answers_) return -1;
  const std::vector<BookColumn>& columns = answers_->columns();
  const auto at = std::find(columns.begin(), columns.end(), column);
  if (at == columns.end()) return -1;
  return sheetColumns_ + static_cast<int>(at - columns.begin());
}

// Row 0 of the sheet is a header only when firstRow_ is nonzero. The view may point into scratch,
// so callers keep scratch alive while they use it.
std::string_view BookModel::headerCell(int column, std::string& scratch) const {
  if (firstRow_ == 0 || !sheet_ || sheet_->empty()) return {};
  return sheet_->cell(0, static_cast<std::size_t>(column), scratch);
}

// The sheet's answered column is always called input, whatever its header says. Any other sheet
// column takes its header text, and failing that column plus its 1-based number.
QString BookModel::columnName(int column) const {
  const GridColumn c = gridColumn(column);
  if (c.answer) return Utf8Text(ColumnName(answers_->columns()[c.index]));
  if (answers_ && c.index == answers_->settings().column) return QStringLiteral("input");
  std::string scratch;
  const std::string_view named = headerCell(column, scratch);
  if (!named.empty()) return Utf8Text(named);
  return QStringLiteral("column%1").arg(column + 1);
}

// Rows past rows_.size() are skipped, so a range that reaches beyond the rows answered so far
// copies only the answered ones. For example, the ranges (0,2) and (5,6) give the header line,
// then rows 0, 1 and 5.
std::string BookModel::copyText(std::span<const std::pair<std::size_t, std::size_t>> rows,
                                std::span<const int> columns) const {
  std::vector<GridColumn> grid;
  std::string out;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    grid.push_back(gridColumn(columns[i]));
    if (i > 0) out += '\t';
    AppendTsvField(out, columnName(columns[i]).toStdString());
  }
  out += '\n';
  for (const auto& [first, last] : rows) {
    for (std::size_t r = first; r < last && r < rows_.size(); ++r) {
      AppendGridRow(out, sheetRow(r), rows_[r], grid);
      out += '\n';
    }
  }
  return out;
}

// Counts only the rows answered so far, which grows with each appendAnswers call. This is not the
// sheet's row count.
int BookModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

// The answer columns are added only once answers exist.
int BookModel::columnCount(const QModelIndex& parent) const {
  if (parent.isValid() || !sheet_) return 0;
  return sheetColumns_ + (answers_ ? static_cast<int>(answers_->columns().size()) : 0);
}

// Only the display role is served. The QString is built here from the TSV field of either the
// answer row or the sheet row (skipping any header row via sheetRow).
QVariant BookModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid()) return {};
  const auto row = static_cast<std::size_t>(index.row());
  if (row >= rows_.size()) return {};
  const GridColumn c = gridColumn(index.column());
  std::string scratch;
  return Utf8Text(TsvFieldText(TsvField(c.answer ? rows_[row] : sheetRow(row), c.index), scratch));
}

// Vertical headers number from 1 at the first answered row, so with a header row the grid's row 1
// is the sheet's second line. A horizontal section's tooltip shows the command-line name; its
// display text shows the heading.
QVariant BookModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Vertical) {
    if (role == Qt::DisplayRole) return section + 1;
    return {};
  }
  if (section < 0 || section >= columnCount()) return {};
  const GridColumn c = gridColumn(section);
  if (role == Qt::ToolTipRole) return columnName(section);
  if (role != Qt::DisplayRole) return {};
  if (c.answer) return ColumnLabel(answers_->columns()[c.index]);
  std::string scratch;
  const std::string_view named = headerCell(section, scratch);
  if (!named.empty()) return Utf8Text(named);
  // A one-column sheet without a header has only the input column, so it is named for that.
  if (sheetColumns_ == 1) return QStringLiteral("入力");
  return QStringLiteral("列%1").arg(section + 1);
}

}  // namespace quelbin
