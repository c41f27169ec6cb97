// quelbin-cli's workbooks in: a FILE whose name ends in .xlsx is read as its
// first sheet (platform/xlsx_reader.h), its rows handed to the CSV reading
// as CSV records (UTF-8, a record a row, a row that the sheet lacks or that
// holds no text as an empty record, none after the last row of text), so
// that --csv-column, --header and the rest read it as they read CSV, and a
// record's number is its row's. A number of five or six
// digits in the column of codes is the code whose leading zeros the
// spreadsheet dropped, given back as --restore-zero reads it.
#pragma once

#include <cstddef>
#include <memory>
#include <streambuf>
#include <string>
#include <string_view>

#include "cli/options.h"
#include "platform/xlsx_reader.h"

namespace quelbin {

// The columns of a sheet that matter to a run, counted from 1 (0: none).
struct SheetColumns {
  std::size_t code = 0;   // whose numbers are codes
  std::size_t least = 0;  // every row is given at least this many cells
};

// True when `name` ends in .xlsx (in any case).
bool IsWorkbookName(std::string_view name);

// The usage errors of workbooks as input: one needs --csv-column.
UsageError CheckWorkbookInputs(const CliOptions& options);

// What the command line says of a workbook that cannot be read (on), after
// the file's name.
std::string WorkbookErrorMessage(const XlsxError& error);

// Thrown by WorkbookInput's reading when the sheet cannot be read on: the
// message, after the file's name.
struct WorkbookStopped {
  std::string message;
};

class WorkbookInput final : public std::streambuf {
 public:
  WorkbookInput(std::string path, SheetColumns columns);

  // Opens the workbook: empty when its sheet can be read, else the message.
  std::string open();

 protected:
  std::streamsize xsgetn(char* s, std::streamsize n) override;
  int_type underflow() override;

 private:
  // Appends the records of the next row (and of the rows the sheet lacks
  // before it) to pending_; false at the sheet's end.
  bool fill();

  std::string path_;
  SheetColumns columns_;
  XlsxSheetReader reader_;
  XlsxRow row_;
  std::uint32_t written_ = 0;  // the rows handed over so far
  std::string pending_;
  std::size_t taken_ = 0;  // of pending_
  std::string code_;
  bool ended_ = false;
  char one_ = 0;  // the character underflow() hands out
};

}  // namespace quelbin
