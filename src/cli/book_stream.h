// The command line's richer answers: every input line (or, with
// --csv-column, every CSV record) becomes one output row of answer columns
// from the address book, as tab-separated values, CSV or JSON Lines, in
// UTF-8 or code page 932. Streams in bounded memory, as the legacy lines do.
//
// A user's own fields come back as they were: where the output's encoding is
// the input's, their bytes are copied (even bytes that do not decode); else
// they are converted as they are appended. The output buffer holds bytes in
// the output's encoding throughout.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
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

  // How much input the automatic choice of encoding looks at: this much
  // from the first line that holds a byte of 0x80 or more (or what there is).
  static constexpr std::size_t kSniffSize = InputReader::kBlockSize;
  // The longest CSV record read; a longer one (say, a quote never closed)
  // stops the run.
  static constexpr std::size_t kLongestRecord = std::size_t{16} << 20;

  BookStream(const BookConverter& converter, const Settings& settings, std::ostream& out,
             std::ostream& err);

  // Converts every line of `in`, shown as `name` in warnings (on `err`) and
  // errors. Returns false when the run cannot go on; error() then says why
  // (the rows before the cause are written). A read error propagates as
  // the stream buffer's exception.
  bool convert(std::streambuf& in, std::string_view name);

  // Writes what is still buffered (and the header, when no input came) and
  // the run's closing warnings; false when writing failed.
  bool finish();

  const std::string& error() const { return error_; }
  // The failure was writing the output (else the input or an encoding).
  bool writeFailed() const { return writeFailed_; }

 private:
  enum class Escape { kNone, kCsv, kJson };

  bool takeLine(const InputLine& line);
  bool refused(const InputLine& line);
  bool chooseEncoding(const InputLine& line);
  void checkBytes(std::string_view bytes, std::size_t line);
  std::optional<std::int32_t> typedCode(std::string_view bytes, bool high);
  void takePlain(const InputLine& line, bool high);
  void takeRecord(const InputLine& line, bool first);

  void writeStart();
  void writeHeader(std::string_view record, bool asItStands);
  void appendFields(std::string_view record, bool asItStands);
  void appendJsonFields(std::string_view record);
  void appendInput(std::string_view bytes, Escape escape);
  bool appendText(std::string& out, std::string_view utf8);
  bool appendAnswerColumns(std::string& out, const TypedAnswer& answer);
  bool appendJsonAnswer(const TypedAnswer& answer, bool afterRow);
  void drainPending();
  void buildTable();

  void beginRow(std::size_t line);
  void endRow();
  void failCannotHold(std::size_t rowStart, std::size_t line);
  void spill();
  bool writeOut();
  bool flush();

  const BookConverter& converter_;
  Settings settings_;
  std::ostream& out_;
  std::ostream& err_;
  char separator_;
  std::string lineEnd_;
  InputReader reader_;

  // The current input.
  std::string name_;
  InputEncoding encoding_ = InputEncoding::kAuto;
  bool firstOfFile_ = true;
  bool warnedBytes_ = false;  // the undecodable bytes are named

  bool started_ = false;     // the byte order mark (and a plain header) are written
  bool headerDone_ = false;  // the header row is written
  // CSV rows are padded to this many fields (the header's, else the first
  // row's); longer rows are counted, for one warning at the end.
  std::size_t width_ = 0;
  std::size_t longRows_ = 0;
  std::string firstLongRow_;  // "name: line N"
  bool longWarned_ = false;

  std::string output_;  // in the output's encoding
  // The current row: where it began in output_ (kSpilled once some of it
  // is written), its input line, and whether a character of it cannot be
  // written in code page 932.
  static constexpr std::size_t kSpilled = SIZE_MAX;
  std::size_t rowStart_ = 0;
  std::size_t rowLine_ = 0;
  bool cannotHold_ = false;

  // Plain lines waiting to be answered together: their codes (-1: not a
  // code) and line numbers.
  std::array<std::int32_t, CodeLineTable::kBatch> pending_{};
  std::array<std::size_t, CodeLineTable::kBatch> pendingLines_{};
  std::size_t pendingSize_ = 0;
  // After the first lines, every answer the book gives is made once and
  // kept; until then the lines are answered one by one, as a short input
  // would not repay making them all.
  static constexpr std::size_t kDirectLines = 4096;
  std::size_t directLines_ = 0;
  std::optional<CodeLineTable> table_;
  // Codes whose answers code page 932 cannot hold (without --replace): not
  // in the table, so that their lines are answered, and fail, one by one.
  std::vector<std::int32_t> unheld_;

  std::string decoded_;    // a code's text in UTF-8
  std::string field_;      // a quoted field's text
  std::string converted_;  // a piece of input in the output's encoding
  std::string value_;
  std::string answer_;
  std::string error_;
  bool writeFailed_ = false;
  bool failed_ = false;
};

}  // namespace quelbin
