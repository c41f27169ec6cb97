// -o FILE: the output written to a temporary file beside FILE and renamed
// over it once the run has succeeded, so that FILE is never left half
// written (the temporary file goes on a stop by signal, and the next run
// sweeps what a killed one left; see platform/temp_file.h). A FILE that
// exists and is not a regular file (/dev/null, a pipe) is written as it is.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <streambuf>
#include <string>

#include "cli/fd_stream.h"
#include "cli/options.h"
#include "cli/xlsx_output.h"
#include "platform/temp_file.h"

namespace quelbin {

// The usage errors of -o: FILE names one of the inputs.
UsageError CheckOutputFile(const CliOptions& options);

class OutputFile {
 public:
  // With `workbook`, the output is CSV to be written as a workbook
  // (xlsx_output.h), which only a regular file can take.
  explicit OutputFile(const std::filesystem::path& target, bool workbook = false);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Empty when the output can be written; else why not, as a message.
  const std::string& problem() const { return problem_; }
  // What the run writes to.
  std::streambuf& buf() { return *buf_; }

  // Puts the finished output in place (its data on disk, then the rename):
  // empty when done, else the message. Without it the file is removed.
  std::string commit();

 private:
  std::string failure(int error) const;

  std::filesystem::path target_;
  std::optional<TempFile> temp_;
  int fd_ = -1;  // a target that is not a regular file, written as it is
  std::unique_ptr<OutputBuf> buf_;
  WorkbookOutput* workbook_ = nullptr;  // buf_, when it is one
  std::string problem_;
};

}  // namespace quelbin
