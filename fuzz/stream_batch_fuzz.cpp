// The command line's streaming against the window's batch conversion: for
// every input line (cut at LF, one CR before it dropped, a byte order mark
// before the first dropped) the streamed output line is what the batch gives
// for that line alone, whatever sizes the reads come in, line-buffered or
// not, and past the point where the converter starts caching lines.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "cli/stream_converter.h"
#include "convert/batch.h"
#include "fuzz_support.h"

namespace {

constexpr std::size_t kMaxInput = 32 * 1024;

// Hands out its text in pieces whose sizes follow a pattern taken from the
// input, as a pipe does.
class PieceBuf final : public std::streambuf {
 public:
  PieceBuf(std::string_view text, std::vector<std::uint8_t> sizes)
      : text_(text), sizes_(std::move(sizes)) {}

 protected:
  std::streamsize xsgetn(char* out, std::streamsize wanted) override {
    if (at_ == text_.size()) return 0;
    std::size_t piece = sizes_.empty() ? text_.size() : sizes_[turn_++ % sizes_.size()] + 1u;
    piece = std::min({piece, text_.size() - at_, static_cast<std::size_t>(wanted)});
    std::copy_n(text_.data() + at_, piece, out);
    at_ += piece;
    return static_cast<std::streamsize>(piece);
  }
  int_type underflow() override { return traits_type::eof(); }

 private:
  std::string_view text_;
  std::vector<std::uint8_t> sizes_;
  std::size_t at_ = 0;
  std::size_t turn_ = 0;
};

// A small sorted table with a shared code, 0 and codes near the ends of the
// 32-bit range.
const quelbin::ZipList& table() {
  static const quelbin::ZipList list = [] {
    quelbin::ZipList l;
    const std::int32_t codes[] = {INT32_MIN, -5,      0,       1,        600000,    1000001,
                                  1000001,   1234567, 9999999, 10000000, 123456789, INT32_MAX};
    l.recreate(static_cast<std::int32_t>(std::size(codes)) - 1);
    for (std::size_t i = 0; i < std::size(codes); ++i) {
      const std::string id = std::to_string(i);
      l[i].ZipNum = codes[i];
      l[i].Prefecture = l.intern("県" + id);
      l[i].City = l.intern("市" + id);
      l[i].District = l.intern("町" + id);
    }
    return l;
  }();
  return list;
}

// The lines the stream should give for `text`, each from the batch
// conversion of its input line alone.
std::string expectedLines(std::string_view text, bool first,
                          const quelbin::StreamConverter::Settings& settings) {
  std::string expected;
  const std::string_view lineEnd = settings.crlf ? "\r\n" : "\n";
  while (!text.empty()) {
    const std::size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    text = lf == std::string_view::npos ? std::string_view() : text.substr(lf + 1);
    if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    if (first && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
    first = false;
    std::string one = quelbin::ConvertBatch(line, table(), settings.output);
    FUZZ_CHECK(one.size() >= 2 && one.compare(one.size() - 2, 2, "\r\n") == 0);
    one.resize(one.size() - 2);
    FUZZ_CHECK(one.find("\r\n") == std::string::npos);
    expected += one;
    expected += lineEnd;
  }
  return expected;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quelbin;
  if (size > kMaxInput) return -1;
  FuzzedDataProvider in(data, size);

  StreamConverter::Settings settings;
  settings.output.outputzip = in.ConsumeBool();
  settings.output.choice.prefecture = in.ConsumeBool();
  settings.output.choice.city = in.ConsumeBool();
  settings.output.choice.district = in.ConsumeBool();
  settings.crlf = in.ConsumeBool();
  settings.lineBuffered = in.ConsumeBool();
  // Repeating the input carries it past the lines converted one by one, to
  // where the converter caches the lines it makes.
  const bool repeat = in.ConsumeBool();
  const std::vector<std::uint8_t> sizes =
      in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange<std::size_t>(0, 8));
  std::string text = in.ConsumeRemainingBytesAsString();
  std::string expected = expectedLines(text, true, settings);
  if (repeat && !text.empty()) {
    const std::string once = text.back() == '\n' ? text : text + '\n';
    const std::size_t lines = static_cast<std::size_t>(std::count(once.begin(), once.end(), '\n'));
    const std::size_t times = std::max<std::size_t>(
        1, std::min<std::size_t>((LineConverter::kDirectLines + 200) / lines + 1,
                                 (256 * 1024) / once.size()));
    // Only the very first line may lose a byte order mark.
    const std::string first = expectedLines(once, true, settings);
    const std::string later = expectedLines(once, false, settings);
    text.clear();
    expected = first;
    for (std::size_t i = 0; i < times; ++i) text += once;
    for (std::size_t i = 1; i < times; ++i) expected += later;
  }

  std::ostringstream out;
  StreamConverter converter(table(), settings, out);
  PieceBuf buf(text, sizes);
  FUZZ_CHECK(converter.convert(buf));
  FUZZ_CHECK(converter.flush());
  FUZZ_CHECK(out.str() == expected);
  return 0;
}
