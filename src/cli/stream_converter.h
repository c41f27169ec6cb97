// The streaming conversion: input in large blocks, cut into lines for the
// line converter, output gathered in a large buffer. Memory stays the same however many
// lines pass through; only a single line longer than a block makes the input
// buffer grow, to that line's length.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <streambuf>
#include <string>
#include <string_view>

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

  static constexpr std::size_t kBlockSize = std::size_t{1} << 20;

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
  LineConverter converter_;
  std::ostream& out_;
  bool writeFailed_ = false;

  std::unique_ptr<char[]> input_;
  std::size_t inputSize_;
  std::string output_;
};

}  // namespace quelbin
