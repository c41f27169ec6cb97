// The last stage of the command line's output, the same for every mode: the
// bytes gathered in a large buffer in the output's encoding (UTF-8, or code
// page 932 with "?" where --replace allows it), a UTF-8 byte order mark
// first when asked for, rows ended with LF or CR LF, written a block at a
// time (or every row, line-buffered), and the first failure kept: a write
// that failed, with the system's reason, or a row that code page 932 cannot
// hold, with its line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

#include "cli/input_reader.h"
#include "convert/answer_row.h"

namespace quelbin {

class OutputWriter {
 public:
  struct Settings {
    bool cp932 = false;         // code page 932, else UTF-8
    bool bom = false;           // a UTF-8 byte order mark first
    bool replace = false;       // "?" for what code page 932 cannot hold, instead of failing
    bool crlf = false;          // CR LF after each row instead of LF
    bool lineBuffered = false;  // write every row as soon as it is made
  };

  // Output is written once this much waits.
  static constexpr std::size_t kBlockSize = InputReader::kBlockSize;

  OutputWriter(std::ostream& out, const Settings& settings);

  const Settings& settings() const { return settings_; }
  std::string_view lineEnd() const { return lineEnd_; }

  // The bytes waiting to be written, in the output's encoding: a mode
  // appends its finished text here.
  std::string& text() { return output_; }

  // The byte order mark, when asked for: call once, before anything else.
  void start();

  // Appends UTF-8 text to `out` in the output's encoding; false when code
  // page 932 cannot hold a character of it and --replace was not given.
  bool encode(std::string& out, std::string_view utf8) const;

  // Appends bytes of the input, UTF-8 or code page 932 (`cp932`), to the
  // current row in the output's encoding, escaped. Where the encodings are
  // the same the bytes are copied, even those that do not decode; else such
  // bytes become U+FFFD or "?". A character that code page 932 cannot hold
  // fails the row (without --replace). A long row goes out as it is made.
  void appendInput(std::string_view bytes, bool cp932, TextEscape escape);

  // A row: begun at an input line, its text appended to text() (a failed
  // encoding marked with markUnheld), and ended with the line end. endRow
  // is false when the row failed: the rows before it are written and it is
  // not, and unheldLine() names its line; or when writing failed.
  void beginRow(std::size_t line) {
    rowStart_ = output_.size();
    rowLine_ = line;
    unheld_ = false;
  }
  void markUnheld() { unheld_ = true; }
  // A whole row at once, finished in the output's encoding, its line end
  // included.
  bool writeRow(std::string_view row) {
    output_.append(row);
    return writeWhenDue();
  }
  bool endRow() {
    if (unheld_) return failRow();
    output_.append(lineEnd_);
    return writeWhenDue();
  }
  // The same for a row whose text ends with its line end already.
  bool endEndedRow() { return unheld_ ? failRow() : writeWhenDue(); }

  // Writes what waits once it passes a block in the middle of a row: a long
  // row goes out as it is made (and, should it fail, stays partly written).
  void spill();

  // Writes what waits when a block of it has gathered, or every row when
  // line-buffered; false once writing has failed.
  bool writeWhenDue() {
    if (settings_.lineBuffered || output_.size() >= kBlockSize) return flush();
    return !failed_;
  }
  // Writes what waits; false once anything failed.
  bool flush();

  bool failed() const { return failed_; }
  bool writeFailed() const { return writeFailed_; }
  // The failure: the system's reason for a failed write, or the input line
  // of the row that code page 932 cannot hold (0 if none).
  const std::string& writeError() const { return writeError_; }
  std::size_t unheldLine() const { return unheldLine_; }

 private:
  bool failRow();
  bool writeOut();

  std::ostream& out_;
  Settings settings_;
  std::string_view lineEnd_;
  std::string output_;

  // The current row: where it began in output_ (kSpilled once some of it is
  // written), its input line, and whether the output cannot hold it.
  static constexpr std::size_t kSpilled = SIZE_MAX;
  std::size_t rowStart_ = 0;
  std::size_t rowLine_ = 0;
  bool unheld_ = false;

  std::string converted_;  // a piece of input in the output's encoding
  bool failed_ = false;
  bool writeFailed_ = false;
  std::string writeError_;
  std::size_t unheldLine_ = 0;
};

}  // namespace quelbin
