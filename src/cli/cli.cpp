// quelbin-cli's entry: the arguments read (options.h), help and version,
// the chosen mode run (modes.h), and what the program cannot go on from
// caught at the top. See cli.h.
#include "cli/cli.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <iostream>
#include <new>
#include <ostream>
#include <string>

#include "cli/fd_stream.h"
#include "cli/messages.h"
#include "cli/modes.h"
#include "cli/options.h"
#include "cli/output_file.h"
#include "cli/xlsx_input.h"
#include "cli/xlsx_output.h"
#include "platform/temp_file.h"

#ifndef QUELBIN_VERSION
#define QUELBIN_VERSION "unknown"
#endif

namespace quelbin {
namespace {

int runChecked(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
               std::ostream& err, bool errIsTerminal) {
  CliOptions options;
  UsageError usage = ParseArgs(args, options);
  if (!usage && options.action == CliAction::kRun) usage = CheckWorkbookInputs(options);
  if (!usage && options.action == CliAction::kRun) usage = CheckOutputFile(options);
  if (!usage && options.action == CliAction::kRun) usage = CheckWorkbookOutput(options);
  if (usage) {
    err << kCliProgram << ": " << *usage << " (try '" << kCliProgram << " --help')\n";
    return kExitUsage;
  }
  if (options.action != CliAction::kRun) {
    if (options.action == CliAction::kHelp) {
      out << UsageText();
    } else {
      out << kCliProgram << ' ' << QUELBIN_VERSION << '\n';
    }
    out.flush();
    if (!out) {
      PrintMessage(err, WriteFailureMessage(out));
      return kExitInput;
    }
    return kExitOk;
  }
  const CliModeRow& mode = CliModeFor(options.mode);
  if (options.output.empty()) return mode.run(CliRun{options, in, out, err, errIsTerminal});
  // -o: the output is put in place only once the run has succeeded.
  OutputFile file(options.output, options.xlsx);
  if (!file.problem().empty()) {
    PrintMessage(err, file.problem());
    return kExitInput;
  }
  std::ostream fileOut(&file.buf());
  const int status = mode.run(CliRun{options, in, fileOut, err, errIsTerminal});
  if (status != kExitOk) return status;
  if (const std::string failed = file.commit(); !failed.empty()) {
    PrintMessage(err, failed);
    return kExitInput;
  }
  return kExitOk;
}

}  // namespace

int runCli(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
           std::ostream& err, bool errIsTerminal) {
  // What the program cannot go on from ends here, with one message, instead
  // of in std::terminate.
  try {
    return runChecked(args, in, out, err, errIsTerminal);
  } catch (const std::bad_alloc&) {
    PrintMessage(err, "out of memory");
  } catch (const std::exception& e) {
    PrintMessage(err, std::string("stopped: ") + e.what());
  }
  return kExitFailure;
}

int runCliMain(int argc, char** argv) {
  // A standard descriptor that the caller closed would be the next file
  // opened (the address book's database, a temporary file) and take the
  // codes read or the answers written. Each closed one gets /dev/null, and
  // standard input and output stay closed to the program: reading or
  // writing them fails as it would have.
  bool closed[3] = {false, false, false};
  for (int fd = 0; fd < 3; ++fd) {
    if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
      closed[fd] = true;
      ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);  // takes the lowest free: fd
    }
  }
  // A reader that went away is reported as a failed write ("Broken pipe"),
  // not a silent death by signal.
  ::signal(SIGPIPE, SIG_IGN);
  // zip.dat and the address book are built in temporary files; a stop by
  // signal removes them.
  InstallTempFileCleanup();
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  FdInBuf inBuf(closed[0] ? -1 : STDIN_FILENO, false);
  FdOutBuf outBuf(closed[1] ? -1 : STDOUT_FILENO);
  std::istream in(&inBuf);
  std::ostream out(&outBuf);
  return runCli(args, in, out, std::cerr, ::isatty(STDERR_FILENO) == 1);
}

}  // namespace quelbin
