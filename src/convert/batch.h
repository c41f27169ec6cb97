// The batch conversion: every line of a whole text becomes one output line
// through the line converter. The window's button converts the same lines a
// piece at a time (Form1::Command1_Click); this is the whole-text form that
// the tests, the fuzz targets and the benchmarks hold the front ends to.
#pragma once

#include <string>
#include <string_view>

#include "convert/line_converter.h"
#include "data/zip_list.h"

namespace quelbin {

// Converts a whole input text: removes every "-", cuts at CR LF, and returns
// one line per piece, each ending in CR LF, the last one included. The table
// may still be filling.
std::string ConvertBatch(std::string_view text, const ZipList& list, const OutputOptions& options);

}  // namespace quelbin
