// quelbin-cli's workbooks out (--format xlsx, with -o FILE): the modes write
// CSV as ever (UTF-8, LF), and this output reads it back record by record
// and writes each record's fields as a row of text cells, through
// platform/xlsx_writer.h. So every mode that writes CSV writes a workbook of
// the same cells: the user's fields, then the answer columns, and the
// header row when there is one.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "cli/fd_stream.h"
#include "cli/options.h"
#include "platform/xlsx_writer.h"

namespace quelbin {

// The usage errors of --format xlsx: it needs -o FILE, and takes none of
// the options of a text's encoding and lines.
UsageError CheckWorkbookOutput(const CliOptions& options);

class WorkbookOutput final : public OutputBuf {
 public:
  // `shown`: how messages name the output ("'out.xlsx'").
  WorkbookOutput(const std::filesystem::path& path, std::string shown);

  // Empty when the workbook can be written, else the message.
  const std::string& problem() const { return problem_; }
  // Writes the workbook out: empty when done, else the message.
  std::string close();

  std::string writeFailure() const override;

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int_type overflow(int_type c) override;

 private:
  // Writes the whole records in pending_; false once writing failed.
  bool writeRecords(bool atEnd);
  std::string faultMessage() const;

  XlsxWriter writer_;
  std::string shown_;
  std::string problem_;
  std::string pending_;
  std::vector<std::string> fields_;
  std::vector<std::string_view> cells_;
  bool failed_ = false;
};

}  // namespace quelbin
