// quelbin-cli's inputs: each FILE argument in turn, standard input for "-"
// or for none, with the failures of opening and reading one named.
#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "cli/xlsx_input.h"

namespace quelbin {

// Converts one input read through `in`, named `name` in messages ("standard
// input", or the FILE as given); `sheet`: `in` is a workbook's sheet as CSV
// records (xlsx_input.h). Returns the exit status when the run cannot go
// on.
using ConvertInput =
    std::function<std::optional<int>(std::streambuf& in, const std::string& name, bool sheet)>;

// Runs `convert` on each of `files` in turn; a FILE whose name ends in
// .xlsx is read as its first sheet, of which `sheet` says the columns. A FILE that cannot be
// opened, a read error, a line too long to hold and a workbook that cannot be read on stop the run
// with status 1 and one message, written after `flush` has written the output of what came before.
// Returns the status that stopped the run; nothing when every input was converted.
std::optional<int> ConvertInputs(const std::vector<std::string>& files, std::istream& in,
                                 std::ostream& err, const ConvertInput& convert,
                                 const std::function<void()>& flush, SheetColumns sheet = {});

}  // namespace quelbin
