// Code page 932 (Windows Shift_JIS) conversion of whole buffers.
//
// Decoding uses a table that is built once from iconv's "CP932" converter, so
// the mapping is exactly iconv's (0x8160 is U+FF5E, 0x817C is U+FF0D), while a
// buffer decodes in one pass without a call per character. Encoding goes
// through iconv directly.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quelbin {

// Decodes code page 932 bytes to UTF-8. A byte, or byte pair, that is not
// valid code page 932 becomes U+FFFD; a lead byte followed by an ASCII byte
// yields U+FFFD for the lead byte alone, so the ASCII byte (a comma, a line
// end) keeps its meaning.
std::string DecodeCp932(std::string_view bytes);

// Room that DecodeCp932Into needs for `size` bytes of input.
constexpr std::size_t DecodedCp932Bound(std::size_t size) { return 3 * size + 8; }

// Decodes into `out`, which has room for DecodedCp932Bound(bytes.size())
// bytes, and returns how many it wrote (same rules as DecodeCp932).
std::size_t DecodeCp932Into(std::string_view bytes, char* out);

// Appends the decoded text to `out` (same rules as DecodeCp932).
void AppendDecodedCp932(std::string& out, std::string_view bytes);

// Encodes UTF-8 text to code page 932. A character that code page 932 cannot
// hold (or a byte that is not valid UTF-8) is written as "?"; `replaced`, when
// given, receives how many times that happened.
std::string EncodeCp932(std::string_view utf8, std::size_t* replaced = nullptr);

}  // namespace quelbin
