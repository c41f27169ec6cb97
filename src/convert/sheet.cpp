// A sheet of cells: see sheet.h.
#include "convert/sheet.h"

#include <algorithm>
#include <cstring>
#include <deque>

#include "convert/answer_row.h"
#include "convert/book_converter.h"
#include "convert/csv.h"
#include "platform/cp932.h"
#include "platform/utf8.h"

namespace quelbin {

// A quoted field ends at its first quote that is not doubled and then at the next tab; an unquoted
// one ends at the next tab. A row of a and a tab yields a, then an empty field.
bool TsvFieldWalker::next(std::string_view& raw) {
  if (done_) return false;
  std::size_t end = 0;
  if (!rest_.empty() && rest_[0] == '"') {
    // Quoted: up to the quote that is not doubled.
    end = 1;
    for (;;) {
      end = rest_.find('"', end);
      if (end == std::string_view::npos) {
        end = rest_.size();
        break;
      }
      if (end + 1 < rest_.size() && rest_[end + 1] == '"') {
        end += 2;
        continue;
      }
      ++end;
      break;
    }
    // Text after the closing quote stays in the field, up to the tab.
    end = std::min(rest_.find('\t', end), rest_.size());
  } else {
    end = std::min(rest_.find('\t'), rest_.size());
  }
  raw = rest_.substr(0, end);
  if (end == rest_.size()) {
    done_ = true;
  } else {
    rest_.remove_prefix(end + 1);
  }
  return true;
}

// Only a cell that both starts and ends with a quote is unwrapped, with its doubled quotes made
// single: quote, a, two quotes, b, quote gives a, a quote, b. Anything else comes back raw.
std::string_view TsvFieldText(std::string_view raw, std::string& scratch) {
  if (raw.size() < 2 || raw.front() != '"' || raw.back() != '"') return raw;
  const std::string_view inside = raw.substr(1, raw.size() - 2);
  if (inside.find('"') == std::string_view::npos) return inside;
  scratch.clear();
  for (std::size_t i = 0; i < inside.size(); ++i) {
    scratch += inside[i];
    if (inside[i] == '"' && i + 1 < inside.size() && inside[i + 1] == '"') ++i;
  }
  return scratch;
}

// index counts from 0; a row with too few fields gives an empty view, just as an empty field does.
std::string_view TsvField(std::string_view row, std::size_t index) {
  if (row.find('"') == std::string_view::npos) {
    // No quoted cell: the tabs alone cut it.
    std::size_t start = 0;
    for (std::size_t k = 0; k < index; ++k) {
      const std::size_t tab = row.find('\t', start);
      if (tab == std::string_view::npos) return {};
      start = tab + 1;
    }
    return row.substr(start, row.find('\t', start) - start);
  }
  TsvFieldWalker walker(row);
  std::string_view raw;
  for (std::size_t k = 0; k <= index; ++k) {
    if (!walker.next(raw)) return {};
  }
  return raw;
}

void AppendTsvField(std::string& out, std::string_view text) { AppendCsvField(out, text, '\t'); }

// starts_ gets where the row's text ends, which is where the next row begins; rows carry no
// separator. A row of no cells still counts as one column.
void Sheet::addRow(std::span<const std::string_view> cells) {
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) text_ += '\t';
    AppendTsvField(text_, cells[i]);
  }
  starts_.push_back(text_.size());
  columns_ = std::max(columns_, std::max<std::size_t>(cells.size(), 1));
}

// text must already be the row as addRow would form it; cells is used only for the column count.
void Sheet::addFormedRow(std::string_view text, std::size_t cells) {
  text_ += text;
  starts_.push_back(text_.size());
  columns_ = std::max(columns_, cells);
}

void Sheet::reserve(std::size_t rows, std::size_t bytes) {
  starts_.reserve(starts_.size() + rows);
  text_.reserve(text_.size() + bytes);
}

void Sheet::markDroppedZeros(std::size_t row, std::size_t column) {
  dropped_.emplace_back(row, column);
}

// binary_search needs dropped_ ordered by row and then column, so marks must be added in that
// order.
bool Sheet::droppedZeros(std::size_t row, std::size_t column) const {
  return std::binary_search(dropped_.begin(), dropped_.end(), std::make_pair(row, column));
}

bool Sheet::hasDroppedZeros(std::span<const std::size_t> columns) const {
  return std::any_of(dropped_.begin(), dropped_.end(), [&](const auto& cell) {
    return std::find(columns.begin(), columns.end(), cell.second) != columns.end();
  });
}

Sheet Sheet::withZerosRestored(std::span<const std::size_t> columns) const {
  Sheet out;
  // An eighth more room, for the digits restored and any quoting they bring.
  out.reserve(rows(), text_.size() + text_.size() / 8);
  std::vector<std::string> cells;
  std::vector<std::string_view> views;
  std::string scratch;
  std::string code;
  auto mark = dropped_.begin();
  for (std::size_t r = 0; r < rows(); ++r) {
    // The marks of row r run from mark to the first mark of a later row, which relies on the same
    // order.
    const auto next =
        std::find_if(mark, dropped_.end(), [&](const auto& m) { return m.first > r; });
    const bool restores = std::any_of(mark, next, [&](const auto& m) {
      return std::find(columns.begin(), columns.end(), m.second) != columns.end();
    });
    // Rows with no mark in the chosen columns are copied as they stand; their fields are counted
    // only for the column count.
    if (!restores) {
      std::string_view raw;
      std::size_t n = 0;
      for (TsvFieldWalker walker(row(r)); walker.next(raw);) ++n;
      out.addFormedRow(row(r), n);
      mark = next;
      continue;
    }
    cells.clear();
    std::string_view raw;
    for (TsvFieldWalker walker(row(r)); walker.next(raw);) {
      cells.emplace_back(TsvFieldText(raw, scratch));
    }
    // A mark changes its cell only when it is in a chosen column and inside the row, and
    // RestoreDroppedZeros gives a new text in code.
    for (; mark != next; ++mark) {
      const std::size_t c = mark->second;
      if (c < cells.size() && std::find(columns.begin(), columns.end(), c) != columns.end() &&
          RestoreDroppedZeros(cells[c], code)) {
        cells[c] = code;
      }
    }
    views.assign(cells.begin(), cells.end());
    out.addRow(views);
  }
  out.columns_ = std::max(out.columns_, columns_);
  return out;
}

void AppendTabText(Sheet& sheet, std::string_view utf8) {
  // A UTF-8 byte order mark is dropped; one row is reserved per LF, plus one for a last line
  // without an LF.
  if (utf8.starts_with("\xEF\xBB\xBF")) utf8.remove_prefix(3);
  sheet.reserve(static_cast<std::size_t>(std::count(utf8.begin(), utf8.end(), '\n')) + 1,
                utf8.size());
  std::vector<std::string_view> cells;
  while (!utf8.empty()) {
    const std::size_t lf = utf8.find('\n');
    std::string_view line = utf8.substr(0, lf);
    utf8.remove_prefix(lf == std::string_view::npos ? utf8.size() : lf + 1);
    // A CR is removed only before an LF; a last line's trailing CR stays, which makes that line
    // non-plain.
    if (line.ends_with('\r') && lf != std::string_view::npos) line.remove_suffix(1);
    // Most lines are their cells as they stand; one with a quote or a CR
    // is formed cell by cell.
    std::size_t tabs = 0;
    bool plain = true;
    for (const char c : line) {
      tabs += c == '\t';
      plain &= c != '"' && c != '\r';
    }
    if (plain) {
      sheet.addFormedRow(line, tabs + 1);
      continue;
    }
    cells.clear();
    // Quotes have no meaning here: every tab cuts, and addRow writes each cell again through
    // AppendTsvField.
    for (;;) {
      const std::size_t tab = line.find('\t');
      cells.push_back(line.substr(0, tab));
      if (tab == std::string_view::npos) break;
      line.remove_prefix(tab + 1);
    }
    sheet.addRow(cells);
  }
}

CsvTextRead ReadCsvText(std::string_view bytes, Sheet& sheet) {
  CsvTextRead read;
  using Problem = CsvTextRead::Problem;
  // A UTF-16 byte order mark, in either byte order, is refused before any reading.
  if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
    read.problem = Problem::kUtf16;
    return read;
  }
  const bool bom = bytes.starts_with("\xEF\xBB\xBF");
  if (bom) bytes.remove_prefix(3);
  const std::string_view firstLine = bytes.substr(0, bytes.find_first_of("\r\n"));
  if (firstLine.find('\t') != std::string_view::npos &&
      firstLine.find(',') == std::string_view::npos) {
    read.problem = Problem::kTabSeparated;
    read.line = 1;
    return read;
  }
  // The encoding, from what follows the start of the first line that needs
  // one; ASCII reads the same either way.
  if (!bom) {
    // The sniff starts at the line that holds the first byte of 0x80 or more, reads at most 1 MiB,
    // and is told whether more follows.
    const auto high = std::find_if(bytes.begin(), bytes.end(),
                                   [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    if (high != bytes.end()) {
      const std::size_t at = static_cast<std::size_t>(high - bytes.begin());
      const std::size_t lineStart = bytes.find_last_of("\r\n", at);
      const std::string_view rest =
          bytes.substr(lineStart == std::string_view::npos ? 0 : lineStart + 1);
      constexpr std::size_t kSniffSize = std::size_t{1} << 20;
      read.cp932 = ChooseTextEncoding(rest.substr(0, kSniffSize), rest.size() > kSniffSize) ==
                   TextEncoding::kCp932;
    }
  }
  // bad is the offset of the first byte that the chosen encoding rejects; text is filled only when
  // the bytes cannot be read as they stand.
  const std::size_t bad = read.cp932 ? FirstInvalidCp932(bytes) : FirstInvalidUtf8(bytes);
  std::string text;
  if (read.cp932) {
    AppendDecodedCp932(text, bytes);
  } else if (bad != std::string_view::npos) {
    AppendValidUtf8(text, bytes);
  }
  if (bad != std::string_view::npos) {
    const std::string_view before = bytes.substr(0, bad);
    // The line of the first bad byte: one plus the LFs before it.
    read.line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  }
  std::string_view rest = read.cp932 || bad != std::string_view::npos ? text : bytes;
  std::size_t line = 1;
  std::vector<std::string_view> cells;
  // One string per field position, reused from row to row; emplace_back on a deque moves no
  // element, so the views already in cells stay valid.
  std::deque<std::string> scratch;  // a field's text each; never moved
  while (!rest.empty()) {
    CsvRecordScanner scanner;
    CsvRecordScanner::End end;
    // A fresh scanner per record, with atEnd set, always finds an end within rest.
    scanner.scan(rest, true, end);
    if (end.text > kLongestCsvRecord) {
      read.problem = Problem::kRecordTooLong;
      read.line = line;
      return read;
    }
    const std::string_view record = rest.substr(0, end.text);
    cells.clear();
    CsvFieldWalker walker(record);
    std::size_t n = 0;
    for (CsvField field; walker.next(field); ++n) {
      if (scratch.size() <= n) scratch.emplace_back();
      cells.push_back(CsvFieldValue(field, scratch[n]));
    }
    sheet.addRow(cells);
    // One line for the record and one for each break inside its quoted fields, so line stays the
    // next record's first line.
    line += 1 + scanner.breaks();
    rest.remove_prefix(end.text + end.lineEnd);
  }
  return read;
}

}  // namespace quelbin
