// Checking, repairing, recognising and writing UTF-8 text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quelbin {

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or
// values past U+10FFFF). With `cutEnd`, a character cut off by the end of
// `text` is allowed, for a prefix of a longer input.
bool IsValidUtf8(std::string_view text, bool cutEnd = false);

// True when `text` holds a byte of 0x80 or more: text beyond ASCII.
bool HasHighByte(std::string_view text);

// True when `text` holds characters beyond ASCII and is well-formed UTF-8
// throughout: text in UTF-8, which code page 932 text practically never is.
bool HasMultibyteUtf8(std::string_view text);

enum class TextEncoding { kUtf8, kCp932 };

// The automatic choice of an input's encoding from its first bytes (the
// caller passes at most the first 1 MiB, or the whole input if shorter):
// UTF-8 when `sample` holds at least one valid multi-byte UTF-8 sequence and
// at most 1 % of its sequences that start with a byte of 0x80 or more are
// invalid (each maximal subpart of an ill-formed sequence counts as one);
// else code page 932. With `cutEnd` the sample is a prefix of a longer
// input, and a sequence cut off by its end counts neither way. ASCII only:
// kUtf8 (either reads the same).
TextEncoding ChooseTextEncoding(std::string_view sample, bool cutEnd);

// The offset of the first byte that does not belong to well-formed UTF-8, or
// npos.
std::size_t FirstInvalidUtf8(std::string_view text);

// Appends `text` with every ill-formed byte replaced by U+FFFD: one U+FFFD
// for each maximal subpart of an ill-formed sequence, as Unicode recommends
// ("\xE3\x81" before ASCII is one, "\xC0\xAF" two). Returns how many
// replacements.
std::size_t AppendValidUtf8(std::string& out, std::string_view text);

// One UTF-8 sequence read off the start of [p, end), which is not empty.
struct Utf8Sequence {
  // Well-formed: the character's bytes. Ill-formed: its maximal subpart, the
  // longest start of a well-formed sequence (at least one byte).
  std::uint8_t length;
  bool valid;
  bool cut;            // ill-formed only because the text ends
  char32_t codePoint;  // when valid
};

inline Utf8Sequence ReadUtf8Sequence(const unsigned char* p, const unsigned char* end) {
  const unsigned char b = *p;
  if (b < 0x80) return {1, true, false, b};
  std::uint8_t total = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  char32_t cp = 0;
  if (b >= 0xC2 && b <= 0xDF) {
    total = 2;
    cp = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    total = 3;
    cp = b & 0x0F;
    if (b == 0xE0) low = 0xA0;
    if (b == 0xED) high = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    total = 4;
    cp = b & 0x07;
    if (b == 0xF0) low = 0x90;
    if (b == 0xF4) high = 0x8F;
  } else {
    return {1, false, false, 0};
  }
  for (std::uint8_t n = 1; n < total; ++n) {
    if (p + n == end) return {n, false, true, 0};
    const unsigned char t = p[n];
    if (t < low || t > high) return {n, false, false, 0};
    cp = (cp << 6) | (t & 0x3F);
    low = 0x80;
    high = 0xBF;
  }
  return {total, true, false, cp};
}

// Writes `cp` (a Unicode scalar value) as UTF-8 to `out`, which has room for
// four bytes, and returns how many bytes it wrote (1 to 4).
inline std::size_t EncodeUtf8(char32_t cp, char* out) {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (cp >> 18));
  out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

// Appends `cp` (a Unicode scalar value) to `out` as UTF-8.
inline void AppendUtf8(std::string& out, char32_t cp) {
  char bytes[4];
  out.append(bytes, EncodeUtf8(cp, bytes));
}

// The length of the run of ASCII bytes at the start of `text`.
std::size_t AsciiPrefix(std::string_view text);

}  // namespace quelbin
