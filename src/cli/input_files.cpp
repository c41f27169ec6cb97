// quelbin-cli's inputs: see input_files.h.
#include "cli/input_files.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <istream>
#include <string_view>
#include <system_error>

#include "cli/cli.h"
#include "cli/fd_stream.h"
#include "cli/input_reader.h"
#include "cli/messages.h"
#include "cli/xlsx_input.h"

namespace quelbin {
namespace {

// This name stands for standard input, both in the FILE list and when no FILE is given.
constexpr std::string_view kStdinName = "-";

// Reads a workbook's first sheet.
std::optional<int> convertWorkbook(const std::string& name, std::ostream& err,
                                   const ConvertInput& convert, const std::function<void()>& flush,
                                   SheetColumns sheet) {
  const std::string shown = "'" + name + "'";
  WorkbookInput workbook(name, sheet);
  // open() returns the problem as text, and empty when the workbook opened; flush() runs first so
  // that the output of earlier inputs comes before the message.
  if (const std::string problem = workbook.open(); !problem.empty()) {
    flush();
    PrintMessage(err, shown + ": " + problem);
    return kExitInput;
  }
  try {
    // The workbook is passed to `convert` with sheet set, so its rows are read as CSV records;
    // WorkbookStopped thrown during that reading stops the run with status 1.
    return convert(workbook, name, true);
  } catch (const WorkbookStopped& e) {
    flush();
    PrintMessage(err, shown + ": " + e.message);
    return kExitInput;
  }
}

// Opens one input (standard input for "-") and runs `convert` on it.
std::optional<int> convertOne(const std::string& name, std::istream& in, std::ostream& err,
                              const ConvertInput& convert, const std::function<void()>& flush,
                              SheetColumns sheet) {
  const bool isStdin = name == kStdinName;
  // A workbook is chosen by its name alone, and never for standard input.
  if (!isStdin && IsWorkbookName(name)) {
    return convertWorkbook(name, err, convert, flush, sheet);
  }
  const std::string shown = isStdin ? "standard input" : "'" + name + "'";
  std::optional<FdInBuf> file;
  if (!isStdin) {
    // O_CLOEXEC keeps the descriptor from passing to child processes.
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      // errno is saved before flush() and PrintMessage, which may change it.
      const int reason = errno;
      flush();
      PrintMessage(err, "cannot open " + shown + ": " + std::strerror(reason));
      return kExitInput;
    }
    // The FdInBuf owns the descriptor, so it is closed when `file` leaves scope, whether `convert`
    // returns or throws.
    file.emplace(fd, true);
  }
  try {
    // Standard input is read through `in`'s own buffer, which stays the caller's.
    return convert(file ? static_cast<std::streambuf&>(*file) : *in.rdbuf(),
                   isStdin ? std::string("standard input") : name, false);
  } catch (const std::system_error& e) {
    flush();
    // The system_error comes from the stream buffer's read and carries the errno as its code
    // value.
    PrintMessage(err, "cannot read " + shown + ": " + std::strerror(e.code().value()));
    return kExitInput;
  } catch (const LineTooLong& e) {
    flush();
    PrintMessage(err, shown + ": line " + std::to_string(e.line) + " is longer than " +
                          std::to_string(InputReader::kLongestLine >> 20) +
                          " MiB; the lines before it are converted");
    return kExitInput;
  }
}

}  // namespace

std::optional<int> ConvertInputs(const std::vector<std::string>& files, std::istream& in,
                                 std::ostream& err, const ConvertInput& convert,
                                 const std::function<void()>& flush, SheetColumns sheet) {
  if (files.empty()) {
    // No FILE means standard input alone.
    return convertOne(std::string(kStdinName), in, err, convert, flush, sheet);
  }
  for (const std::string& name : files) {
    // The first input that returns a status ends the run; the files after it are never opened.
    if (const auto status = convertOne(name, in, err, convert, flush, sheet)) return status;
  }
  return std::nullopt;
}

}  // namespace quelbin
