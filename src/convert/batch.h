// The batch conversion behind the convert button: every line of the input
// becomes one output line through the lookup.
#pragma once

#include <string>
#include <string_view>

#include "convert/lookup.h"
#include "data/zip_list.h"

namespace quelbin {

struct OutputOptions {
  bool outputzip = true;  // begin each line with the formatted code and a tab
  AddressChoice choice;   // the address parts that follow
};

// Converts a whole input text: removes every "-", cuts at CR LF, and returns
// one line per piece, each ending in CR LF, the last one included.
std::string ConvertBatch(std::string_view text, const ZipList& list, const OutputOptions& options);

// Appends the output line (without line end) for one input line whose
// hyphens have already been removed. A number that does not fit 32 bits once
// rounded is not found; its formatted code shows its last seven digits.
void AppendConvertedLine(std::string& out, std::string_view line, const ZipList& list,
                         const OutputOptions& options);

}  // namespace quelbin
