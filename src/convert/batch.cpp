// The batch conversion: see batch.h.
#include "convert/batch.h"

#include "convert/text_utils.h"

namespace quelbin {

std::string ConvertBatch(std::string_view text, const ZipList& list, const OutputOptions& options) {
  constexpr std::string_view kLineEnd = "\r\n";
  // Hyphens go before the text is cut, so a hyphen between CR and LF still
  // leaves a line break.
  const std::string cleaned = ReplaceString(text, "-", "");
  std::string out;
  out.reserve(cleaned.size() * 4 + 64);
  LineConverter converter(list, options, kLineEnd);
  ForEachPiece(cleaned, kLineEnd, [&](std::string_view line) { converter.add(line, out); });
  return out;
}

}  // namespace quelbin
