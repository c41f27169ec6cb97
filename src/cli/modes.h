// quelbin-cli's modes: what each is called in a usage error, how it finishes
// its settings once the arguments are read, and how it runs. Each mode lives
// in a file of its own; a new one is a row of the table in modes.cpp, its
// value in CliMode and its options' rows in options.cpp.
#pragma once

#include <iosfwd>
#include <optional>
#include <span>
#include <string_view>

#include "cli/options.h"
#include "cli/terminal_status_line.h"
#include "data/address_book.h"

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
// The checks of the output's settings that every mode writing rows makes.
UsageError CheckStreamOptions(const CliOptions& options);
// Runs `stream` over each input (FILEs, or standard input): the exit status.
int RunBookStream(const CliRun& run, BookStream& stream);

std::optional<int> OpenRunBook(const CliRun& run, TerminalStatusLine& status, AddressBook& book,
                               bool offices);

}  // namespace quelbin
