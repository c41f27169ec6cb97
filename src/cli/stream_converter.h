// The streaming conversion of the legacy lines: the line reader's lines
// through the line converter, written through the output writer.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <streambuf>
#include <string>
#include <string_view>

#include "cli/input_reader.h"
#include "cli/output_writer.h"
#include "convert/line_converter.h"
#include "data/zip_list.h"

namespace quelbin {

class StreamConverter {
 public:
  struct Settings {
    OutputOptions output;
    bool crlf = false;          // end output lines with CR LF instead of LF
    bool lineBuffered = false;  // write every line as soon as it is made
  };

  static constexpr std::size_t kBlockSize = InputReader::kBlockSize;

  StreamConverter(const ZipList& list, const Settings& settings, std::ostream& out);

  // Converts every line of `in` to its end. A read error propagates as the
  // stream buffer's exception, with the lines before it converted. Returns
  // false once writing to the output has failed.
  bool convert(std::streambuf& in);

  // Writes what is still buffered; false if writing failed.
  bool flush();

 private:
  void convertLine(std::string_view line);
  // Makes the lines held back by the converter, and writes them out when
  // enough have gathered (or every line, when line-buffered).
  void drain();

  Settings settings_;
  OutputWriter writer_;
  LineConverter converter_;
  InputReader reader_;
};

}  // namespace quelbin
