// UTF-8 checks: see utf8.h.
#include "platform/utf8.h"

#include <cstring>

namespace quelbin {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Views the bytes as unsigned so that tests against 0x80 and the lead-byte ranges do not depend on
// whether char is signed.
const unsigned char* bytesOf(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

// Past the ASCII bytes from `p`, eight at a time while it can.
const unsigned char* skipAscii(const unsigned char* p, const unsigned char* end) {
  // A word is tested only while eight whole bytes remain, and memcpy reads it without any
  // alignment need; a set high bit in any of its bytes stops the fast loop, and the byte loop
  // below then finds the exact first non-ASCII byte.
  while (end - p >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    if (word & 0x8080808080808080ULL) break;
    p += 8;
  }
  while (p < end && *p < 0x80) ++p;
  return p;
}

}  // namespace

std::size_t AsciiPrefix(std::string_view text) {
  const unsigned char* const begin = bytesOf(text);
  return static_cast<std::size_t>(skipAscii(begin, begin + text.size()) - begin);
}

bool IsValidUtf8(std::string_view text, bool cutEnd) {
  const unsigned char* p = bytesOf(text);
  const unsigned char* const end = p + text.size();
  // Each pass skips the ASCII run and reads one sequence at the high byte it stops on; the first
  // ill-formed sequence ends the check, and the result is true only if the text's end cut it and
  // cutEnd allows that.
  while ((p = skipAscii(p, end)) < end) {
    const Utf8Sequence s = ReadUtf8Sequence(p, end);
    if (!s.valid) return s.cut && cutEnd;
    p += s.length;
  }
  return true;
}

bool HasHighByte(std::string_view text) { return AsciiPrefix(text) < text.size(); }

bool HasMultibyteUtf8(std::string_view text) { return HasHighByte(text) && IsValidUtf8(text); }

TextEncoding ChooseTextEncoding(std::string_view sample, bool cutEnd) {
  const unsigned char* p = bytesOf(sample);
  const unsigned char* const end = p + sample.size();
  std::size_t valid = 0;    // well-formed sequences of two bytes or more
  std::size_t invalid = 0;  // maximal subparts of ill-formed ones
  bool high = false;
  while ((p = skipAscii(p, end)) < end) {
    high = true;
    const Utf8Sequence s = ReadUtf8Sequence(p, end);
    if (s.valid) {
      ++valid;
    } else if (!(s.cut && cutEnd)) {
      ++invalid;
    }
    p += s.length;
  }
  if (!high) return TextEncoding::kUtf8;
  // Invalid sequences may be at most 1 % of all counted: 99 valid and 1 invalid gives 100 <= 100,
  // UTF-8; 99 valid and 2 invalid gives 200 > 101, code page 932. A sample with high bytes but no
  // valid sequence is code page 932.
  return valid > 0 && invalid * 100 <= valid + invalid ? TextEncoding::kUtf8 : TextEncoding::kCp932;
}

std::size_t FirstInvalidUtf8(std::string_view text) {
  const unsigned char* const begin = bytesOf(text);
  const unsigned char* const end = begin + text.size();
  for (const unsigned char* p = begin; (p = skipAscii(p, end)) < end;) {
    const Utf8Sequence s = ReadUtf8Sequence(p, end);
    if (!s.valid) return static_cast<std::size_t>(p - begin);
    p += s.length;
  }
  return std::string_view::npos;
}

std::size_t AppendValidUtf8(std::string& out, std::string_view text) {
  const unsigned char* const begin = bytesOf(text);
  const unsigned char* const end = begin + text.size();
  // Well-formed bytes are appended as whole runs: at each ill-formed subpart the pending run is
  // flushed, one U+FFFD follows, and the next run starts just past the subpart.
  const unsigned char* run = begin;  // start of the well-formed bytes not yet appended
  std::size_t replaced = 0;
  for (const unsigned char* p = begin; (p = skipAscii(p, end)) < end;) {
    const Utf8Sequence s = ReadUtf8Sequence(p, end);
    if (!s.valid) {
      out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
      out += kReplacement;
      ++replaced;
      run = p + s.length;
    }
    p += s.length;
  }
  // The tail run is the whole text when nothing was replaced.
  out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(end - run));
  return replaced;
}

}  // namespace quelbin
