// The batch conversion: see batch.h.
#include "convert/batch.h"

#include "convert/text_utils.h"
#include "platform/numbers.h"

namespace quelbin {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

// The not-found line for a number beyond the 32-bit range.
void appendOutOfRange(std::string& out, double number, bool outputzip) {
  if (!outputzip) return;
  const std::string filled = "0000000" + RoundedNumberText(number);
  const std::string_view last7 = std::string_view(filled).substr(filled.size() - 7);
  out += last7.substr(0, 3);
  out += '-';
  out += last7.substr(3);
  out += '\t';
}

}  // namespace

void AppendConvertedLine(std::string& out, std::string_view line, const ZipList& list,
                         const OutputOptions& options) {
  const double number = TextToNumber(line);
  if (const auto zipnum = ToInt32(number)) {
    AppendZipToAddress(out, list, *zipnum, options.outputzip, options.choice);
  } else {
    appendOutOfRange(out, number, options.outputzip);
  }
}

std::string ConvertBatch(std::string_view text, const ZipList& list, const OutputOptions& options) {
  const std::string cleaned = ReplaceString(text, "-", "");
  std::string out;
  out.reserve(cleaned.size() * 4 + 64);
  ForEachPiece(cleaned, kLineEnd, [&](std::string_view line) {
    AppendConvertedLine(out, line, list, options);
    out += kLineEnd;
  });
  return out;
}

}  // namespace quelbin
