// The command line's richer answers: every input line (or, with
// --csv-column, every CSV record) becomes one output row of answer columns
// from the address book, as tab-separated values, CSV or JSON Lines, in
// UTF-8 or code page 932. Streams in constant memory, as the legacy lines do.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/csv.h"
#include "cli/input_reader.h"
#include "convert/book_converter.h"
#include "convert/code_line_table.h"

namespace quelbin {

enum class OutputFormat { kTsv, kCsv, kJson };
enum class InputEncoding { kAuto, kUtf8, kCp932 };

class BookStream {
 public:
  struct Settings {
    std::vector<BookColumn> columns;
    OutputFormat format = OutputFormat::kTsv;
    bool header = false;        // a header row first (tsv, csv)
    std::size_t csvColumn = 0;  // 1-based column of the code in CSV input; 0: plain lines
    InputEncoding inputEncoding = InputEncoding::kAuto;
    bool outputCp932 = false;   // else UTF-8
    bool bom = false;           // a UTF-8 byte order mark first
    bool replace = false;       // "?" for what code page 932 cannot hold, instead of an error
    bool crlf = false;          // CR LF after each row instead of LF
    bool lineBuffered = false;  // write every row as soon as it is made
  };

  // How much input the automatic choice of encoding looks at.
  static constexpr std::size_t kSniffSize = 64 * 1024;

  BookStream(const BookConverter& converter, const Settings& settings, std::ostream& out,
             std::ostream& err);

  // Converts every line of `in`, shown as `name` in warnings (on `err`) and
  // errors. Returns false when the run cannot go on; error() then says why.
  // A read error propagates as the stream buffer's exception.
  bool convert(std::streambuf& in, std::string_view name);

  // Writes what is still buffered (and the header, when no input came);
  // false when writing failed.
  bool finish();

  const std::string& error() const { return error_; }
  // The failure was writing the output (else an encoding error).
  bool writeFailed() const { return writeFailed_; }

 private:
  void takeLine(const InputLine& line);
  void takeRecord();
  std::string_view decode(const InputLine& line);
  void writeStart();
  void writeHeader(std::span<const std::string> fields);
  // A row: the input's fields (CSV), then the answer columns for the code
  // typed in `codeText` (none: a short row, empty answers).
  void writeRow(std::span<const std::string> fields, std::optional<std::string_view> codeText);
  void writeJsonRow(std::span<const std::string> fields, const TypedAnswer& answer);
  void appendAnswerColumns(std::string& out, const TypedAnswer& answer);
  void drainPending();
  void buildTable();
  void appendValue(std::string_view value);
  void endRow();
  bool flush();

  const BookConverter& converter_;
  Settings settings_;
  std::ostream& out_;
  std::ostream& err_;
  char separator_;
  std::string lineEnd_;
  InputReader reader_;
  CsvRecordReader csv_;

  // The current input.
  std::string name_;
  InputEncoding encoding_ = InputEncoding::kAuto;
  std::size_t line_ = 0;        // lines read so far
  std::size_t recordLine_ = 0;  // the line where the current CSV record began
  bool recordOpen_ = false;
  bool firstRecord_ = true;

  bool started_ = false;     // the byte order mark (and a plain header) are written
  bool headerDone_ = false;  // the header row is written
  std::string output_;
  std::vector<std::pair<std::size_t, std::size_t>> rowLines_;  // (offset, line), for code page 932
  // Plain lines waiting to be answered together: their codes (-1: not a
  // code) and, for code page 932 output, their line numbers.
  std::array<std::int32_t, CodeLineTable::kBatch> pending_{};
  std::array<std::size_t, CodeLineTable::kBatch> pendingLines_{};
  std::size_t pendingSize_ = 0;
  // After the first lines, every answer the book gives is made once and
  // kept; until then the lines are answered one by one, as a short input
  // would not repay making them all.
  static constexpr std::size_t kDirectLines = 4096;
  std::size_t directLines_ = 0;
  std::optional<CodeLineTable> table_;

  std::string decoded_;
  std::string value_;
  std::string error_;
  bool writeFailed_ = false;
  bool failed_ = false;
};

}  // namespace quelbin
