// quelbin-cli's messages on standard error: one line each, every line
// starting with the program's name, and the warnings sink that the core's
// loaders are given.
#pragma once

#include <iosfwd>
#include <string_view>

#include "cli/terminal_status_line.h"
#include "platform/warnings.h"

namespace quelbin {

inline constexpr std::string_view kCliProgram = "quelbin-cli";

// Writes `message` to `err`; a data file's message may have two lines (CR
// LF or LF between them), and each gets the program's name.
void PrintMessage(std::ostream& err, std::string_view message);

// The sink for the core's warnings: each erases the progress line drawn on
// `status` and is written as PrintMessage writes it, also when quiet.
Warnings WarningsTo(TerminalStatusLine& status, std::ostream& err);

}  // namespace quelbin
