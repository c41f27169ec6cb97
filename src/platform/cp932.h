// Code page 932 (Windows Shift_JIS) conversion of whole buffers.
//
// Decoding uses a table that is built once from iconv's "CP932" converter, so
// the mapping is exactly iconv's (0x8160 is U+FF5E, 0x817C is U+FF0D), while a
// buffer decodes in one pass without a call per character. Encoding uses a
// table made from the decoding table, with iconv asked wherever its choice
// cannot be read off that table, so that it too is exactly iconv's.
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
// hold is written as "?", and so is each maximal subpart of ill-formed UTF-8
// (as AppendValidUtf8 counts them); `replaced`, when given, receives how many
// times that happened.
std::string EncodeCp932(std::string_view utf8, std::size_t* replaced = nullptr);

// Appends `utf8` encoded as code page 932 to `out`, exactly as iconv's
// "CP932" converter encodes each character; a character code page 932 cannot
// hold, or ill-formed UTF-8 (each maximal subpart), becomes "?". Returns how
// many were replaced; `firstBad`, when given, receives the offset in `utf8`
// of the first one (npos if none).
std::size_t AppendEncodedCp932(std::string& out, std::string_view utf8,
                               std::size_t* firstBad = nullptr);

// The offset of the first byte (or byte pair) that is not valid code page
// 932, or npos.
std::size_t FirstInvalidCp932(std::string_view bytes);

}  // namespace quelbin
