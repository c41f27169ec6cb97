// The streaming conversion: see stream_converter.h.
#include "cli/stream_converter.h"

#include <cstring>
#include <ostream>

namespace quelbin {

StreamConverter::StreamConverter(const ZipList& list, const Settings& settings, std::ostream& out)
    : settings_(settings),
      converter_(list, settings.output, settings.crlf ? "\r\n" : "\n",
                 LineConverter::Caching::kWhenWorthIt),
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
    drain();
    carried = static_cast<std::size_t>(end - lineStart);
    std::memmove(input_.get(), lineStart, carried);
  }
  // A last line without its line end is still a line; a final line end adds
  // none.
  if (carried > 0) take(std::string_view(input_.get(), carried));
  drain();
  return !writeFailed_;
}

void StreamConverter::convertLine(std::string_view line) {
  converter_.add(line, output_);
  if (settings_.lineBuffered) {
    drain();
  } else if (output_.size() >= kBlockSize) {
    flush();
  }
}

void StreamConverter::drain() {
  converter_.flush(output_);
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
