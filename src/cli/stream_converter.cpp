// The streaming conversion: see stream_converter.h.
#include "cli/stream_converter.h"

#include <ostream>

namespace quelbin {
namespace {

// Only the line end and line buffering come from the settings; the writer keeps its other
// defaults, which are UTF-8 output with no byte order mark.
OutputWriter::Settings writerSettings(const StreamConverter::Settings& s) {
  OutputWriter::Settings w;
  w.crlf = s.crlf;
  w.lineBuffered = s.lineBuffered;
  return w;
}

}  // namespace

StreamConverter::StreamConverter(const ZipList& list, const Settings& settings, std::ostream& out)
    : settings_(settings),
      writer_(out, writerSettings(settings)),
      converter_(list, settings.output, writer_.lineEnd(), LineConverter::Caching::kWhenWorthIt) {}

bool StreamConverter::convert(std::streambuf& in) {
  return reader_.read(
      in, [this](const InputLine& line) { convertLine(line.text); },
      [this] {
        // The reader's second callback hands the converter's held-back lines to the writer, then
        // reports whether writing still works.
        drain();
        return !writer_.failed();
      });
}

void StreamConverter::convertLine(std::string_view line) {
  converter_.add(line, writer_.text());
  // Line-buffered output drains after every line; otherwise a block's worth of text is flushed
  // straight away, and held-back lines wait for the next drain.
  if (settings_.lineBuffered) {
    drain();
  } else if (writer_.text().size() >= kBlockSize) {
    writer_.flush();
  }
}

void StreamConverter::drain() {
  converter_.flush(writer_.text());
  writer_.writeWhenDue();
}

bool StreamConverter::flush() { return writer_.flush(); }

}  // namespace quelbin
