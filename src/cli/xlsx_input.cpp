// quelbin-cli's workbooks in: see xlsx_input.h.
#include "cli/xlsx_input.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "cli/book_stream.h"
#include "convert/answer_row.h"
#include "convert/book_converter.h"

namespace quelbin {
namespace {

// Rows are handed over once this much of them waits.
constexpr std::size_t kPending = std::size_t{1} << 16;

// Whole mebibytes, rounded down by the shift: 3,500,000 bytes gives "3 MiB".
std::string mib(std::size_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

}  // namespace

// Only the name's ASCII capitals are lowered before comparing the last five bytes, so "Book.XLSX"
// matches, while a name shorter than five bytes never does.
bool IsWorkbookName(std::string_view name) {
  constexpr std::string_view kEnd = ".xlsx";
  if (name.size() < kEnd.size()) return false;
  return std::equal(kEnd.begin(), kEnd.end(), name.end() - kEnd.size(), [](char a, char b) {
    return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b);
  });
}

// Returns at the first workbook in options.files that breaks a rule, and names that do not end in
// .xlsx are skipped. A workbook is accepted only in the book-answers and address modes, and only
// with a nonzero csvColumn.
UsageError CheckWorkbookInputs(const CliOptions& options) {
  for (const std::string& file : options.files) {
    if (!IsWorkbookName(file)) continue;
    if (options.mode != CliMode::kBookAnswers && options.mode != CliMode::kAddress) {
      return "'" + file + "' is a workbook: read it with --csv-column N, the column of the codes";
    }
    if (options.stream.csvColumn == 0) {
      return "'" + file + "' is a workbook: --csv-column N says which column holds " +
             (options.mode == CliMode::kAddress ? "the addresses" : "the codes");
    }
  }
  return std::nullopt;
}

std::string WorkbookErrorMessage(const XlsxError& e) {
  const bool row = e.fault == XlsxFault::kRowTooLong || e.fault == XlsxFault::kTooManyRows;
  // The location prefix appears only when both sheet and cell are known; for the two row faults
  // the cell field is printed as a row number.
  const std::string where =
      e.sheet.empty() || e.cell.empty()
          ? std::string()
          : "sheet '" + e.sheet + "', " + (row ? "row " : "cell ") + e.cell + ": ";
  switch (e.fault) {
    case XlsxFault::kLibrary:
      return "cannot be read: " + e.reason;
    case XlsxFault::kUnreadable:
      return "cannot be read as a workbook (not an .xlsx file, or damaged): " + e.reason;
    case XlsxFault::kMissingPart:
      return "is not an Excel workbook, or is damaged: it lacks " + e.part;
    case XlsxFault::kNoSheet:
      return "holds no worksheet";
    case XlsxFault::kBadXml:
      return "is damaged: " + e.part + (e.sheet.empty() ? "" : " (sheet '" + e.sheet + "')") +
             ": " + e.reason;
    case XlsxFault::kPartTooLarge:
      return "is not read: its " + e.part + " is larger than " + mib(kXlsxLongestPart);
    case XlsxFault::kTooMuchSharedText:
      return "is not read: its shared strings (" + e.part + ") hold more than " +
             mib(kXlsxMostSharedText) + " of text";
    case XlsxFault::kCellTooLong:
      return where + "a cell longer than " + mib(kXlsxLongestCell) +
             "; the rows before it are written";
    case XlsxFault::kRowTooLong:
      return where + "a row longer than " + mib(kXlsxLongestRow) +
             "; the rows before it are written";
    case XlsxFault::kTooManyRows:
      return where + "more rows than a sheet holds (" + std::to_string(kXlsxMostRows) +
             "); the rows before it are written";
    case XlsxFault::kTooManyColumns:
      return where + "past the last column a sheet holds (" + XlsxColumnName(kXlsxMostColumns) +
             "); the rows before it are written";
    case XlsxFault::kBadReference:
      return "is damaged: " + where +
             "a cell out of order, or a shared string that the workbook does not hold; the rows "
             "before it are written";
  }
  // Reached only for a fault value outside the named cases, since each listed case returns.
  return "cannot be read";
}

WorkbookInput::WorkbookInput(std::string path, SheetColumns columns)
    : path_(std::move(path)), columns_(columns) {}

std::string WorkbookInput::open() {
  if (reader_.open(path_)) return {};
  return WorkbookErrorMessage(*reader_.error());
}

bool WorkbookInput::fill() {
  if (ended_) return false;
  // A row without text is handed over as a row the sheet lacks is, before
  // the next that has some: the sheet ends with its last row of text.
  do {
    if (!reader_.next(row_)) {
      ended_ = true;
      // A reader error ends the stream with an exception rather than a quiet end, so the caller
      // can tell the user that the rows before it were written.
      if (reader_.error()) throw WorkbookStopped{WorkbookErrorMessage(*reader_.error())};
      return false;
    }
  } while (row_.cells.empty());
  // The rows the sheet lacks are empty ones.
  const std::string empty(columns_.least > 1 ? columns_.least - 1 : 0, ',');
  // With written_ 2 and a row numbered 5, rows 3 and 4 are written empty, so a record's number
  // stays its row's number.
  for (std::uint32_t missing = written_ + 1; missing < row_.number; ++missing) {
    pending_ += empty;
    pending_ += '\n';
  }
  written_ = row_.number;
  const std::size_t start = pending_.size();
  for (std::size_t i = 0; i < row_.cells.size(); ++i) {
    if (i > 0) pending_ += ',';
    const XlsxCell& cell = row_.cells[i];
    // code is counted from 1, so cell i is column i+1. Only a numeric cell in that column whose
    // text RestoreDroppedZeros accepts is replaced by code_; every other cell goes through
    // AppendCsvField.
    if (cell.number && i + 1 == columns_.code && RestoreDroppedZeros(cell.text, code_)) {
      pending_ += code_;
    } else {
      AppendCsvField(pending_, cell.text);
    }
  }
  // A sheet's row has every column: one that ends before the columns read
  // has them empty.
  if (columns_.least > std::max<std::size_t>(row_.cells.size(), 1)) {
    pending_.append(columns_.least - std::max<std::size_t>(row_.cells.size(), 1), ',');
  }
  // Only this row's bytes, from start, are measured, not the empty rows before it. A longer row
  // ends the sheet with kRowTooLong and the row's number.
  if (pending_.size() - start > BookStream::kLongestRecord) {
    ended_ = true;
    throw WorkbookStopped{WorkbookErrorMessage(XlsxError{
        XlsxFault::kRowTooLong, {}, reader_.sheetName(), std::to_string(row_.number), {}})};
  }
  pending_ += '\n';
  return true;
}

// Refills only when everything pending has been taken: it clears pending_ and calls fill until at
// least kPending bytes wait or the sheet ends. It returns fewer than n bytes when fewer wait, and
// 0 at the end.
std::streamsize WorkbookInput::xsgetn(char* s, std::streamsize n) {
  if (taken_ == pending_.size()) {
    pending_.clear();
    taken_ = 0;
    while (pending_.size() < kPending && fill()) {
    }
  }
  const std::size_t count = std::min(static_cast<std::size_t>(n), pending_.size() - taken_);
  std::memcpy(s, pending_.data() + taken_, count);
  taken_ += count;
  return static_cast<std::streamsize>(count);
}

WorkbookInput::int_type WorkbookInput::underflow() {
  // One byte goes through xsgetn into one_ and becomes a one-character get area, so
  // single-character reads share the same buffering, and the next read past it calls underflow
  // again.
  if (xsgetn(&one_, 1) != 1) return traits_type::eof();
  setg(&one_, &one_, &one_ + 1);
  return traits_type::to_int_type(one_);
}

}  // namespace quelbin
