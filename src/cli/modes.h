// quelbin-cli's modes: what each is called in a usage error, how it finishes
// its settings once the arguments are read, and how it runs. Each mode lives
// in a file of its own; a new one is a row of the table in modes.cpp, its
// value in CliMode and its options' rows in options.cpp.
#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <span>
#include <string_view>

#include "cli/options.h"
#include "cli/terminal_status_line.h"
#include "data/address_book.h"
#include "data/list_changes.h"
#include "platform/warnings.h"

namespace quelbin {

// What a mode runs with.
struct CliRun {
  const CliOptions& options;
  std::istream& in;  // standard input, for no FILE or "-"
  std::ostream& out;
  std::ostream& err;
  bool errIsTerminal;  // progress may be drawn (unless quiet)
};

struct CliModeRow {
  CliMode mode;
  // How a usage error names the mode and its options: "<options> belong to
  // <name>; they do not combine with <other mode's options>".
  std::string_view name;
  std::string_view options;
  // Checks and completes the settings once every argument is read; nothing
  // to do when null.
  UsageError (*finish)(CliOptions& options);
  // Runs the mode; returns the exit status.
  int (*run)(const CliRun& run);
};

// Every mode, in the order in which they are chosen: the first that every
// option given belongs to runs.
std::span<const CliModeRow> CliModeTable();
const CliModeRow& CliModeFor(CliMode mode);

// The modes, each in its own file.
int RunLegacyLines(const CliRun& run);              // legacy_lines_mode.cpp
int RunBookAnswers(const CliRun& run);              // book_answers_mode.cpp
UsageError FinishBookAnswers(CliOptions& options);  // book_answers_mode.cpp
int RunAddress(const CliRun& run);                  // address_mode.cpp
UsageError FinishAddress(CliOptions& options);      // address_mode.cpp

// Opens the address book of the run's data directory as the richer answers
// and the address search do, saying on standard error what keeps it from
// answering: the exit status when the run cannot go on. `offices`: the
// business-code list is wanted too.
// Runs `stream` over each input (FILEs, or standard input): the exit status.
int RunBookStream(const CliRun& run, BookStream& stream);

// `first`, when given, runs once the data directory is found readable and
// before the book is opened; what it returns stops the run.
std::optional<int> OpenRunBook(const CliRun& run, TerminalStatusLine& status, AddressBook& book,
                               bool offices, const std::function<std::optional<int>()>& first = {});
int RunChanges(const CliRun& run);              // changes_mode.cpp
UsageError FinishChanges(CliOptions& options);  // changes_mode.cpp
// Reads the lists of the earlier month's folder `oldDir` (named by `option`,
// "--changes-since" or "--since", in messages) and of the data directory
// `dir`, and compares them into `changes`. Nothing when that went well; else
// the exit status, its message written: 3 for a folder that is missing,
// cannot be read or holds no list (or none of a kind that the other holds),
// 4 for a list that cannot be read. A kind of list that only one folder
// holds is left out, and said.
std::optional<int> CompareMonths(const std::filesystem::path& oldDir,
                                 const std::filesystem::path& dir, std::string_view option,
                                 std::ostream& err, const Warnings& warn,
                                 ListChanges& changes);  // changes_mode.cpp
// The output settings that do not go together (a byte order mark in code
// page 932 or JSON), for every mode that writes rows.
UsageError CheckOutputSettings(const BookStream::Settings& settings);  // book_answers_mode.cpp

}  // namespace quelbin
