// quelbin-cli's options, start-up and run: see cli.h.
#include "cli/cli.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <ostream>
#include <string_view>
#include <system_error>

#include "cli/fd_stream.h"
#include "cli/stream_converter.h"
#include "cli/terminal_status_line.h"
#include "data/cache_file.h"
#include "data/csv_import.h"
#include "data/startup.h"
#include "platform/text_file.h"

#ifndef QUELBIN_VERSION
#define QUELBIN_VERSION "unknown"
#endif

namespace quelbin {
namespace {

constexpr std::string_view kProgram = "quelbin-cli";
constexpr std::string_view kStdinName = "-";

constexpr std::string_view kUsage =
    R"(Usage: quelbin-cli [OPTION]... [FILE]...
Convert Japanese postal codes to addresses, one code a line.

Reads the codes from each FILE in turn, or from standard input when no FILE is
given or FILE is '-', and writes one line to standard output for every input
line: the code as 123-4567, a tab, and the address (prefecture, city and
district, joined). Hyphens in a line are ignored. A code that is not in the
list gives the formatted code alone; an empty line gives the line for 0.
Input is UTF-8 with LF or CR LF line ends.

Options:
  -d, --data-dir DIR   the directory that holds zip.dat or ken_all.csv
                       (default: the working directory); without zip.dat,
                       ken_all.csv is imported and zip.dat written
      --rebuild        import ken_all.csv and rewrite zip.dat even when
                       zip.dat exists
      --no-code        leave out the formatted code and its tab
      --fields LIST    the address parts to write: a comma-separated subset
                       of prefecture,city,district, always written in that
                       order; '' writes none (default: all three)
      --crlf           end output lines with CR LF instead of LF
      --line-buffered  write every output line at once (for interactive pipes)
  -q, --quiet          show no progress on standard error (progress is shown
                       only when standard error is a terminal)
  -h, --help           show this help and exit
      --version        show the version and exit
      --               end of options: every later argument is a FILE

Exit status:
  0  all input converted
  1  an input file could not be read (the files before it are converted), or
     standard output could not be written
  2  a bad option or option value
  3  neither zip.dat nor ken_all.csv in the data directory
  4  a data file is damaged or cannot be read

Examples:
  # two codes from a pipe, the data in ~/quelbin-data
  printf '100-0001\n5300001\n' | quelbin-cli -d ~/quelbin-data
  # prefecture and city only, the data in the working directory
  quelbin-cli --no-code --fields prefecture,city codes.txt > addresses.txt
)";

struct CliOptions {
  StreamConverter::Settings settings;
  bool quiet = false;
  bool rebuild = false;
  std::filesystem::path dataDir;  // empty: the working directory
  std::vector<std::string> files;
};

// A usage error: its one-line message, or nothing.
using UsageError = std::optional<std::string>;

UsageError parseFields(std::string_view list, AddressChoice& choice) {
  choice = AddressChoice{false, false, false};
  if (list.empty()) return std::nullopt;
  for (;;) {
    const std::size_t comma = list.find(',');
    const std::string_view name = list.substr(0, comma);
    if (name == "prefecture") {
      choice.prefecture = true;
    } else if (name == "city") {
      choice.city = true;
    } else if (name == "district") {
      choice.district = true;
    } else {
      return "unknown field '" + std::string(name) +
             "' in --fields (choose from prefecture,city,district)";
    }
    if (comma == std::string_view::npos) return std::nullopt;
    list.remove_prefix(comma + 1);
  }
}

enum class Action { kRun, kHelp, kVersion };

// Reads the arguments into `options`. Options may stand anywhere before "--".
UsageError parseArgs(const std::vector<std::string>& args, CliOptions& options, Action& action) {
  action = Action::kRun;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (optionsEnded || arg == kStdinName || arg.empty() || arg[0] != '-') {
      options.files.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }

    // An option that takes a value: "--name VALUE", "--name=VALUE", "-d VALUE"
    // or "-dVALUE".
    auto value = [&](std::string_view longName, std::string_view shortName,
                     std::optional<std::string>& out) -> UsageError {
      std::string_view rest;
      if (arg.starts_with(longName)) {
        rest = arg.substr(longName.size());
        if (!rest.empty() && rest[0] != '=') return std::nullopt;
        if (!rest.empty()) {
          out = std::string(rest.substr(1));
          return std::nullopt;
        }
      } else if (!shortName.empty() && arg.starts_with(shortName)) {
        rest = arg.substr(shortName.size());
        if (!rest.empty()) {
          out = std::string(rest);
          return std::nullopt;
        }
      } else {
        return std::nullopt;
      }
      if (i + 1 >= args.size()) return "option '" + std::string(arg) + "' needs a value";
      out = args[++i];
      return std::nullopt;
    };

    std::optional<std::string> dataDir;
    std::optional<std::string> fields;
    if (UsageError e = value("--data-dir", "-d", dataDir)) return e;
    if (UsageError e = value("--fields", "", fields)) return e;
    if (dataDir) {
      options.dataDir = *dataDir;
    } else if (fields) {
      if (UsageError e = parseFields(*fields, options.settings.output.choice)) return e;
    } else if (arg == "-h" || arg == "--help") {
      action = Action::kHelp;
      return std::nullopt;
    } else if (arg == "--version") {
      action = Action::kVersion;
      return std::nullopt;
    } else if (arg == "-q" || arg == "--quiet") {
      options.quiet = true;
    } else if (arg == "--no-code") {
      options.settings.output.outputzip = false;
    } else if (arg == "--crlf") {
      options.settings.crlf = true;
    } else if (arg == "--line-buffered") {
      options.settings.lineBuffered = true;
    } else if (arg == "--rebuild") {
      options.rebuild = true;
    } else {
      return "unknown option '" + std::string(arg) + "'";
    }
  }
  return std::nullopt;
}

// A core message on the terminal: its CR LF line ends become newlines.
std::string terminalText(std::string_view message) {
  std::string text;
  text.reserve(message.size() + 1);
  for (std::size_t i = 0; i < message.size(); ++i) {
    if (message[i] == '\r' && i + 1 < message.size() && message[i + 1] == '\n') continue;
    text += message[i];
  }
  text += '\n';
  return text;
}

void printMessage(std::ostream& err, std::string_view message) {
  err << kProgram << ": " << terminalText(message);
}

std::string systemReason(const std::system_error& e) { return std::strerror(e.code().value()); }

// Loads the table; returns the exit status when the run cannot go on.
std::optional<int> loadData(ZipList& list, const CliOptions& options, std::ostream& err,
                            bool errIsTerminal) {
  TerminalStatusLine status(err, errIsTerminal && !options.quiet);
  const std::filesystem::path dir = options.dataDir.empty() ? "." : options.dataDir;

  StartupOptions startup;
  startup.rebuild = options.rebuild;
  // Why a damaged zip.dat is rebuilt is a warning, not progress: shown even
  // when quiet.
  startup.notice = [&](const std::string& message) {
    status.clear();
    printMessage(err, message);
  };
  if (options.rebuild && !FindDataFile(dir, kKenAllName) && FindDataFile(dir, kZipDatName)) {
    printMessage(err, "--rebuild: no " + std::string(kKenAllName) + " in " + dir.string() +
                          "; the existing zip.dat is used as it is");
  }

  const StartupOutcome outcome = LoadPostalData(list, dir, status, startup);
  status.clear();
  switch (outcome.kind) {
    case StartupOutcome::Kind::kReady:
      if (!outcome.message.empty()) printMessage(err, outcome.message);
      return std::nullopt;
    case StartupOutcome::Kind::kMissing:
      err << terminalText(MissingDataMessage());
      return kExitMissing;
    case StartupOutcome::Kind::kFailed:
    case StartupOutcome::Kind::kStopped:
      printMessage(err, outcome.message.empty() ? "loading the data stopped" : outcome.message);
      return kExitData;
  }
  return kExitData;
}

// Converts one input; returns the exit status when the run cannot go on.
std::optional<int> convertInput(const std::string& name, std::istream& in, StreamConverter& conv,
                                std::ostream& err) {
  const bool isStdin = name == kStdinName;
  const std::string shown = isStdin ? "standard input" : "'" + name + "'";
  std::optional<FdInBuf> file;
  if (!isStdin) {
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      const int reason = errno;
      conv.flush();
      printMessage(err, "cannot open " + shown + ": " + std::strerror(reason));
      return kExitInput;
    }
    file.emplace(fd, true);
  }
  try {
    if (!conv.convert(file ? static_cast<std::streambuf&>(*file) : *in.rdbuf())) {
      printMessage(err, "cannot write to standard output");
      return kExitInput;
    }
  } catch (const std::system_error& e) {
    conv.flush();
    printMessage(err, "cannot read " + shown + ": " + systemReason(e));
    return kExitInput;
  }
  return std::nullopt;
}

}  // namespace

int runCli(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
           std::ostream& err, bool errIsTerminal) {
  CliOptions options;
  Action action = Action::kRun;
  if (const UsageError e = parseArgs(args, options, action)) {
    err << kProgram << ": " << *e << '\n' << "Try '" << kProgram << " --help'.\n";
    return kExitUsage;
  }
  if (action == Action::kHelp) {
    out << kUsage;
    out.flush();
    return kExitOk;
  }
  if (action == Action::kVersion) {
    out << kProgram << ' ' << QUELBIN_VERSION << '\n';
    out.flush();
    return kExitOk;
  }

  ZipList list;
  if (const auto status = loadData(list, options, err, errIsTerminal)) return *status;

  if (options.files.empty()) options.files.emplace_back(kStdinName);
  StreamConverter conv(list, options.settings, out);
  for (const std::string& name : options.files) {
    if (const auto status = convertInput(name, in, conv, err)) return *status;
  }
  if (!conv.flush()) {
    printMessage(err, "cannot write to standard output");
    return kExitInput;
  }
  return kExitOk;
}

int runCliMain(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  FdInBuf inBuf(STDIN_FILENO, false);
  FdOutBuf outBuf(STDOUT_FILENO);
  std::istream in(&inBuf);
  std::ostream out(&outBuf);
  return runCli(args, in, out, std::cerr, ::isatty(STDERR_FILENO) == 1);
}

}  // namespace quelbin
