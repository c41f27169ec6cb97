// Code page 932 decoding and encoding of whole buffers.
#include "platform/cp932.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quelbin {
namespace {

// Each invalid byte or pair decodes to this sequence, so the tests search the decoded text for it
// to learn whether, and where, decoding failed.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
// FirstInvalidCp932 and the firstBad out-parameter are expected to give this value when nothing is
// invalid or replaced.
constexpr std::size_t npos = std::string_view::npos;

// Builds the UTF-8 form of one code point, one to four bytes chosen by range. For example, U+00E9
// is below 0x800, so it yields 0xC0|0x03 and 0x80|0x29. Surrogates are not filtered here, so
// callers must skip them.
std::string utf8Of(char32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    // Only code points from U+10000 to U+10FFFF reach this branch. There, cp >> 18 is at most 4,
    // so the lead byte stays between 0xF0 and 0xF4.
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

// iconv's own code page 932 form of one UTF-8 character; empty when it has
// none.
class IconvEncoder {
 public:
  // iconv_open returns (iconv_t)-1 when the system cannot convert between these encodings. ok()
  // checks for that value, and callers must assert it before calling encode.
  IconvEncoder() : cd_(iconv_open("CP932", "UTF-8")) {}
  // Only a descriptor that actually opened is closed.
  ~IconvEncoder() {
    if (ok()) iconv_close(cd_);
  }
  // Copying is forbidden, so two objects can never close the same descriptor twice.
  IconvEncoder(const IconvEncoder&) = delete;
  IconvEncoder& operator=(const IconvEncoder&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  std::string encode(std::string_view utf8) {
    // Passing null buffers resets the descriptor's conversion state, so a failed character cannot
    // leave state behind for the next one.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    // iconv takes a non-const char**, so the input is first copied into a writable string.
    std::string in(utf8);
    char* src = in.data();
    std::size_t inLeft = in.size();
    // One character needs at most two bytes of code page 932. If the output ever did not fit,
    // iconv would fail and the result would be empty.
    char out[16];
    char* dst = out;
    std::size_t outLeft = sizeof out;
    // Any failure, whether from an unconvertible character or anything else, yields an empty
    // string, which callers read as "no code page 932 form".
    if (iconv(cd_, &src, &inLeft, &dst, &outLeft) == static_cast<std::size_t>(-1)) return "";
    // The byte count written is the buffer size minus the space iconv left unused.
    return std::string(out, sizeof out - outLeft);
  }

 private:
  // Holds the conversion descriptor, or (iconv_t)-1 when opening failed.
  iconv_t cd_;
};

// Characters whose code page 932 bytes must survive a round trip unchanged.
struct Mapping {
  std::string_view name;
  std::string_view bytes;  // code page 932
  std::string_view utf8;
};

// Each row is checked in both directions: decoding bytes must give utf8, and encoding utf8 must
// give bytes with nothing replaced. So only characters whose decode and encode agree belong in
// this table.
const Mapping kMappings[] = {
    {"wave dash 0x8160 is U+FF5E", "\x81\x60", "\xEF\xBD\x9E"},
    {"minus 0x817C is U+FF0D", "\x81\x7C", "\xEF\xBC\x8D"},
    {"half-width katakana", "\xB1\xDD\xDF", "\xEF\xBD\xB1\xEF\xBE\x9D\xEF\xBE\x9F"},
    {"kanji", "\x93\x8C\x8B\x9E\x93\x73", "東京都"},
    {"ASCII with separators", "0010001,a b,\"c\"\r\n", "0010001,a b,\"c\"\r\n"},
    {"mixed line", "1000001,\x93\x8C\x8B\x9E\x93\x73,\xB1,\x81\x60\r\n",
     "1000001,東京都,\xEF\xBD\xB1,\xEF\xBD\x9E\r\n"},
    {"empty", "", ""},
};

TEST(Cp932Test, DecodesKnownCharacters) {
  for (const Mapping& m : kMappings) {
    // The row name is streamed into the failure message, so a mismatch names its row.
    EXPECT_EQ(DecodeCp932(m.bytes), m.utf8) << m.name;
  }
}

TEST(Cp932Test, EncodesKnownCharactersBack) {
  for (const Mapping& m : kMappings) {
    // The count is seeded with 99, so the test fails if EncodeCp932 leaves it untouched instead of
    // writing 0.
    std::size_t replaced = 99;
    EXPECT_EQ(EncodeCp932(m.utf8, &replaced), m.bytes) << m.name;
    EXPECT_EQ(replaced, 0u) << m.name;
  }
}

TEST(Cp932Test, AppendDecodedKeepsWhatIsThere) {
  std::string out = "head:";
  // Decoded text is added after what out already holds, and the "head:" prefix must stay
  // unchanged.
  AppendDecodedCp932(out, "\x81\x60,\xB1");
  EXPECT_EQ(out, "head:\xEF\xBD\x9E,\xEF\xBD\xB1");
}

TEST(Cp932Test, InvalidBytesBecomeReplacementWithoutEatingSeparators) {
  const std::string r(kReplacement);
  struct Case {
    std::string_view name;
    std::string_view bytes;
    std::string expected;
  };
  // A bad lead byte becomes one U+FFFD, and a following ASCII byte is read afresh, so commas, CR
  // and LF still split fields and lines. In the unassigned pair, 0x40 likewise comes back as '@'.
  const Case cases[] = {
      {"lead byte before a comma", "\x81,b", r + ",b"},
      {"lead byte before CR LF", "a\x81\r\nb", "a" + r + "\r\nb"},
      {"lead byte before LF", "a\x81\nb", "a" + r + "\nb"},
      {"unassigned pair before ASCII", "\x85\x40,", r + "@,"},
      {"invalid single byte", "a\xA0,b", "a" + r + ",b"},
      {"invalid single byte 0xFD", "\xFD\r\n", r + "\r\n"},
      {"lone lead byte at the end", "a\x81", "a" + r},
      {"lone lead byte alone", "\x93", r},
      {"valid text after an invalid byte", "\xA0\x93\x8C", r + "東"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecodeCp932(c.bytes), c.expected) << c.name;
  }
}

TEST(Cp932Test, UnencodableCharactersBecomeQuestionMarks) {
  // Each unencodable character or invalid UTF-8 byte yields one '?' and adds one to the count.
  std::size_t replaced = 0;
  // U+20AC and U+1F600 have no code page 932 form; 0xFF is not UTF-8.
  EXPECT_EQ(EncodeCp932("a\xE2\x82\xAC"
                        "b\xF0\x9F\x98\x80"
                        "c\xFF"
                        "d",
                        &replaced),
            "a?b?c?d");
  // The count is three: a four-byte emoji still counts once, just as the euro sign and the lone
  // 0xFF do.
  EXPECT_EQ(replaced, 3u);
  // The count pointer can be omitted. The kanji before the euro sign still encodes normally, and
  // only the euro sign becomes '?'.
  EXPECT_EQ(EncodeCp932("\xE6\x9D\xB1\xE2\x82\xAC"), "\x93\x8C?");
}

// Every character, alone and all in one text, is encoded as iconv encodes
// it: where a character has several codes (NEC and IBM extensions) iconv's
// choice, and the characters iconv writes though no code decodes to them.
TEST(Cp932EncodeTest, EncodesEveryCharacterAsIconvDoes) {
  // The expected bytes come from the system iconv, so this test holds the encoder to that iconv's
  // CP932 table.
  IconvEncoder iconvCp932;
  ASSERT_TRUE(iconvCp932.ok());
  std::string all;
  std::string expectedAll;
  std::size_t expectedReplaced = 0;
  std::vector<std::string> differences;
  // The loop walks all 1,114,112 code points except the 2,048 surrogates, which have no UTF-8 form
  // and are skipped.
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp < 0xE000) continue;
    const std::string utf8 = utf8Of(cp);
    const std::string iconvs = iconvCp932.encode(utf8);
    const bool none = iconvs.empty();
    // Where iconv has no form, the encoder must write exactly one '?' and count one replacement.
    // Everywhere else it must match iconv byte for byte and count none.
    const std::string expected = none ? "?" : iconvs;
    std::string got;
    const std::size_t replaced = AppendEncodedCp932(got, utf8);
    if (got != expected || replaced != (none ? 1u : 0u)) {
      // Mismatches are collected rather than asserted one by one, so a bad table gives a single
      // failure with a count instead of thousands.
      differences.push_back(std::to_string(static_cast<unsigned long>(cp)));
    }
    // The same characters are also joined into one buffer, where the replacement count and the
    // first replacement's position must add up across all of them.
    all += utf8;
    expectedAll += expected;
    if (none) ++expectedReplaced;
  }
  // gtest evaluates the streamed message only when the assertion fails, so front() is never called
  // on an empty vector.
  ASSERT_TRUE(differences.empty())
      << differences.size() << " code points differ, the first " << differences.front();
  // firstBad is a byte offset into all. The 128 ASCII code points take one byte each, so the
  // expected 0x80 means U+0080 is the first code point without an iconv form.
  std::size_t firstBad = 0;
  std::string encoded;
  EXPECT_EQ(AppendEncodedCp932(encoded, all, &firstBad), expectedReplaced);
  // Comparing with == inside EXPECT_TRUE means a failure does not print the multi-megabyte
  // strings.
  EXPECT_TRUE(encoded == expectedAll);
  EXPECT_EQ(firstBad, 0x80u);  // U+0080, after the 128 ASCII characters
}

TEST(Cp932EncodeTest, ChoosesLikeIconvWhereACharacterHasSeveralCodes) {
  const struct {
    std::string_view utf8;
    std::string_view bytes;
  } cases[] = {
      {"\u2252", "\x81\xE0"},  // ≒: the JIS code, not NEC's 0x8790
      {"\u2261", "\x81\xDF"},  // ≡
      {"\u222B", "\x81\xE7"},  // ∫
      {"\u2235", "\x81\xE6"},  // ∵: not 0x879A nor 0xFA5B
      {"\uFFE2", "\x81\xCA"},  // ￢: not 0xEEF9 nor 0xFA54
      {"\u2160", "\x87\x54"},  // Ⅰ: NEC's, not IBM's 0xFA4A
      {"\u2170", "\xFA\x40"},  // ⅰ: IBM's, not NEC-selected 0xEEEF
      {"\u4E28", "\xFA\x68"},  // 丨: IBM's, not NEC-selected 0xED4C
      {"\u2212", "\x81\x7C"},  // − minus, though 0x817C decodes to U+FF0D
      {"\u301C", "\x81\x60"},  // 〜 wave dash, though 0x8160 decodes to U+FF5E
      {"\u00A5", "\x5C"},      // ¥
  };
  // Each preferred code must come out with no replacement counted. The UTF-8 text itself labels
  // any failure.
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(AppendEncodedCp932(out, c.utf8), 0u) << c.utf8;
    EXPECT_EQ(out, c.bytes) << c.utf8;
  }
}

// A sequence that is cut off but could still have been valid counts as one '?'. Bytes that can
// never continue a valid sequence, such as an overlong lead, a surrogate or anything past
// U+10FFFF, give one '?' each; for example, F4 90 80 80 gives four.
TEST(Cp932EncodeTest, CountsAndPlacesTheFirstReplacement) {
  const struct {
    std::string_view name;
    std::string_view utf8;
    std::string_view bytes;
    std::size_t replaced;
    std::size_t firstBad;
  } cases[] = {
      {"all encodable", "東京 ｱ~", "\x93\x8C\x8B\x9E \xB1~", 0, npos},
      {"empty", "", "", 0, npos},
      {"two-byte character", "caf\u00E9,x", "caf?,x", 1, 3},
      {"beyond the plane", "\U00020BB7野家 \U0001F600", "?\x96\xEC\x89\xC6 ?", 2, 0},
      {"a character cut off", "ab\xE6\x9D", "ab?", 1, 2},
      {"a cut character before ASCII",
       "\xE3\x81"
       "A",
       "?A", 1, 0},
      {"overlong form: two subparts", "x\xC0\xAF", "x??", 2, 1},
      {"surrogate: three subparts", "\xED\xA0\x80", "???", 3, 0},
      {"lone continuation bytes", "\x80\xBF", "??", 2, 0},
      {"past U+10FFFF", "\xF4\x90\x80\x80", "????", 4, 0},
  };
  for (const auto& c : cases) {
    std::string out = "head:";
    std::size_t firstBad = 7;
    EXPECT_EQ(AppendEncodedCp932(out, c.utf8, &firstBad), c.replaced) << c.name;
    EXPECT_EQ(out, "head:" + std::string(c.bytes)) << c.name;
    EXPECT_EQ(firstBad, c.firstBad) << c.name;
  }
}

TEST(Cp932EncodeTest, EncodesAcrossAsciiRunsOfEveryLength) {
  // Runs of 0 to 17 ASCII bytes on each side place every non-ASCII character at each of those
  // offsets from the run boundaries.
  for (std::size_t before = 0; before <= 17; ++before) {
    for (std::size_t after = 0; after <= 17; ++after) {
      const std::string head(before, 'a');
      const std::string tail(after, 'z');
      const std::string utf8 = head + "東" + tail + "\u00E9" + head + "\uFF71" + tail;
      const std::string expected = head + "\x93\x8C" + tail + "?" + head + "\xB1" + tail;
      std::size_t firstBad = 0;
      std::string out;
      ASSERT_EQ(AppendEncodedCp932(out, utf8, &firstBad), 1u);
      ASSERT_EQ(out, expected) << before << " before, " << after << " after";
      // firstBad counts input bytes: the head, the three UTF-8 bytes of the kanji, then the tail.
      // For example, 2 + 3 + 5 = 10 bytes come before the é.
      ASSERT_EQ(firstBad, before + 3 + after);
    }
  }
}

// A byte or pair is invalid exactly where the decoder writes U+FFFD, over
// every single byte and every pair of bytes.
TEST(Cp932ValidityTest, FirstInvalidAgreesWithTheDecoderOnEveryPair) {
  for (unsigned a = 0; a < 256; ++a) {
    // A lone byte must be flagged exactly when decoding it alone produces U+FFFD.
    const std::string one(1, static_cast<char>(a));
    ASSERT_EQ(FirstInvalidCp932(one) == npos,
              DecodeCp932(one).find(kReplacement) == std::string::npos)
        << a;
    for (unsigned b = 0; b < 256; ++b) {
      // All 65,536 two-byte inputs are tried under the same rule.
      const std::string two = one + static_cast<char>(b);
      const std::string decoded = DecodeCp932(two);
      const std::size_t bad = FirstInvalidCp932(two);
      ASSERT_EQ(bad == npos, decoded.find(kReplacement) == std::string::npos) << a << " " << b;
      // The first byte is to blame when the decoder replaces from the start.
      if (bad != npos) {
        // rfind with position 0 can only match at the start, so this tests whether the decoded
        // text begins with U+FFFD.
        ASSERT_EQ(bad == 0, decoded.rfind(kReplacement, 0) == 0) << a << " " << b;
      }
    }
  }
}

TEST(Cp932ValidityTest, FindsTheFirstInvalidByte) {
  const struct {
    std::string_view name;
    std::string_view bytes;
    // first is the offset of the first bad byte. For a bad pair it is the lead byte, as the comma
    // case at offset 1 shows.
    std::size_t first;
  } cases[] = {
      {"ASCII", "0010001,a b\r\n", npos},
      {"empty", "", npos},
      {"kanji and half-width katakana", "\x93\x8C\x8B\x9E\xB1\xDF", npos},
      {"NEC row 13", "\x87\x40\x87\x54\x87\x9C", npos},
      {"NEC-selected IBM extensions", "\xED\x40\xEE\xEF\xEE\xFC", npos},
      {"IBM extensions", "\xFA\x40\xFA\x5B\xFC\x4B", npos},
      {"lone 0x80", "a\x80", 1},
      {"lone 0xA0", "\xA0", 0},
      {"0xFD", "ab\xFD", 2},
      {"0xFE",
       "\xFE"
       "a",
       0},
      {"0xFF", "\x93\x8C\xFF", 2},
      {"a lead byte at the end", "\x93\x8C\x81", 2},
      {"an unassigned pair", "\x85\x40", 0},
      {"a lead byte before a comma", "x\x81,", 1},
      {"a lead byte before 0x7F", "\x81\x7F", 0},
      {"a lead byte before 0xFD", "\x81\xFD", 0},
      {"past the IBM extensions", "\xFC\x4C", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(FirstInvalidCp932(c.bytes), c.first) << c.name;
}

TEST(Cp932Test, DecodesAcrossAsciiRunsOfEveryLength) {
  // A kanji, a half-width katakana and an invalid byte at every offset
  // within and after runs of ASCII up to twice eight bytes long.
  for (std::size_t before = 0; before <= 17; ++before) {
    for (std::size_t after = 0; after <= 17; ++after) {
      const std::string head(before, 'a');
      const std::string tail(after, 'z');
      // The katakana sits at offset before + 2 + after, and the invalid 0xA0 at 2·before + 3 +
      // after, so both move across many alignments.
      const std::string bytes = head + "\x93\x8C" + tail + "\xB1" + head + "\xA0" + tail;
      const std::string expected =
          head + "東" + tail + "\xEF\xBD\xB1" + head + std::string(kReplacement) + tail;
      ASSERT_EQ(DecodeCp932(bytes), expected) << before << " before, " << after << " after";
    }
  }
}

TEST(Cp932Test, HalfWidthKatakanaTripleInSize) {
  std::string bytes;
  std::string expected;
  // Each katakana byte decodes to three UTF-8 bytes, so 1,000 input bytes must give 3,000 with
  // none lost.
  for (int i = 0; i < 1000; ++i) {
    bytes += "\xB1";
    expected += "\xEF\xBD\xB1";
  }
  EXPECT_EQ(DecodeCp932(bytes), expected);
  // 0xDF, the last half-width katakana byte, decodes with a different middle byte (0xBE rather
  // than 0xBD).
  EXPECT_EQ(DecodeCp932("\xDF"), "\xEF\xBE\x9F");
}

TEST(Cp932Test, LongTextRoundTrips) {
  std::string utf8;
  // Each line is 28 bytes of UTF-8, 560,000 bytes in all. Every character is in the round-trip
  // table, so encoding then decoding must give back the text exactly.
  for (int i = 0; i < 20000; ++i) utf8 += "1000001,東京都,\xEF\xBD\xB1\xEF\xBD\x9E,x\r\n";
  const std::string bytes = EncodeCp932(utf8);
  EXPECT_EQ(DecodeCp932(bytes), utf8);
}

}  // namespace
}  // namespace quelbin
