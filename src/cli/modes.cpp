// The table of quelbin-cli's modes: see modes.h.
#include "cli/modes.h"

#include <array>

namespace quelbin {
namespace {

// Row order is the order of choice: ParseArgs takes the first row whose mode every given option
// allows, and modeClash names modes in this order, so the legacy lines, listed first, run when no
// option narrows the choice.
constexpr std::array kModes = {
    CliModeRow{CliMode::kLegacyLines, "the legacy lines", "--no-code and --fields", nullptr,
               RunLegacyLines},
    CliModeRow{CliMode::kBookAnswers, "the richer answers", "the richer answers' options",
               FinishBookAnswers, RunBookAnswers},
    CliModeRow{CliMode::kAddress, "the address search", "--address and --check-column",
               FinishAddress, RunAddress},
    CliModeRow{CliMode::kChanges, "the report of changes", "--changes-since and --summary",
               FinishChanges, RunChanges},
};

}  // namespace

std::span<const CliModeRow> CliModeTable() { return kModes; }

const CliModeRow& CliModeFor(CliMode mode) {
  for (const CliModeRow& row : kModes) {
    if (row.mode == mode) return row;
  }
  // A mode absent from the table gets the first row.
  return kModes.front();
}

}  // namespace quelbin
