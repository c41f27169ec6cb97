// quelbin-cli's richer answers: the address book (built or rebuilt from the
// postal service's lists as they change) answering every line or CSV
// record through BookStream.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/book_stream.h"
#include "cli/cli.h"
#include "cli/data_dir_check.h"
#include "cli/input_files.h"
#include "cli/messages.h"
#include "cli/modes.h"
#include "cli/terminal_status_line.h"
#include "convert/address_rows.h"
#include "convert/book_converter.h"
#include "data/address_book.h"
#include "data/book_sources.h"

namespace quelbin {

// The output settings that cannot be combined; both the address search's and the book answers'
// option checks call this first.
UsageError CheckOutputSettings(const BookStream::Settings& settings) {
  if (settings.bom && settings.outputCp932) {
    return "--bom writes a UTF-8 byte order mark; it does not combine with --output-encoding "
           "cp932";
  }
  if (settings.bom && settings.format == OutputFormat::kJson) {
    return "--bom does not combine with --format json: JSON readers reject a byte order mark";
  }
  return std::nullopt;
}

// Builds the output columns for the book answers. Without --columns they are code, prefecture,
// city and town. Columns only the address search answers are refused, and the flags then append
// their own columns.
UsageError FinishBookAnswers(CliOptions& options) {
  if (UsageError clash = CheckOutputSettings(options.stream)) return clash;
  if (options.columnsError) return options.columnsError;
  std::vector<BookColumn> columns = options.columns.value_or(std::vector<BookColumn>{
      BookColumn::kCode, BookColumn::kPrefecture, BookColumn::kCity, BookColumn::kTown});
  for (const BookColumn c : columns) {
    if (IsAddressSearchColumn(c)) {
      return "the column '" + std::string(ColumnName(c)) + "' is an answer of --address";
    }
  }
  if (options.all) AddColumns(columns, {BookColumn::kCount, BookColumn::kCandidates});
  if (options.kana) {
    AddColumns(columns,
               {BookColumn::kPrefectureKana, BookColumn::kCityKana, BookColumn::kTownKana});
  }
  if (options.book.offices) {
    AddColumns(columns, {BookColumn::kOffice, BookColumn::kOfficeKana, BookColumn::kStreet});
  }
  // Status and successor come from the comparison with the earlier month, so naming them without
  // --since is an error rather than leaving them empty.
  if (!options.since.empty()) {
    AddColumns(columns, {BookColumn::kStatus, BookColumn::kSuccessor});
  } else if (std::find_if(columns.begin(), columns.end(), [](BookColumn c) {
               return c == BookColumn::kStatus || c == BookColumn::kSuccessor;
             }) != columns.end()) {
    return "the columns status and successor need --since OLD_DIR";
  }
  options.stream.columns = std::move(columns);
  return std::nullopt;
}

// Returns an exit code to stop, or nothing to go on. The data folder is checked first, then
// `first` runs before the book is opened or built, so its failures come before that slow work.
std::optional<int> OpenRunBook(const CliRun& run, TerminalStatusLine& status, AddressBook& book,
                               bool offices, const std::function<std::optional<int>()>& first) {
  const CliOptions& options = run.options;
  std::ostream& err = run.err;
  // An empty data folder option means the current folder.
  const std::filesystem::path dir = options.dataDir.empty() ? "." : options.dataDir;
  if (const std::string problem = DataDirProblem(dir); !problem.empty()) {
    PrintMessage(err, problem);
    return kExitMissing;
  }
  if (first) {
    // `first` may be empty; any exit code it returns ends the run here.
    if (const auto stopped = first()) return stopped;
  }
  // Rebuilding needs at least one of the two lists; with neither there is nothing to build from.
  if (options.rebuild && !FindBookSources(dir).areas && !FindBookSources(dir).offices) {
    PrintMessage(err,
                 "--rebuild: no area list (ken_all.csv, utf_ken_all.csv or their .zip) and "
                 "no business-code list (jigyosyo.csv or jigyosyo.zip) in " +
                     dir.string() + " to build the address book from");
    return kExitMissing;
  }
  const Warnings warn = WarningsTo(status, err);
  // --rebuild makes the book from the found lists at dir / kAddressBookName; otherwise the
  // existing book is opened.
  const Status opened = options.rebuild ? BuildAddressBook(book, dir / kAddressBookName,
                                                           FindBookSources(dir), status, warn)
                                        : OpenAddressBook(book, dir, status, warn);
  // Cleared before any message, so the status line is not left mixed into what follows.
  status.clear();
  if (!opened.ok()) {
    PrintMessage(err, opened.message());
    return kExitData;
  }
  // Without an area list, the run goes on only when business codes are present, the mode is not
  // the address search, and `offices` asks for them; it then says that only business codes are
  // found.
  if (!book.hasAreas()) {
    const std::string noAreas =
        "no area list (ken_all.csv, utf_ken_all.csv or their .zip) in " + dir.string();
    // Without one, only business codes can answer, and only with --offices.
    if (!book.hasOffices()) {
      PrintMessage(err, noAreas + " and no business-code list (jigyosyo.csv or jigyosyo.zip)");
      return kExitMissing;
    }
    if (options.mode == CliMode::kAddress) {
      PrintMessage(err, noAreas + ": addresses cannot be searched without it");
      return kExitMissing;
    }
    if (!offices) {
      PrintMessage(err, noAreas + "; its business-code list answers with --offices");
      return kExitMissing;
    }
    PrintMessage(err, noAreas + ": only business codes are found");
  }
  // A missing or unreadable business-code list is only reported here; the run goes on without
  // business codes.
  if (offices && !book.hasOffices()) {
    if (!book.officesError().empty()) {
      PrintMessage(err, "the business-code list cannot be read (" + book.officesError() +
                            "): no business code is found");
    } else {
      PrintMessage(err, "no business-code list (jigyosyo.csv or jigyosyo.zip) in " + dir.string() +
                            ": no business code is found");
    }
  }
  return std::nullopt;
}

// `changes` is declared before the converter that points at it, so it outlives the converter.
int RunBookAnswers(const CliRun& run) {
  const CliOptions& options = run.options;
  std::ostream& err = run.err;
  TerminalStatusLine status(err, run.errIsTerminal && !options.quiet);
  // With --since the earlier month is compared first: a folder that cannot
  // be is said before the address book is opened, or built.
  ListChanges changes;
  BookConverter::Options bookOptions = options.book;
  // Passed to OpenRunBook as `first`. It sets bookOptions.since only after a successful
  // comparison, and bookOptions is read only when the converter is built below.
  const auto compare = [&]() -> std::optional<int> {
    if (options.since.empty()) return std::nullopt;
    const std::filesystem::path dir = options.dataDir.empty() ? "." : options.dataDir;
    if (const auto stopped =
            CompareMonths(options.since, dir, "--since", err, WarningsTo(status, err), changes)) {
      return stopped;
    }
    bookOptions.since = &changes;
    return std::nullopt;
  };
  AddressBook book;
  if (const auto stop = OpenRunBook(run, status, book, options.book.offices, compare)) {
    return *stop;
  }

  const BookConverter converter(book, bookOptions);
  BookStream stream(converter, options.stream, run.out, err);
  return RunBookStream(run, stream);
}

// Each input is handed to the stream; a failed convert prints the stream's error and ends with
// kExitInput.
int RunBookStream(const CliRun& run, BookStream& stream) {
  std::ostream& err = run.err;
  const auto failed = [&]() -> int {
    PrintMessage(err, stream.error());
    return kExitInput;
  };
  const auto stopped = ConvertInputs(
      run.options.files, run.in, err,
      [&](std::streambuf& buf, const std::string& name, bool sheet) -> std::optional<int> {
        if (!stream.convert(buf, name, sheet)) return failed();
        return std::nullopt;
      },
      [&] { stream.finish(); },
      SheetColumns{run.options.codeColumn(), run.options.lastColumnRead()});
  // A stop from ConvertInputs is returned as it is. Otherwise finish() writes what is still held,
  // and a failure there is reported like a failed convert.
  if (stopped) return *stopped;
  if (!stream.finish()) return failed();
  return kExitOk;
}

}  // namespace quelbin
