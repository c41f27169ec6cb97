// Input in large blocks, cut into lines at LF (or, for CSV input, into
// records): the command line's reading, shared by the legacy lines and the
// address book's answers. Memory stays the same however many lines pass
// through; only a single line longer than a block makes the buffer grow, to
// that line's length, up to a limit.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <streambuf>
#include <string_view>
#include <type_traits>

#include "convert/csv.h"

namespace quelbin {

// Thrown when a line (or record) runs past the reader's longest: the memory
// for it would have no bound.
struct LineTooLong {
  std::size_t line;  // where it begins, counted from 1
};

// One line as read: its text without the LF and without one CR before it.
// For CSV input, one record: its bytes as they stand, without the line end
// that ends it (LF, CR LF or a lone CR outside quotes).
struct InputLine {
  std::string_view text;
  std::size_t number = 0;  // the input line where it begins, counted from 1
  bool crlf = false;       // it ended in CR LF
  bool last = false;       // the input ended without a line end after it
  bool open = false;       // CSV: the input ended inside a quoted field
  bool quoteFree = false;  // CSV: the record holds no quote (false: it may)
  std::size_t commas = 0;  // CSV, quote-free: the commas in the record
  std::string_view rest;   // the bytes read so far from its start on
  bool restIsAll = false;  // rest runs to the end of the input
};

class InputReader {
 public:
  static constexpr std::size_t kBlockSize = std::size_t{1} << 20;
  // No line of codes comes near this; a longer one ends the reading.
  static constexpr std::size_t kLongestLine = std::size_t{64} << 20;

  enum class Cut { kLines, kCsvRecords };

  explicit InputReader(Cut cut = Cut::kLines, std::size_t longest = kLongestLine)
      : input_(new char[kBlockSize]), inputSize_(kBlockSize), cut_(cut), longest_(longest) {}

  // CSV records numbered one by one, as a sheet's rows are, instead of by
  // the line where each begins (the default).
  void numberRecords(bool byRecord) { byRecord_ = byRecord; }

  // Calls `onLine(const InputLine&)` for every line of `in` to its end, and
  // `onBlock()` after the lines of each block read, as more input may be a
  // while in coming (an interactive pipe). Stops early, returning false, when
  // `onBlock` returns false. A UTF-8 byte order mark at the start of the
  // input is not part of the first line.
  //
  // `onLine` may return a bool: false asks to see more of what follows the
  // line (allowed only while its rest is shorter than kBlockSize and not the
  // whole input); the reader then reads until kBlockSize bytes from the
  // line's start on are in, or the input ends, and hands the same line over
  // again.
  //
  // A read error propagates as the stream buffer's exception; a line longer
  // than the reader's longest throws LineTooLong.
  template <typename OnLine, typename OnBlock>
  bool read(std::streambuf& in, OnLine&& onLine, OnBlock&& onBlock) {
    char* buf = input_.get();
    std::size_t size = 0;   // bytes in buf
    std::size_t start = 0;  // where the line not yet handed over begins
    std::size_t number = 1;
    bool eof = false;
    bool wantMore = false;
    CsvRecordScanner scanner;
    std::size_t scanned = 0;  // lines: bytes from `start` known to hold no LF
    bool markOnly = false;    // a byte order mark, and no line handed over yet: an
                              // input of the mark alone is one empty last line

    const auto readSome = [&] {
      const std::streamsize got =
          in.sgetn(buf + size, static_cast<std::streamsize>(inputSize_ - size));
      if (got <= 0) {
        eof = true;
      } else {
        size += static_cast<std::size_t>(got);
      }
    };
    // Hands a line over; false when its reader asked to see more first.
    const auto hand = [&](std::size_t textSize, std::size_t lineEnd, bool open,
                          bool quoteFree = false, std::size_t commas = 0) {
      InputLine line;
      line.text = std::string_view(buf + start, textSize);
      line.number = number;
      line.crlf = lineEnd == 2;
      line.last = lineEnd == 0;
      line.open = open;
      line.quoteFree = quoteFree;
      line.commas = commas;
      line.rest = std::string_view(buf + start, size - start);
      line.restIsAll = eof;
      if constexpr (std::is_same_v<decltype(onLine(line)), bool>) {
        if (!onLine(line)) return false;
      } else {
        onLine(line);
      }
      start += textSize + lineEnd;
      markOnly = false;
      return true;
    };

    // A byte order mark: UTF-8's is dropped; the bytes wait until it is
    // clear whether they are one.
    while (!eof && size < 3 && std::string_view("\xEF\xBB\xBF", 3).starts_with({buf, size}))
      readSome();
    if (std::string_view(buf, size).starts_with("\xEF\xBB\xBF")) start = 3;
    markOnly = start == 3;

    for (;;) {
      if (cut_ == Cut::kLines) {
        const char* const end = buf + size;
        const char* search = buf + start + scanned;
        while (const auto* lf = static_cast<const char*>(
                   std::memchr(search, '\n', static_cast<std::size_t>(end - search)))) {
          std::size_t textSize = static_cast<std::size_t>(lf - (buf + start));
          const bool cr = textSize > 0 && lf[-1] == '\r';
          if (!hand(textSize - cr, 1 + cr, false)) {
            wantMore = true;
            break;
          }
          ++number;
          search = buf + start;
        }
        scanned = wantMore ? 0 : size - start;
        if (eof && !wantMore && start < size) {
          // A last line without its line end is still a line; a final line
          // end adds none.
          if (!hand(size - start, 0, false)) wantMore = true;
        }
      } else {
        while (start < size) {
          CsvRecordScanner::End end;
          if (!scanner.scan(std::string_view(buf + start, size - start), eof, end)) break;
          const std::size_t breaks = scanner.breaks();
          const bool open = scanner.open();
          const bool quoteFree = scanner.quoteFree();
          const std::size_t commas = scanner.commas();
          scanner.reset();
          if (!hand(end.text, end.lineEnd, open, quoteFree, commas)) {
            wantMore = true;
            break;
          }
          number += (byRecord_ ? 0 : breaks) + 1;
        }
      }
      if (eof && !wantMore && markOnly && start == size) hand(0, 0, false);
      if (!wantMore && !onBlock()) return false;
      if (eof && !wantMore) return true;

      // Keep the unfinished line at the start of the buffer, and make room
      // for the rest of a line that fills it.
      std::memmove(buf, buf + start, size - start);
      size -= start;
      start = 0;
      if (size == inputSize_) {
        if (inputSize_ >= longest_) throw LineTooLong{number};
        // Not zeroed: only the pages that the line reaches are touched.
        std::unique_ptr<char[]> larger(new char[inputSize_ * 2]);
        std::memcpy(larger.get(), buf, size);
        input_ = std::move(larger);
        buf = input_.get();
        inputSize_ *= 2;
      }
      readSome();
      if (wantMore) {
        while (!eof && size < inputSize_) readSome();
        wantMore = false;
      }
    }
  }

 private:
  std::unique_ptr<char[]> input_;
  std::size_t inputSize_;
  Cut cut_;
  std::size_t longest_;
  bool byRecord_ = false;
};

}  // namespace quelbin
