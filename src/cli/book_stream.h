// The command line's richer answers: every input line (or, with
// --csv-column, every CSV record) becomes one output row of answer columns
// from the address book. What a row holds and how it is quoted is the
// AnswerRow's (src/convert/answer_row.h), the encoding and writing the
// OutputWriter's; this reads the lines or records, hands each code over and
// writes what comes back. Streams in bounded memory, as the legacy lines do.
//
// A user's own fields come back as they were: in CSV a record whose fields
// all stand as RFC 4180 writes them is copied as it stands; any other, and
// every record in TSV or JSON, field by field, each quoted only where it
// must be. Where the output's encoding is the input's, their bytes are
// copied (even bytes that do not decode); else they are converted as they
// are appended. Rows are answered kBatch at a time, so that their lookups
// wait for memory together.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/input_reader.h"
#include "cli/output_writer.h"
#include "convert/address_rows.h"
#include "convert/answer_row.h"
#include "convert/book_converter.h"

namespace quelbin {

enum class InputEncoding { kAuto, kUtf8, kCp932 };

class BookStream {
 public:
  struct Settings {
    std::vector<BookColumn> columns;
    OutputFormat format = OutputFormat::kTsv;
    bool header = false;          // a header row first (tsv, csv)
    std::size_t csvColumn = 0;    // 1-based column of the code in CSV input; 0: plain lines
    std::size_t checkColumn = 0;  // with an address search: the column of the code given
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

  // With `addresses`, each line or record holds an address (not a code),
  // answered by the address search.
  BookStream(const BookConverter& converter, const Settings& settings, std::ostream& out,
             std::ostream& err, AddressSearch* addresses = nullptr);

  // Converts every line of `in`, shown as `name` in warnings (on `err`) and
  // errors. Returns false when the run cannot go on; error() then says why
  // (the rows before the cause are written). A read error propagates as
  // the stream buffer's exception. With `sheet`, `in` is a sheet's rows as
  // CSV records (UTF-8, one record a row), named as rows.
  bool convert(std::streambuf& in, std::string_view name, bool sheet = false);

  // Writes what is still buffered (and the header, when no input came) and
  // the run's closing warnings; false when writing failed.
  bool finish();

  const std::string& error() const { return error_; }
  // The failure was writing the output (else the input or an encoding).
  bool writeFailed() const { return writer_.writeFailed(); }

 private:
  // A line or record taken and waiting for its answer: a view of the
  // reader's block, which holds until the block's end (or until the reader
  // is asked for more).
  struct Pending {
    std::string_view text;
    std::size_t line = 0;
    std::int32_t code = -1;  // -1: not a code
    bool check = false;      // it may hold bytes of 0x80 or more, to be checked
    // CSV records:
    std::size_t fields = 0;
    bool asItStands = false;  // every field as RFC 4180 writes it
    bool quoteFree = false;   // no quote in it
    bool open = false;        // a quoted field not closed at the input's end
    // An address and the code given with it (UTF-8, in the batch's texts);
    // givenSize SIZE_MAX: none. Where every answer needs its input, the
    // input's text stands where an address would.
    std::size_t address = 0, addressSize = 0, given = 0, givenSize = SIZE_MAX;
  };

  // No typed code is longer; a longer text is not read as one.
  static constexpr std::size_t kLongestCode = 1024;

  // Most lines are plain codes, taken here; any other by takeAnyLine.
  bool takeLine(const InputLine& line) {
    if (!failed_ && !firstOfFile_ && !line.last && takePlainCode(line)) return true;
    return takeAnyLine(line);
  }
  // Takes a plain line of ASCII digits and hyphens, read as it stands; false
  // for any other line or record.
  bool takePlainCode(const InputLine& line) {
    if (settings_.csvColumn > 0 || line.text.size() > kLongestCode || addresses_ || inputEach_) {
      return false;
    }
    Pending& row = next();
    if (!rows_.converter().plainCode(line.text, row.code)) return false;
    row.text = line.text;
    row.line = line.number;
    row.check = false;
    hold();
    return true;
  }
  bool takeAnyLine(const InputLine& line);
  bool refused(const InputLine& line);
  bool chooseEncoding(const InputLine& line);
  void checkBytes(std::string_view bytes, std::size_t line);
  // The code typed in `bytes`, in the input's encoding; -1: none.
  std::int32_t typedCode(std::string_view bytes, bool high);
  void takePlain(const InputLine& line, bool high);
  void takeRecord(const InputLine& line, bool high, bool first);
  void warnRecord(const Pending& record, bool check = true);
  // True when none of the rows holds a byte that the input's encoding does
  // not read (so that none needs to be checked alone).
  bool holdsValidText(const Pending* rows, std::size_t n) const;
  // Rows are answered a batch at a time, three batches in flight: when one
  // is full its lookups start, those of the one before end, and the one
  // before that is written; each step finds what the one before it asked
  // memory for already there.
  struct Batch {
    enum class Stage { kFilling, kStarted, kFound };
    std::array<Pending, AnswerRows::kBatch> rows;
    std::size_t size = 0;
    Stage stage = Stage::kFilling;
    std::array<std::int32_t, AnswerRows::kBatch> codes;
    AnswerRows::Lookup lookup;
    std::array<std::string_view, AnswerRows::kBatch> found;
    std::string made;   // answers that the per-code table does not hold
    std::string texts;  // the addresses and the codes given with them, or the inputs
  };
  // Keeps the text of a field (or line) as UTF-8 in the batch's texts.
  void keepText(std::string_view bytes, std::size_t& start, std::size_t& size);
  void answerAddresses(Batch& batch);
  // The row to fill in, then hold() to keep it.
  Pending& next() { return batches_[current_].rows[batches_[current_].size]; }
  void hold() {
    Batch& batch = batches_[current_];
    if (++batch.size == batch.rows.size() || settings_.lineBuffered) answerBatch();
  }
  void answerBatch();
  bool holding() const;
  void start(Batch& batch);
  void end(Batch& batch);
  void write(Batch& batch);
  // Answers and writes every row held.
  void drain();

  void writeStart();
  // The header row: a CSV input's own header `record` (none for plain
  // lines), then the column names.
  void writeHeader(const Pending* record);
  void writeFields(const Pending& record);
  // A leading input column: the line, or the record's code field, as given.
  void writeInput(const Pending& row);
  void failFromWriter();
  bool flush();

  Settings settings_;
  std::ostream& err_;
  OutputWriter writer_;
  AnswerRows rows_;
  std::optional<AddressRows> addresses_;
  // The input column: written before each answer (it leads), or kept with
  // each row for its answer to be made with (it does not).
  bool inputLead_ = false;
  bool inputEach_ = false;
  InputReader reader_;

  // The current input.
  std::string name_;
  bool sheet_ = false;
  std::string_view lineWord_ = "line";  // how its records are named: "line", or "row" in a sheet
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

  std::array<Batch, 3> batches_;
  std::size_t current_ = 0;  // the batch being filled; the next one is the oldest

  std::string decoded_;  // a code's text in UTF-8
  std::string field_;    // a quoted field's text
  std::string error_;
  bool failed_ = false;
};

}  // namespace quelbin
