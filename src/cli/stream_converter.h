// The streaming conversion: input in large blocks, one output line per input
// line, output gathered in a large buffer. Memory stays the same however many
// lines pass through; only a single line longer than a block makes the input
// buffer grow, to that line's length.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <streambuf>
#include <string>
#include <string_view>

#include "cli/address_line_cache.h"
#include "convert/batch.h"
#include "data/zip_list.h"

namespace quelbin {

// The text the conversion reads for one input line: invalid UTF-8 replaced
// with U+FFFD (what the window holds for such bytes), then every "-" removed.
// Returns `line` itself when nothing changes, else a view of `scratch`.
std::string_view CleanLine(std::string_view line, std::string& scratch);

// The number of a line that holds nothing but digits and hyphens, at most
// nine digits (so that it fits 32 bits): the digits read as a decimal number,
// 0 when there are none. That is what TextToNumber and ToInt32 give for such a
// line once its hyphens are removed, without their general path. Nothing for
// any other line.
std::optional<std::int32_t> PlainCode(std::string_view line);

class StreamConverter {
 public:
  struct Settings {
    OutputOptions output;
    bool crlf = false;          // end output lines with CR LF instead of LF
    bool lineBuffered = false;  // write every line as soon as it is made
  };

  static constexpr std::size_t kBlockSize = std::size_t{1} << 20;
  // Lines looked up one by one before the line cache is made. Making it takes
  // some ten milliseconds on the real list, longer than an input this short
  // needs without it; for a long input these lookups add little.
  static constexpr std::size_t kDirectLines = 4096;

  StreamConverter(const ZipList& list, const Settings& settings, std::ostream& out);

  // Converts every line of `in` to its end. A read error propagates as the
  // stream buffer's exception, with the lines before it converted. Returns
  // false once writing to the output has failed.
  bool convert(std::streambuf& in);

  // Writes what is still buffered; false if writing failed.
  bool flush();

 private:
  void convertLine(std::string_view line);
  // Converts the codes gathered in batch_.
  void drainBatch();

  const ZipList& list_;
  Settings settings_;
  std::optional<AddressLineCache> lines_;  // made after the first kDirectLines lines
  std::array<std::int32_t, AddressLineCache::kBatch> batch_{};
  std::size_t batchSize_ = 0;
  std::size_t directLines_ = 0;  // lines looked up without the cache so far
  std::string_view lineEnd_;
  std::ostream& out_;
  bool writeFailed_ = false;

  std::unique_ptr<char[]> input_;
  std::size_t inputSize_;
  std::string output_;
  std::string scratch_;
};

}  // namespace quelbin
