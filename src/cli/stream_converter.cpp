// The streaming conversion: see stream_converter.h.
#include "cli/stream_converter.h"

#include <cstring>
#include <optional>
#include <ostream>

#include "convert/lookup.h"
#include "platform/numbers.h"

namespace quelbin {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// One step of decoding UTF-8 at `p`: how many bytes it takes, and whether
// they form a valid character. An invalid step covers the lead byte and as
// many following bytes as could still have begun a valid character (the
// "maximal subpart" of Unicode and the WHATWG decoder), so that each such
// step becomes one U+FFFD. The bounds on the second byte exclude overlong
// forms, surrogates and values past U+10FFFF.
struct Step {
  std::size_t length;
  bool valid;
};

Step decodeStep(const unsigned char* p, const unsigned char* end) {
  const unsigned char b = *p;
  if (b < 0x80) return {1, true};
  std::size_t trail = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    trail = 1;
  } else if (b >= 0xE0 && b <= 0xEF) {
    trail = 2;
    if (b == 0xE0) low = 0xA0;
    if (b == 0xED) high = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    trail = 3;
    if (b == 0xF0) low = 0x90;
    if (b == 0xF4) high = 0x8F;
  } else {
    return {1, false};
  }
  for (std::size_t i = 1; i <= trail; ++i) {
    if (p + i >= end || p[i] < low || p[i] > high) return {i, false};
    low = 0x80;
    high = 0xBF;
  }
  return {trail + 1, true};
}

// Appends `text` with every invalid step replaced by U+FFFD; false if there
// was none.
bool appendReplacingInvalid(std::string& out, std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  bool replaced = false;
  while (p < end) {
    const Step step = decodeStep(p, end);
    if (step.valid) {
      out.append(reinterpret_cast<const char*>(p), step.length);
    } else {
      out += kReplacement;
      replaced = true;
    }
    p += step.length;
  }
  return replaced;
}

}  // namespace

std::optional<std::int32_t> PlainCode(std::string_view line) {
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

std::string_view CleanLine(std::string_view line, std::string& scratch) {
  bool hyphen = false;
  bool high = false;
  for (const char c : line) {
    hyphen |= c == '-';
    high |= static_cast<unsigned char>(c) >= 0x80;
  }
  if (!hyphen && !high) return line;

  // The window decodes first and removes hyphens after, so repair the text
  // before a removed hyphen could join two broken pieces into a valid one.
  scratch.clear();
  if (high) {
    const bool replaced = appendReplacingInvalid(scratch, line);
    if (!replaced && !hyphen) return line;
  } else {
    scratch.assign(line);
  }
  if (hyphen) std::erase(scratch, '-');
  return scratch;
}

StreamConverter::StreamConverter(const ZipList& list, const Settings& settings, std::ostream& out)
    : list_(list),
      settings_(settings),
      lineEnd_(settings.crlf ? "\r\n" : "\n"),
      out_(out),
      input_(new char[kBlockSize]),
      inputSize_(kBlockSize) {
  // A block of output lines plus room for the longest line, so that the
  // buffer is never reallocated on the way.
  output_.reserve(kBlockSize + 64 * 1024);
}

bool StreamConverter::convert(std::streambuf& in) {
  std::size_t carried = 0;  // bytes of an unfinished line at the start of input_
  // A byte order mark, as spreadsheets put before UTF-8 text, is not part of
  // the first line.
  bool firstLine = true;
  auto take = [&](std::string_view line) {
    if (firstLine && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
    firstLine = false;
    convertLine(line);
  };
  for (;;) {
    if (writeFailed_) return false;
    if (carried == inputSize_) {
      // One line fills the whole block: make room for the rest of it.
      auto larger = std::make_unique<char[]>(inputSize_ * 2);
      std::memcpy(larger.get(), input_.get(), carried);
      input_ = std::move(larger);
      inputSize_ *= 2;
    }
    const std::streamsize got =
        in.sgetn(input_.get() + carried, static_cast<std::streamsize>(inputSize_ - carried));
    if (got <= 0) break;

    const char* lineStart = input_.get();
    const char* const end = input_.get() + carried + got;
    // The carried part holds no line end, so the search starts past it.
    const char* search = input_.get() + carried;
    while (const auto* lf = static_cast<const char*>(
               std::memchr(search, '\n', static_cast<std::size_t>(end - search)))) {
      std::string_view line(lineStart, static_cast<std::size_t>(lf - lineStart));
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      take(line);
      lineStart = search = lf + 1;
    }
    // More input may be a while in coming (an interactive pipe).
    drainBatch();
    carried = static_cast<std::size_t>(end - lineStart);
    std::memmove(input_.get(), lineStart, carried);
  }
  // A last line without its line end is still a line; a final line end adds
  // none.
  if (carried > 0) take(std::string_view(input_.get(), carried));
  drainBatch();
  return !writeFailed_;
}

void StreamConverter::convertLine(std::string_view line) {
  std::optional<std::int32_t> zipnum = PlainCode(line);
  std::string_view text;
  if (!zipnum) {
    text = CleanLine(line, scratch_);
    zipnum = ToInt32(TextToNumber(text));
  }
  if (zipnum) {
    batch_[batchSize_++] = *zipnum;
    if (batchSize_ == batch_.size() || settings_.lineBuffered) drainBatch();
    return;
  }
  // Beyond 32 bits: the core's rule for the formatted code of such a number.
  drainBatch();
  AppendConvertedLine(output_, text, list_, settings_.output);
  output_ += lineEnd_;
  if (settings_.lineBuffered || output_.size() >= kBlockSize) flush();
}

void StreamConverter::drainBatch() {
  if (batchSize_ == 0) return;
  const std::span<const std::int32_t> zipnums(batch_.data(), batchSize_);
  batchSize_ = 0;
  if (!lines_ && directLines_ < kDirectLines) {
    // Too few lines yet to repay making the cache.
    directLines_ += zipnums.size();
    for (const std::int32_t zipnum : zipnums) {
      AppendZipToAddress(output_, list_, zipnum, settings_.output.outputzip,
                         settings_.output.choice);
      output_ += lineEnd_;
    }
  } else {
    if (!lines_) lines_.emplace(list_, settings_.output.outputzip, settings_.output.choice);
    lines_->appendLines(output_, zipnums, lineEnd_);
  }
  if (settings_.lineBuffered || output_.size() >= kBlockSize) flush();
}

bool StreamConverter::flush() {
  if (writeFailed_) return false;
  if (!output_.empty()) {
    out_.write(output_.data(), static_cast<std::streamsize>(output_.size()));
    output_.clear();
  }
  out_.flush();
  if (!out_) writeFailed_ = true;
  return !writeFailed_;
}

}  // namespace quelbin
