// Input in large blocks, cut into lines at LF: the command line's reading,
// shared by the legacy lines and the address book's answers. Memory stays
// the same however many lines pass through; only a single line longer than a
// block makes the buffer grow, to that line's length.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <streambuf>
#include <string_view>

namespace quelbin {

// Thrown when a line runs past InputReader::kLongestLine: the memory for it
// would have no bound.
struct LineTooLong {
  std::size_t line;  // counted from 1
};

// One line as read: its text without the LF and without one CR before it.
struct InputLine {
  std::string_view text;
  bool crlf = false;      // the line ended in CR LF
  bool last = false;      // the input ended without a line end after it
  std::string_view rest;  // the bytes read so far from this line's start on
};

class InputReader {
 public:
  static constexpr std::size_t kBlockSize = std::size_t{1} << 20;
  // No line of codes comes near this; a longer one ends the reading.
  static constexpr std::size_t kLongestLine = std::size_t{64} << 20;

  InputReader() : input_(new char[kBlockSize]), inputSize_(kBlockSize) {}

  // Calls `onLine(const InputLine&)` for every line of `in` to its end, and
  // `onBlock()` after the lines of each block read, as more input may be a
  // while in coming (an interactive pipe). Stops early, returning false, when
  // `onBlock` returns false. A byte order mark before the first line is not
  // part of it. A read error propagates as the stream buffer's exception; a
  // line longer than kLongestLine throws LineTooLong.
  template <typename OnLine, typename OnBlock>
  bool read(std::streambuf& in, OnLine&& onLine, OnBlock&& onBlock) {
    std::size_t carried = 0;  // bytes of an unfinished line at the start of input_
    std::size_t lines = 0;
    bool firstLine = true;
    auto take = [&](const char* start, const char* stop, bool lineEnd, const char* end) {
      InputLine line;
      line.text = std::string_view(start, static_cast<std::size_t>(stop - start));
      line.rest = std::string_view(start, static_cast<std::size_t>(end - start));
      if (lineEnd && !line.text.empty() && line.text.back() == '\r') {
        line.text.remove_suffix(1);
        line.crlf = true;
      }
      line.last = !lineEnd;
      if (firstLine && line.text.substr(0, 3) == "\xEF\xBB\xBF") {
        line.text.remove_prefix(3);
        line.rest.remove_prefix(3);
      }
      firstLine = false;
      ++lines;
      onLine(line);
    };
    for (;;) {
      if (carried == inputSize_) {
        if (inputSize_ >= kLongestLine) throw LineTooLong{lines + 1};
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
        take(lineStart, lf, true, end);
        lineStart = search = lf + 1;
      }
      if (!onBlock()) return false;
      carried = static_cast<std::size_t>(end - lineStart);
      std::memmove(input_.get(), lineStart, carried);
    }
    // A last line without its line end is still a line; a final line end adds
    // none.
    if (carried > 0) take(input_.get(), input_.get() + carried, false, input_.get() + carried);
    return onBlock();
  }

 private:
  std::unique_ptr<char[]> input_;
  std::size_t inputSize_;
};

}  // namespace quelbin
