// quelbin-cli's options, start-up and run: see cli.h.
#include "cli/cli.h"

#include <fcntl.h>
#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <new>
#include <optional>
#include <ostream>
#include <string_view>
#include <system_error>

#include "cli/book_stream.h"
#include "cli/fd_stream.h"
#include "cli/stream_converter.h"
#include "cli/terminal_status_line.h"
#include "convert/book_converter.h"
#include "data/address_book.h"
#include "data/cache_file.h"
#include "data/csv_import.h"
#include "data/startup.h"
#include "platform/temp_file.h"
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
line. Input lines end in LF or CR LF.

By default the lines are the window's: the code as 123-4567, a tab, and the
address (prefecture, city and district, joined), from zip.dat. Hyphens in a
line are ignored. A code that is not in the list gives the formatted code
alone; an empty line gives the line for 0. Input is UTF-8.

Any option of "Richer answers" or "Input and output" answers from the address
book instead (quelbin.sqlite beside the postal service's lists: ken_all.csv or
utf_ken_all.csv, jigyosyo.csv, or their .zip archives; built or rebuilt by
itself when a list changes): every area that a code covers, clean town
names, readings and business codes, as columns. A code may then be typed as
people type it (１００－０００１, 〒100-0001); a line that is not exactly
seven digits gives empty columns.

Data:
  -d, --data-dir DIR     the directory of the data files (default: the working
                         directory)
      --rebuild          legacy lines: import ken_all.csv and rewrite zip.dat
                         even when zip.dat exists; richer answers: rebuild
                         quelbin.sqlite from the lists

Legacy lines:
      --no-code          leave out the formatted code and its tab
      --fields LIST      the address parts to write: a comma-separated subset
                         of prefecture,city,district, always written in that
                         order; '' writes none (default: all three)

Richer answers:
      --columns LIST     the columns to write, in this order, comma-separated
                         (default: code,prefecture,city,town):
                           code             the code as 123-4567
                           prefecture, city, town
                                            what all the code's areas share
                                            (empty where they differ)
                           note             e.g. 次のビルを除く, 以下に掲載がない場合
                           prefecture_kana, city_kana, town_kana   readings
                           count            how many areas (or offices); 0: none
                           candidates       every area's full address, joined by ／
                           office, office_kana   every office of a business code
                           street           a business code's street address
                           jis              the local government code
      --all              add count,candidates
      --kana             add prefecture_kana,city_kana,town_kana
      --offices          add office,office_kana,street, and let business codes
                         answer (without it, a business code is not found)
      --restore-zero     read five or six digits as a code with the leading
                         zeros that spreadsheets drop (10000 is 001-0000)

Input and output:
      --format FORMAT    tsv (default), csv (RFC 4180) or json (JSON Lines)
      --header           write the column names first (tsv, csv)
      --csv-column N     the input is CSV (a record ends at LF, CR LF or a
                         lone CR outside quotes); take the code from column N
                         (1 is the first); write every row's fields, followed
                         by the answer columns. A row shorter than the header
                         (without --header, than the first row) gets empty
                         fields so that the answers stand under their names;
                         a longer one keeps every field. With --header each
                         file's first row is its header: the output has one,
                         with the column names. A record past 16 MiB stops
                         the run
      --input-encoding ENC   auto (default: UTF-8 when the first MiB from the
                         first byte of 0x80 or more holds valid multi-byte
                         UTF-8 and at most 1 % ill-formed sequences, else code
                         page 932; chosen once a file; bytes that do not
                         decode are kept as they are when the output's
                         encoding is the input's, with a warning), utf-8 or
                         cp932
      --output-encoding ENC  utf-8 (default) or cp932
      --bom              write a UTF-8 byte order mark first, as spreadsheets
                         want
      --replace          write '?' for a character that code page 932 cannot
                         hold, instead of stopping with an error

General:
      --crlf             end output lines with CR LF instead of LF
      --line-buffered    write every output line at once (for interactive pipes)
  -q, --quiet            show no progress on standard error (progress is shown
                         only when standard error is a terminal)
  -h, --help             show this help and exit
      --version          show the version and exit
      --                 end of options: every later argument is a FILE

Exit status:
  0  all input converted (warnings about short CSV rows leave it 0)
  1  an input file could not be read (the files before it are converted),
     standard output could not be written (also for --help and --version),
     a character could not be written in code page 932, or an input cannot
     be read as CSV (UTF-16, tab-separated, a record past 16 MiB)
  2  a bad option or option value
  3  the data directory is missing or cannot be read, or holds no list that
     is needed: neither zip.dat nor ken_all.csv (legacy lines), no area
     list (richer answers; with --offices, no list at all)
  4  a data file or the address book is damaged or cannot be read or built
  5  out of memory, or a failure the program did not expect (the message
     says which)

Examples:
  # two codes from a pipe, the data in ~/quelbin-data
  printf '100-0001\n5300001\n' | quelbin-cli -d ~/quelbin-data
  # prefecture and city only, the data in the working directory
  quelbin-cli --no-code --fields prefecture,city codes.txt > addresses.txt
  # every area of a shared code, with readings, as JSON Lines
  echo 452-0961 | quelbin-cli -d data --all --kana --format json
  # a spreadsheet's CSV export (code page 932, the code in column 3, a header
  # row) back as CSV with the address columns added, ready for the spreadsheet
  quelbin-cli -d data --csv-column 3 --header --format csv --bom orders.csv > orders-addr.csv
)";

struct CliOptions {
  StreamConverter::Settings settings;
  bool quiet = false;
  bool rebuild = false;
  std::filesystem::path dataDir;  // empty: the working directory
  std::vector<std::string> files;

  // The richer answers, when any of their options is given.
  bool rich = false;
  bool legacy = false;  // --no-code or --fields
  std::optional<std::vector<BookColumn>> columns;
  bool all = false;
  bool kana = false;
  BookConverter::Options book;
  BookStream::Settings stream;
  bool outputEncodingSet = false;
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

enum OptionId : int {
  kOptDataDir = 'd',
  kOptHelp = 'h',
  kOptQuiet = 'q',
  kOptVersion = 256,
  kOptRebuild,
  kOptNoCode,
  kOptFields,
  kOptCrlf,
  kOptLineBuffered,
  kOptColumns,
  kOptAll,
  kOptKana,
  kOptOffices,
  kOptFormat,
  kOptHeader,
  kOptCsvColumn,
  kOptInputEncoding,
  kOptOutputEncoding,
  kOptBom,
  kOptReplace,
  kOptRestoreZero,
};

const option kLongOptions[] = {
    {"data-dir", required_argument, nullptr, kOptDataDir},
    {"help", no_argument, nullptr, kOptHelp},
    {"quiet", no_argument, nullptr, kOptQuiet},
    {"version", no_argument, nullptr, kOptVersion},
    {"rebuild", no_argument, nullptr, kOptRebuild},
    {"no-code", no_argument, nullptr, kOptNoCode},
    {"fields", required_argument, nullptr, kOptFields},
    {"crlf", no_argument, nullptr, kOptCrlf},
    {"line-buffered", no_argument, nullptr, kOptLineBuffered},
    {"columns", required_argument, nullptr, kOptColumns},
    {"all", no_argument, nullptr, kOptAll},
    {"kana", no_argument, nullptr, kOptKana},
    {"offices", no_argument, nullptr, kOptOffices},
    {"format", required_argument, nullptr, kOptFormat},
    {"header", no_argument, nullptr, kOptHeader},
    {"csv-column", required_argument, nullptr, kOptCsvColumn},
    {"input-encoding", required_argument, nullptr, kOptInputEncoding},
    {"output-encoding", required_argument, nullptr, kOptOutputEncoding},
    {"bom", no_argument, nullptr, kOptBom},
    {"replace", no_argument, nullptr, kOptReplace},
    {"restore-zero", no_argument, nullptr, kOptRestoreZero},
    {nullptr, 0, nullptr, 0},
};

UsageError badValue(std::string_view option, std::string_view value, std::string_view choices) {
  return "invalid value '" + std::string(value) + "' for " + std::string(option) + " (" +
         std::string(choices) + ")";
}

// Reads one option with its value into `options`.
UsageError takeOption(int id, const char* value, CliOptions& options, Action& action) {
  const std::string_view v = value ? value : "";
  switch (id) {
    case kOptDataDir:
      options.dataDir = std::string(v);
      return std::nullopt;
    case kOptHelp:
      action = Action::kHelp;
      return std::nullopt;
    case kOptVersion:
      if (action == Action::kRun) action = Action::kVersion;
      return std::nullopt;
    case kOptQuiet:
      options.quiet = true;
      return std::nullopt;
    case kOptRebuild:
      options.rebuild = true;
      return std::nullopt;
    case kOptCrlf:
      options.settings.crlf = options.stream.crlf = true;
      return std::nullopt;
    case kOptLineBuffered:
      options.settings.lineBuffered = options.stream.lineBuffered = true;
      return std::nullopt;
    case kOptNoCode:
      options.legacy = true;
      options.settings.output.outputzip = false;
      return std::nullopt;
    case kOptFields:
      options.legacy = true;
      return parseFields(v, options.settings.output.choice);
    default:
      break;
  }

  // Everything below selects the richer answers.
  options.rich = true;
  switch (id) {
    case kOptColumns: {
      std::string unknown;
      options.columns = ParseColumns(v, unknown);
      if (!options.columns) {
        return "unknown column '" + unknown +
               "' in --columns (choose from code,prefecture,city,town,note,prefecture_kana,"
               "city_kana,town_kana,count,candidates,office,office_kana,street,jis)";
      }
      return std::nullopt;
    }
    case kOptAll:
      options.all = true;
      return std::nullopt;
    case kOptKana:
      options.kana = true;
      return std::nullopt;
    case kOptOffices:
      options.book.offices = true;
      return std::nullopt;
    case kOptRestoreZero:
      options.book.restoreZero = true;
      return std::nullopt;
    case kOptFormat:
      if (v == "tsv") {
        options.stream.format = OutputFormat::kTsv;
      } else if (v == "csv") {
        options.stream.format = OutputFormat::kCsv;
      } else if (v == "json") {
        options.stream.format = OutputFormat::kJson;
      } else {
        return badValue("--format", v, "tsv, csv or json");
      }
      return std::nullopt;
    case kOptHeader:
      options.stream.header = true;
      return std::nullopt;
    case kOptCsvColumn: {
      std::size_t n = 0;
      const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
      if (ec != std::errc() || end != v.data() + v.size() || n == 0) {
        return badValue("--csv-column", v, "a column number, 1 for the first");
      }
      options.stream.csvColumn = n;
      return std::nullopt;
    }
    case kOptInputEncoding:
      if (v == "auto") {
        options.stream.inputEncoding = InputEncoding::kAuto;
      } else if (v == "utf-8" || v == "utf8") {
        options.stream.inputEncoding = InputEncoding::kUtf8;
      } else if (v == "cp932") {
        options.stream.inputEncoding = InputEncoding::kCp932;
      } else {
        return badValue("--input-encoding", v, "auto, utf-8 or cp932");
      }
      return std::nullopt;
    case kOptOutputEncoding:
      if (v == "utf-8" || v == "utf8") {
        options.stream.outputCp932 = false;
      } else if (v == "cp932") {
        options.stream.outputCp932 = true;
      } else {
        return badValue("--output-encoding", v, "utf-8 or cp932");
      }
      return std::nullopt;
    case kOptBom:
      options.stream.bom = true;
      return std::nullopt;
    case kOptReplace:
      options.stream.replace = true;
      return std::nullopt;
    default:
      return "unknown option";
  }
}

// Reads the arguments into `options` with the C library's getopt_long:
// "--name VALUE", "--name=VALUE", "-d VALUE" and "-dVALUE"; options may stand
// anywhere before "--".
UsageError parseArgs(const std::vector<std::string>& args, CliOptions& options, Action& action) {
  action = Action::kRun;
  std::vector<std::string> storage;
  storage.reserve(args.size() + 1);
  storage.emplace_back(kProgram);
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : storage) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(storage.size());

  optind = 0;  // a fresh scan, also for runCli called more than once
  opterr = 0;  // the messages are ours
  for (;;) {
    const int id = ::getopt_long(argc, argv.data(), ":d:hq", kLongOptions, nullptr);
    if (id == -1) break;
    const std::string arg = argv[optind - 1] ? argv[optind - 1] : "";
    if (id == '?') {
      if (optopt != 0 && optopt != '?')
        return "unknown option '-" + std::string(1, static_cast<char>(optopt)) + "'";
      return "unknown option '" + arg.substr(0, arg.find('=')) + "'";
    }
    if (id == ':') return "option '" + arg + "' needs a value";
    if (UsageError e = takeOption(id, optarg, options, action)) return e;
  }
  for (int i = optind; i < argc; ++i) options.files.emplace_back(argv[static_cast<std::size_t>(i)]);

  if (options.rich && options.legacy) {
    return "--no-code and --fields belong to the legacy lines; they do not combine with the "
           "richer answers' options";
  }
  if (options.stream.bom && options.stream.outputCp932) {
    return "--bom writes a UTF-8 byte order mark; it does not combine with --output-encoding "
           "cp932";
  }
  if (options.stream.bom && options.stream.format == OutputFormat::kJson) {
    return "--bom does not combine with --format json: JSON readers reject a byte order mark";
  }
  if (options.rich) {
    std::vector<BookColumn> columns = options.columns.value_or(std::vector<BookColumn>{
        BookColumn::kCode, BookColumn::kPrefecture, BookColumn::kCity, BookColumn::kTown});
    if (options.all) AddColumns(columns, {BookColumn::kCount, BookColumn::kCandidates});
    if (options.kana) {
      AddColumns(columns,
                 {BookColumn::kPrefectureKana, BookColumn::kCityKana, BookColumn::kTownKana});
    }
    if (options.book.offices) {
      AddColumns(columns, {BookColumn::kOffice, BookColumn::kOfficeKana, BookColumn::kStreet});
    }
    options.stream.columns = std::move(columns);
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

// One message on standard error; every line of it (a data file's message may
// have two) starts with the program's name.
void printMessage(std::ostream& err, std::string_view message) {
  const std::string text = terminalText(message);
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start) + 1;
    err << kProgram << ": " << std::string_view(text).substr(start, end - start);
    start = end;
  }
}

std::string systemReason(const std::system_error& e) { return std::strerror(e.code().value()); }

// What keeps the data directory from being read at all: no such directory,
// not a directory, or one the user may not list or enter; empty when none.
std::string dataDirProblem(const std::filesystem::path& dir) {
  std::error_code ec;
  const auto status = std::filesystem::status(dir, ec);
  if (!std::filesystem::exists(status)) {
    if (ec == std::errc::permission_denied) return "permission denied: " + dir.string();
    if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory) {
      return "cannot use " + dir.string() + ": " + ec.message();
    }
    return "no such directory: " + dir.string();
  }
  if (!std::filesystem::is_directory(status)) return "not a directory: " + dir.string();
  if (::access(dir.c_str(), R_OK | X_OK) != 0) {
    if (errno == EACCES) return "permission denied: " + dir.string();
    return "cannot use " + dir.string() + ": " + std::strerror(errno);
  }
  return {};
}

// Why the data directory offers neither data file, when there is more to
// say than the missing-data message: the directory itself (see
// dataDirProblem), or a data file's name taken by something that is not a
// regular file.
std::string missingCause(const std::filesystem::path& dir) {
  if (std::string problem = dataDirProblem(dir); !problem.empty()) return problem;
  std::error_code ec;
  for (const std::string_view name : {kZipDatName, kKenAllName}) {
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
      const std::string found = entry.path().filename().string();
      if (SameNameIgnoringCase(found, name))
        return (dir / found).string() + " is not a regular file";
    }
  }
  return {};
}

// The table holds nothing when zip.dat or ken_all.csv is empty: every code
// is then not found, which deserves a word once.
void warnIfEmpty(const ZipList& list, const std::filesystem::path& dir, std::ostream& err) {
  if (!IsEmptyTable(list)) return;
  const auto zipDat = FindDataFile(dir, kZipDatName);
  const auto kenAll = FindDataFile(dir, kKenAllName);
  std::error_code ec;
  if (zipDat && std::filesystem::file_size(*zipDat, ec) == 0) {
    printMessage(err, zipDat->string() + " is empty: no code is found" +
                          (kenAll ? "; --rebuild imports " + kenAll->string() + " again" : ""));
  } else if (kenAll) {
    printMessage(err, kenAll->string() + " holds no records: no code is found");
  }
}

// The names of the lists in `dir` that the address book reads, joined by
// " and "; empty when there are none.
std::string bookListNames(const std::filesystem::path& dir) {
  const BookSources sources = FindBookSources(dir);
  std::string names;
  for (const auto& source : {sources.areas, sources.offices}) {
    if (!source) continue;
    if (!names.empty()) names += " and ";
    names += source->path.filename().string();
  }
  return names;
}

// zip.dat is kept as it is; but when a list beside it is newer, the legacy
// lines answer from an older month than the richer answers do, which
// deserves a word once.
void warnIfListNewer(const std::filesystem::path& dir, std::ostream& err) {
  const auto zipDat = FindDataFile(dir, kZipDatName);
  if (!zipDat) return;
  std::error_code ec;
  const auto cacheTime = std::filesystem::last_write_time(*zipDat, ec);
  if (ec) return;
  auto newer = [&](const std::optional<std::filesystem::path>& list) {
    std::error_code listEc;
    return list && std::filesystem::last_write_time(*list, listEc) > cacheTime && !listEc;
  };
  const auto kenAll = FindDataFile(dir, kKenAllName);
  const auto kenAllZip = FindDataFile(dir, kKenAllArchiveName);
  const auto source = newer(kenAll) ? kenAll : newer(kenAllZip) ? kenAllZip : std::nullopt;
  if (source) {
    printMessage(err, source->filename().string() + " is newer than " +
                          zipDat->filename().string() +
                          ", which these answers come from; --rebuild imports it");
    return;
  }
  const BookSources lists = FindBookSources(dir);
  if (lists.areas && newer(lists.areas->path)) {
    printMessage(err, lists.areas->path.filename().string() + " is newer than " +
                          zipDat->filename().string() +
                          ", which these answers come from (the richer answers' options use "
                          "it); to bring zip.dat up to date, put the same month's " +
                          std::string(kKenAllName) + " or " + std::string(kKenAllArchiveName) +
                          " here and run with --rebuild");
  }
}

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
  if (options.rebuild && !FindDataFile(dir, kKenAllName) &&
      !FindDataFile(dir, kKenAllArchiveName) && FindDataFile(dir, kZipDatName)) {
    printMessage(err, "--rebuild: neither " + std::string(kKenAllName) + " nor " +
                          std::string(kKenAllArchiveName) + " in " + dir.string() +
                          "; the existing zip.dat is used as it is");
  }

  const StartupOutcome outcome = LoadPostalData(list, dir, status, startup);
  status.clear();
  switch (outcome.kind) {
    case StartupOutcome::Kind::kReady:
      if (!outcome.message.empty()) printMessage(err, outcome.message);
      warnIfEmpty(list, dir, err);
      warnIfListNewer(dir, err);
      return std::nullopt;
    case StartupOutcome::Kind::kMissing:
      if (const std::string lists = bookListNames(dir); !lists.empty()) {
        printMessage(err, "the legacy lines need " + std::string(kKenAllName) + " (or " +
                              std::string(kKenAllArchiveName) + ") or " + std::string(kZipDatName) +
                              ", which " + dir.string() +
                              " does not hold; the richer answers' options (--columns, --all, "
                              "--format, --csv-column, ...) answer from " +
                              lists + " there");
        return kExitMissing;
      }
      printMessage(err, MissingDataMessage());
      if (const std::string cause = missingCause(dir); !cause.empty()) printMessage(err, cause);
      return kExitMissing;
    case StartupOutcome::Kind::kFailed:
    case StartupOutcome::Kind::kStopped:
      printMessage(err, outcome.message.empty() ? "loading the data stopped" : outcome.message);
      return kExitData;
  }
  return kExitData;
}

// Opens an input FILE (or standard input for "-") and runs `convert` on it;
// returns the exit status when the run cannot go on.
template <typename Convert, typename Flush>
std::optional<int> withInput(const std::string& name, std::istream& in, std::ostream& err,
                             Convert&& convert, Flush&& flush) {
  const bool isStdin = name == kStdinName;
  const std::string shown = isStdin ? "standard input" : "'" + name + "'";
  std::optional<FdInBuf> file;
  if (!isStdin) {
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      const int reason = errno;
      flush();
      printMessage(err, "cannot open " + shown + ": " + std::strerror(reason));
      return kExitInput;
    }
    file.emplace(fd, true);
  }
  try {
    return convert(file ? static_cast<std::streambuf&>(*file) : *in.rdbuf(),
                   isStdin ? std::string("standard input") : name);
  } catch (const std::system_error& e) {
    flush();
    printMessage(err, "cannot read " + shown + ": " + systemReason(e));
    return kExitInput;
  } catch (const LineTooLong& e) {
    flush();
    printMessage(err, shown + ": line " + std::to_string(e.line) + " is longer than " +
                          std::to_string(InputReader::kLongestLine >> 20) +
                          " MiB; the lines before it are converted");
    return kExitInput;
  }
}

// The richer answers: the address book instead of zip.dat.
int runBook(const CliOptions& options, std::istream& in, std::ostream& out, std::ostream& err,
            bool errIsTerminal) {
  TerminalStatusLine status(err, errIsTerminal && !options.quiet);
  const std::filesystem::path dir = options.dataDir.empty() ? "." : options.dataDir;
  const BookWarnings warn = [&](const std::string& message) {
    status.clear();
    printMessage(err, message);
  };
  if (const std::string problem = dataDirProblem(dir); !problem.empty()) {
    printMessage(err, problem);
    return kExitMissing;
  }
  if (options.rebuild && !FindBookSources(dir).areas && !FindBookSources(dir).offices) {
    printMessage(err,
                 "--rebuild: no area list (ken_all.csv, utf_ken_all.csv or their .zip) and "
                 "no business-code list (jigyosyo.csv or jigyosyo.zip) in " +
                     dir.string() + " to build the address book from");
    return kExitMissing;
  }
  AddressBook book;
  const Status opened = options.rebuild ? BuildAddressBook(book, dir / kAddressBookName,
                                                           FindBookSources(dir), status, warn)
                                        : OpenAddressBook(book, dir, status, warn);
  status.clear();
  if (!opened.ok()) {
    printMessage(err, opened.message());
    return kExitData;
  }
  if (!book.hasAreas()) {
    const std::string noAreas =
        "no area list (ken_all.csv, utf_ken_all.csv or their .zip) in " + dir.string();
    // Without one, only business codes can answer, and only with --offices.
    if (!book.hasOffices()) {
      printMessage(err, noAreas + " and no business-code list (jigyosyo.csv or jigyosyo.zip)");
      return kExitMissing;
    }
    if (!options.book.offices) {
      printMessage(err, noAreas + "; its business-code list answers with --offices");
      return kExitMissing;
    }
    printMessage(err, noAreas + ": only business codes are found");
  }
  if (options.book.offices && !book.hasOffices()) {
    if (!book.officesError().empty()) {
      printMessage(err, "the business-code list cannot be read (" + book.officesError() +
                            "): no business code is found");
    } else {
      printMessage(err, "no business-code list (jigyosyo.csv or jigyosyo.zip) in " + dir.string() +
                            ": no business code is found");
    }
  }

  const BookConverter converter(book, options.book);
  BookStream stream(converter, options.stream, out, err);
  const auto failed = [&]() -> int {
    printMessage(err, stream.error());
    return kExitInput;
  };
  std::vector<std::string> files = options.files;
  if (files.empty()) files.emplace_back(kStdinName);
  for (const std::string& name : files) {
    const auto result = withInput(
        name, in, err,
        [&](std::streambuf& buf, const std::string& shown) -> std::optional<int> {
          if (!stream.convert(buf, shown)) return failed();
          return std::nullopt;
        },
        [&] { stream.finish(); });
    if (result) return *result;
  }
  if (!stream.finish()) return failed();
  return kExitOk;
}

}  // namespace

namespace {

int runChecked(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
               std::ostream& err, bool errIsTerminal) {
  CliOptions options;
  Action action = Action::kRun;
  if (const UsageError e = parseArgs(args, options, action)) {
    err << kProgram << ": " << *e << " (try '" << kProgram << " --help')\n";
    return kExitUsage;
  }
  if (action != Action::kRun) {
    if (action == Action::kHelp) {
      out << kUsage;
    } else {
      out << kProgram << ' ' << QUELBIN_VERSION << '\n';
    }
    out.flush();
    if (!out) {
      printMessage(err, WriteFailureMessage(out));
      return kExitInput;
    }
    return kExitOk;
  }

  if (options.rich) return runBook(options, in, out, err, errIsTerminal);

  ZipList list;
  if (const auto status = loadData(list, options, err, errIsTerminal)) return *status;

  if (options.files.empty()) options.files.emplace_back(kStdinName);
  StreamConverter conv(list, options.settings, out);
  for (const std::string& name : options.files) {
    const auto status = withInput(
        name, in, err,
        [&](std::streambuf& buf, const std::string&) -> std::optional<int> {
          if (!conv.convert(buf)) {
            printMessage(err, WriteFailureMessage(out));
            return kExitInput;
          }
          return std::nullopt;
        },
        [&] { conv.flush(); });
    if (status) return *status;
  }
  if (!conv.flush()) {
    printMessage(err, WriteFailureMessage(out));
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
    printMessage(err, "out of memory");
  } catch (const std::exception& e) {
    printMessage(err, std::string("stopped: ") + e.what());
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
