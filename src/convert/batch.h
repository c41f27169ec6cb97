// The batch conversion behind the convert button: every line of the input
// becomes one output line through the line converter.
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
