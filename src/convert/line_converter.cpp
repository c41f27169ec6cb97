// The line converter: see line_converter.h.
#include "convert/line_converter.h"

#include <span>

#include "platform/numbers.h"

namespace quelbin {
namespace {

// The number of a line that holds nothing but digits and hyphens and at most
// nine digits (so that it fits 32 bits): what TextToNumber and ToInt32 give
// for it once its hyphens are removed, 0 when there are no digits. Nothing
// for any other line.
std::optional<std::int32_t> plainCode(std::string_view line) {
  std::int32_t value = 0;
  int digits = 0;
  for (const char c : line) {
    if (c >= '0' && c <= '9') {
      if (++digits > 9) return std::nullopt;
      value = value * 10 + (c - '0');
    } else if (c != '-') {
      return std::nullopt;
    }
  }
  return value;
}

// `line` without its hyphens: `line` itself when it has none, else a view of
// `scratch`.
std::string_view withoutHyphens(std::string_view line, std::string& scratch) {
  if (line.find('-') == std::string_view::npos) return line;
  scratch.assign(line);
  std::erase(scratch, '-');
  return scratch;
}

// The code of `line`, or nothing; `text` is set to the hyphen-free line
// whenever the general reader was needed.
std::optional<std::int32_t> readCode(std::string_view line, std::string& scratch,
                                     std::string_view& text) {
  if (const auto code = plainCode(line)) return code;
  text = withoutHyphens(line, scratch);
  return ToInt32(TextToNumber(text));
}

}  // namespace

std::optional<std::int32_t> LineCode(std::string_view line) {
  std::string scratch;
  std::string_view text;
  return readCode(line, scratch, text);
}

LineConverter::LineConverter(const ZipList& list, const OutputOptions& options,
                             std::string_view lineEnd, Caching caching)
    : list_(list), options_(options), lineEnd_(lineEnd), caching_(caching) {}

void LineConverter::appendNotFitting(std::string_view text, std::string& out) const {
  // The formatted code shows the last seven digits of the rounded number, as
  // typed; it holds at least ten digits, as it does not fit 32 bits.
  if (!options_.outputzip) return;
  AppendHyphenatedCode(out, RoundedMagnitudeDigits(text));
  out += '\t';
}

void LineConverter::appendLine(std::string_view line, std::string& out) {
  std::string scratch;
  std::string_view text;
  if (const auto code = readCode(line, scratch, text)) {
    AppendZipToAddress(out, list_, *code, options_.outputzip, options_.choice);
  } else {
    appendNotFitting(text, out);
  }
}

void LineConverter::add(std::string_view line, std::string& out) {
  if (caching_ == Caching::kNever) {
    appendLine(line, out);
    out += lineEnd_;
    return;
  }
  std::string scratch;
  std::string_view text;
  if (const auto code = readCode(line, scratch, text)) {
    pending_[pendingSize_++] = *code;
    if (pendingSize_ == pending_.size()) flush(out);
    return;
  }
  flush(out);
  appendNotFitting(text, out);
  out += lineEnd_;
}

void LineConverter::flush(std::string& out) {
  if (pendingSize_ == 0) return;
  const std::span<const std::int32_t> codes(pending_.data(), pendingSize_);
  pendingSize_ = 0;
  if (!cache_ && directLines_ < kDirectLines) {
    // Too few lines yet to repay making the cache.
    directLines_ += codes.size();
    for (const std::int32_t code : codes) {
      AppendZipToAddress(out, list_, code, options_.outputzip, options_.choice);
      out += lineEnd_;
    }
    return;
  }
  if (!cache_) cache_.emplace(list_, options_.outputzip, options_.choice);
  cache_->appendLines(out, codes, lineEnd_);
}

}  // namespace quelbin
