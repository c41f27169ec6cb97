// The streaming conversion: see stream_converter.h.
#include "cli/stream_converter.h"

#include <ostream>

namespace quelbin {

StreamConverter::StreamConverter(const ZipList& list, const Settings& settings, std::ostream& out)
    : settings_(settings),
      converter_(list, settings.output, settings.crlf ? "\r\n" : "\n",
                 LineConverter::Caching::kWhenWorthIt),
      out_(out) {
  // A block of output lines plus room for the longest line, so that the
  // buffer is never reallocated on the way.
  output_.reserve(kBlockSize + 64 * 1024);
}

bool StreamConverter::convert(std::streambuf& in) {
  return reader_.read(
      in, [this](const InputLine& line) { convertLine(line.text); },
      [this] {
        drain();
        return !writeFailed_;
      });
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
