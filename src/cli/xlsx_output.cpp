// quelbin-cli's workbooks out: see xlsx_output.h.
#include "cli/xlsx_output.h"

#include <utility>

#include "convert/csv.h"
#include "platform/utf8.h"
#include "platform/xlsx_reader.h"

namespace quelbin {

// Returns nullopt when xlsx is not asked for. Otherwise it requires -o FILE and rejects the first
// text-layout option found, in the order shown: with both --bom and --crlf, only --bom is named.
UsageError CheckWorkbookOutput(const CliOptions& options) {
  if (!options.xlsx) return std::nullopt;
  if (options.output.empty()) {
    return "--format xlsx writes a workbook to a file: name it with -o FILE";
  }
  const BookStream::Settings& s = options.stream;
  const char* clash = options.outputEncodingGiven ? "--output-encoding"
                      : s.bom                     ? "--bom"
                      : s.crlf                    ? "--crlf"
                      : s.replace                 ? "--replace"
                      : s.lineBuffered            ? "--line-buffered"
                                                  : nullptr;
  if (clash != nullptr) {
    return std::string(clash) +
           " does not combine with --format xlsx: a workbook holds text, not lines";
  }
  return std::nullopt;
}

WorkbookOutput::WorkbookOutput(const std::filesystem::path& path, std::string shown)
    : shown_(std::move(shown)) {
  // An open failure is kept in problem_. After that, xsputn accepts nothing and close returns this
  // message.
  if (!writer_.open(path)) problem_ = faultMessage();
}

std::string WorkbookOutput::faultMessage() const {
  const std::string cannot = "cannot write to " + shown_ + ": ";
  // Names the row after those already written, which is the failing one: after 10 rows the message
  // says "row 11".
  const std::string row = "row " + std::to_string(writer_.rows() + 1);
  switch (writer_.fault()) {
    case XlsxWriteFault::kNone:
      return {};
    case XlsxWriteFault::kLibrary:
      return cannot + writer_.reason();
    case XlsxWriteFault::kTooManyRows:
      return cannot + "more rows than a sheet holds (" + std::to_string(kXlsxMostRows) + ")";
    case XlsxWriteFault::kTooManyColumns:
      return cannot + row + ": more columns than a sheet holds (" +
             std::to_string(kXlsxMostColumns) + ")";
    case XlsxWriteFault::kCellTooLong:
      return cannot + row + ", column " + std::to_string(writer_.column()) +
             ": more characters than a cell holds (" + std::to_string(kXlsxMostCellCharacters) +
             ")";
    case XlsxWriteFault::kFailed:
      return cannot + writer_.reason();
  }
  return cannot;
}

std::string WorkbookOutput::writeFailure() const {
  const std::string message = faultMessage();
  // faultMessage is empty when the writer reports no fault; the generic message covers that case.
  return message.empty() ? "cannot write to " + shown_ : message;
}

bool WorkbookOutput::writeRecords(bool atEnd) {
  std::size_t start = 0;
  while (start < pending_.size()) {
    CsvRecordScanner scanner;
    CsvRecordScanner::End end;
    // When scan finds no record, the loop stops and the bytes from start on stay in pending_ for a
    // later call. atEnd is true only from close(), after which no more bytes come.
    if (!scanner.scan(std::string_view(pending_).substr(start), atEnd, end)) break;
    const std::string_view record = std::string_view(pending_).substr(start, end.text);
    // end.text is the record's length without its line end; both are consumed.
    start += end.text + end.lineEnd;
    fields_.clear();
    CsvFieldWalker walker(record);
    for (CsvField field; walker.next(field);) {
      std::string text;
      ForEachCsvTextPiece(field, [&](std::string_view piece) { text += piece; });
      // A user's bytes that are not UTF-8 (written back as they came in
      // CSV) become U+FFFD: a workbook holds Unicode text alone.
      if (FirstInvalidUtf8(text) != std::string_view::npos) {
        std::string valid;
        AppendValidUtf8(valid, text);
        text = std::move(valid);
      }
      fields_.push_back(std::move(text));
    }
    // cells_ holds views into fields_, so fields_ must stay unchanged until addRow returns.
    cells_.assign(fields_.begin(), fields_.end());
    if (!writer_.addRow(cells_)) {
      // failed_ makes every later xsputn return 0 and makes close report the writer's fault.
      failed_ = true;
      return false;
    }
  }
  pending_.erase(0, start);
  return true;
}

std::streamsize WorkbookOutput::xsputn(const char* s, std::streamsize n) {
  if (failed_ || !problem_.empty()) return 0;
  pending_.append(s, static_cast<std::size_t>(n));
  // On failure it returns 0 rather than n, so the stream sees a short write.
  return writeRecords(false) ? n : 0;
}

WorkbookOutput::int_type WorkbookOutput::overflow(int_type c) {
  // An EOF argument is only a flush request: there is nothing to write, and not_eof signals
  // success.
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char ch = traits_type::to_char_type(c);
  return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
}

std::string WorkbookOutput::close() {
  if (!problem_.empty()) return problem_;
  // The final writeRecords(true) hands the last records, including one with no line end, to the
  // writer before it closes.
  if (failed_ || !writeRecords(true)) return faultMessage();
  if (!writer_.close()) return faultMessage();
  return {};
}

}  // namespace quelbin
