// quelbin-cli's modes: what each is called in a usage error, how it finishes
// its settings once the arguments are read, and how it runs. Each mode lives
// in a file of its own; a new one is a row of the table in modes.cpp, its
// value in CliMode and its options' rows in options.cpp.
#pragma once

#include <iosfwd>
#include <span>
#include <string_view>

#include "cli/options.h"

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

}  // namespace quelbin
