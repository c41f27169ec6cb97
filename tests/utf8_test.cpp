// Recognising, checking and repairing UTF-8, and choosing an input's
// encoding from its first bytes.
#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/cp932.h"

namespace quelbin {
namespace {

constexpr std::size_t npos = std::string_view::npos;
// This is the UTF-8 form of the replacement character that AppendValidUtf8 emits once for each
// maximal subpart.
const std::string kR = "\xEF\xBF\xBD";  // U+FFFD

// Joins `n` copies of `text`; `n` of zero or less gives an empty string.
std::string times(std::string_view text, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += text;
  return out;
}

// With `cutEnd` true, the sample is only the start of a longer input, so an incomplete sequence at
// its very end is neither good nor bad.
TEST(ChooseTextEncodingTest, ReadsUtf8DespiteAFewBadBytes) {
  const std::string kanji = "東";  // one valid sequence of three bytes
  // The code page 932 bytes are produced by EncodeCp932 rather than written by hand.
  const std::string cp932 = EncodeCp932("1000001,東京都,千代田区,千代田\r\n");
  // The bad share is judged against the sequences that start beyond ASCII. Worked through: 2 bad
  // among 198 good is 2 in 200, exactly 1 %, and gives UTF-8. 2 among 197 is 2 in 199, just over 1
  // %, and gives code page 932.
  const struct {
    std::string name;
    std::string sample;
    bool cutEnd;
    TextEncoding expected;
  } cases[] = {
      {"ASCII only", "1000001,abc\r\n", false, TextEncoding::kUtf8},
      {"empty", "", false, TextEncoding::kUtf8},
      {"well-formed UTF-8", "1000001,東京都,ｱｲ\r\n", false, TextEncoding::kUtf8},
      {"one bad byte among many characters", times("1000001,東京都\r\n", 40) + "\xFF\r\n", false,
       TextEncoding::kUtf8},
      {"real code page 932 Japanese", times(cp932, 50), false, TextEncoding::kCp932},
      {"code page 932 half-width katakana", EncodeCp932("ｱｲｳｴｵ"), false, TextEncoding::kCp932},
      {"no valid multi-byte sequence", "abc\xFF\x80", false, TextEncoding::kCp932},
      // 1 % of the sequences that start beyond ASCII may be bad, no more.
      {"1 bad in 100", times(kanji, 99) + "\xFF", false, TextEncoding::kUtf8},
      {"2 bad in 200", times(kanji, 198) + "\xFF\xFF", false, TextEncoding::kUtf8},
      {"2 bad in 199", times(kanji, 197) + "\xFF\xFF", false, TextEncoding::kCp932},
      {"2 bad in 100", times(kanji, 98) + "\x80\x80", false, TextEncoding::kCp932},
      // A maximal subpart counts once: "\xE6\x9D" before ASCII is one.
      {"a cut character in 100", times(kanji, 99) + "\xE6\x9D" + "a", false, TextEncoding::kUtf8},
      // A character cut off by the end of a prefix counts neither way.
      {"cut by the end of a prefix", times(kanji, 99) + "\xFF" + "\xE6\x9D", true,
       TextEncoding::kUtf8},
      {"cut by the end of the whole input", times(kanji, 99) + "\xFF" + "\xE6\x9D", false,
       TextEncoding::kCp932},
      {"only a cut character", "abc\xE6\x9D", true, TextEncoding::kCp932},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ChooseTextEncoding(c.sample, c.cutEnd), c.expected) << c.name;
  }
}

// FirstInvalidUtf8 gives the offset where the first ill-formed sequence starts, or npos. For
// "surrogate" that is 1, just after the "x", and for the cut character it is 3, just after the
// three-byte "東".
TEST(Utf8Test, FindsTheFirstIllFormedByte) {
  const struct {
    std::string_view name;
    std::string_view text;
    std::size_t first;
  } cases[] = {
      {"empty", "", npos},
      {"ASCII", "abc\r\n", npos},
      {"every length of character", "a\u00E9\u6771\U00020BB7", npos},
      {"the last character", "\xF4\x8F\xBF\xBF", npos},
      {"a stray byte", "a\xFF", 1},
      {"after a long ASCII run", "aaaaaaaaaaaa\x80", 12},
      {"a character cut off at the end", "東\xE4\xBA", 3},
      {"overlong", "\xC0\xAF", 0},
      {"overlong three bytes", "\xE0\x80\xAF", 0},
      {"surrogate", "x\xED\xA0\x80", 1},
      {"past U+10FFFF", "\xF4\x90\x80\x80", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FirstInvalidUtf8(c.text), c.first) << c.name;
    // With only one argument, IsValidUtf8 treats the text as complete, so it must agree exactly
    // with FirstInvalidUtf8.
    EXPECT_EQ(IsValidUtf8(c.text), c.first == npos) << c.name;
  }
  // A character cut off by the end is allowed in a prefix, nothing else is.
  EXPECT_TRUE(IsValidUtf8("東\xE4\xBA", true));
  // The prefix flag excuses an incomplete sequence only at the very end; once another byte follows
  // it, the text is invalid.
  EXPECT_FALSE(
      IsValidUtf8("\xE4\xBA"
                  "a",
                  true));
  EXPECT_FALSE(IsValidUtf8("\xFF", true));
}

// The examples of Unicode's "U+FFFD substitution of maximal subparts".
TEST(Utf8Test, ReplacesEachMaximalSubpartOnce) {
  // AppendValidUtf8 appends `text` to its first argument, writing one U+FFFD for each maximal
  // subpart, and returns how many it wrote.
  const struct {
    std::string_view name;
    std::string_view text;
    std::string expected;
    std::size_t replaced;
  } cases[] = {
      {"well-formed", "a\u00E9東\U00020BB7", "a\u00E9東\U00020BB7", 0},
      {"cut sequences and strays", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
       "a" + kR + kR + kR + "b" + kR + "c" + kR + kR + "d", 6},
      {"overlong and non-shortest forms", "\xC0\xAF\xE0\x80\xBF\xF0\x81\x82\x41",
       times(kR, 8) + "A", 8},
      {"surrogates", "\xED\xA0\x80\xED\xBF\xBF\xED\xAF\x41", times(kR, 8) + "A", 8},
      {"past U+10FFFF and 0xFF", "\xF4\x91\x92\x93\xFF\x41\x80\xBF\x42",
       times(kR, 5) + "A" + kR + kR + "B", 7},
      {"truncated sequences", "\xE1\x80\xE2\xF0\x91\x92\xF1\xBF\x41", times(kR, 4) + "A", 4},
      {"cut off at the end", "ab\xF0\x9F\x98", "ab" + kR, 1},
  };
  for (const auto& c : cases) {
    // Because `out` starts non-empty, the check shows that the result is appended and does not
    // overwrite.
    std::string out = "head:";
    EXPECT_EQ(AppendValidUtf8(out, c.text), c.replaced) << c.name;
    EXPECT_EQ(out, "head:" + c.expected) << c.name;
    // Whatever the input, the appended output must itself be well-formed.
    EXPECT_EQ(FirstInvalidUtf8(out), npos) << c.name;
  }
}

TEST(Utf8Test, EncodesEveryScalarValueAsTheDecoderReadsIt) {
  const struct {
    char32_t cp;
    std::string_view bytes;
  } edges[] = {
      {0x00, std::string_view("\0", 1)},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  // These rows are the first and last code points of each encoded length, plus the highest scalar
  // value, all encoded through AppendUtf8.
  for (const auto& e : edges) {
    std::string out = "a";
    AppendUtf8(out, e.cp);
    EXPECT_EQ(out, "a" + std::string(e.bytes)) << std::hex << static_cast<unsigned>(e.cp);
  }
  // Mismatches are counted so that a broken encoder fails once, not once per code point.
  std::size_t wrong = 0;
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    // This jumps over U+D800 to U+DFFF, so every one of the remaining 1,112,064 scalar values is
    // encoded and decoded.
    if (cp == 0xD800) cp = 0xE000;  // surrogates are not scalar values
    char bytes[4];
    // EncodeUtf8 writes at most four bytes into `bytes` and returns how many it wrote.
    const std::size_t n = EncodeUtf8(cp, bytes);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    // The decoder is given exactly those `n` bytes and must take them as one valid sequence of
    // that length holding the same code point.
    const Utf8Sequence s = ReadUtf8Sequence(p, p + n);
    if (!s.valid || s.length != n || s.codePoint != cp) ++wrong;
  }
  EXPECT_EQ(wrong, 0u);
}

}  // namespace
}  // namespace quelbin
