// A sheet of cells as the address-book window holds what a user pasted or
// opened: rows of UTF-8 cells, each row kept as one run of tab-separated
// values in the form the command line writes TSV (a cell holding a tab, a
// quote, CR or LF in double quotes, its quotes doubled), the rows back to
// back in one text. A million rows of codes take their bytes and one offset
// each; a cell's text is found when it is asked for.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelbin {

// Walks the cells of a row in that form, each as it stands (quoted or not).
class TsvFieldWalker {
 public:
  explicit TsvFieldWalker(std::string_view row) : rest_(row) {}
  // The next cell; false after the last. Every row has at least one cell.
  bool next(std::string_view& raw);

 private:
  std::string_view rest_;
  bool done_ = false;
};

// The text of a cell as it stands in a row: itself, or for a quoted one its
// inside with the doubled quotes made single (in `scratch`).
std::string_view TsvFieldText(std::string_view raw, std::string& scratch);

// The `index`th cell of a row (from 0) as it stands; empty beyond its last.
std::string_view TsvField(std::string_view row, std::size_t index);

// Appends `text` as a cell of that form.
void AppendTsvField(std::string& out, std::string_view text);

class Sheet {
 public:
  std::size_t rows() const { return starts_.size() - 1; }
  // The most cells that a row holds.
  std::size_t columns() const { return columns_; }
  bool empty() const { return rows() == 0; }

  // The row's cells in the form above, joined by tabs.
  std::string_view row(std::size_t i) const {
    return std::string_view(text_).substr(starts_[i], starts_[i + 1] - starts_[i]);
  }
  // The text of a cell (from 0); empty where the row is shorter. A view of
  // the sheet, or of `scratch` for a quoted cell.
  std::string_view cell(std::size_t row, std::size_t column, std::string& scratch) const {
    return TsvFieldText(TsvField(this->row(row), column), scratch);
  }

  // Appends a row of cells (UTF-8 text).
  void addRow(std::span<const std::string_view> cells);
  // Appends a row already in the form above, of `cells` cells.
  void addFormedRow(std::string_view text, std::size_t cells);
  void reserve(std::size_t rows, std::size_t bytes);

  // A workbook's number of five or six digits (10000, 600093.0) is a code
  // whose leading zeros the spreadsheet dropped when it stands in a column
  // of codes, and its number elsewhere. Such cells are marked as they are
  // read (in order: a row's cells after the rows before it); which column
  // holds codes is known only later.
  void markDroppedZeros(std::size_t row, std::size_t column);
  bool droppedZeros(std::size_t row, std::size_t column) const;
  // Whether a cell of one of `columns` is marked.
  bool hasDroppedZeros(std::span<const std::size_t> columns) const;
  // The sheet with the marked cells of `columns` given back their zeros
  // ("0010000"), as the command line reads a workbook's column of codes;
  // no cell is marked in it.
  Sheet withZerosRestored(std::span<const std::size_t> columns) const;

 private:
  std::string text_;
  std::vector<std::size_t> starts_ = {0};
  std::size_t columns_ = 0;
  std::vector<std::pair<std::size_t, std::size_t>> dropped_;  // (row, column), in order
};

// What reading a CSV file found.
struct CsvTextRead {
  enum class Problem {
    kNone,
    kUtf16,          // a UTF-16 text (Excel's "Unicode Text"): not read
    kTabSeparated,   // tab-separated text, not CSV: not read
    kRecordTooLong,  // a record past 16 MiB (a quote never closed?): not read
  };
  Problem problem = Problem::kNone;
  bool cp932 = false;    // read as code page 932 (else UTF-8)
  std::size_t line = 0;  // where the problem is; or the first line with bytes
                         // that do not decode (0: none), each made U+FFFD
};

// The longest CSV record read, as the command line's.
inline constexpr std::size_t kLongestCsvRecord = std::size_t{16} << 20;

// Appends the records of a CSV file's bytes as rows, read as the command
// line reads --csv-column input: RFC 4180 records ending at LF, CR LF or a
// lone CR; a UTF-8 byte order mark dropped; the encoding chosen once, from
// the first MiB that follows the first line holding a byte of 0x80 or more
// (UTF-8 unless more than 1 % of it is ill-formed, else code page 932); a
// quoted field left open at the end taken as it stands. UTF-16 and
// tab-separated text are refused, as the command line refuses them.
CsvTextRead ReadCsvText(std::string_view bytes, Sheet& sheet);

// Appends the rows of text pasted from a spreadsheet (UTF-8): lines cut as
// the command line cuts its input (at LF, one CR before it dropped; no line
// after a final LF; a byte order mark at the start dropped), and each line's
// cells at its tabs. A spreadsheet's quotes have no meaning here: a line is
// its cells as they stand, as the command line reads a line.
void AppendTabText(Sheet& sheet, std::string_view utf8);

}  // namespace quelbin
