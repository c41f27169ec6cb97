// Code page 932 decoding and encoding of whole buffers.
#include "platform/cp932.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace quelbin {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Characters whose code page 932 bytes must survive a round trip unchanged.
struct Mapping {
  std::string_view name;
  std::string_view bytes;  // code page 932
  std::string_view utf8;
};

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
    EXPECT_EQ(DecodeCp932(m.bytes), m.utf8) << m.name;
  }
}

TEST(Cp932Test, EncodesKnownCharactersBack) {
  for (const Mapping& m : kMappings) {
    std::size_t replaced = 99;
    EXPECT_EQ(EncodeCp932(m.utf8, &replaced), m.bytes) << m.name;
    EXPECT_EQ(replaced, 0u) << m.name;
  }
}

TEST(Cp932Test, AppendDecodedKeepsWhatIsThere) {
  std::string out = "head:";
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
  std::size_t replaced = 0;
  // U+20AC and U+1F600 have no code page 932 form; 0xFF is not UTF-8.
  EXPECT_EQ(EncodeCp932("a\xE2\x82\xAC"
                        "b\xF0\x9F\x98\x80"
                        "c\xFF"
                        "d",
                        &replaced),
            "a?b?c?d");
  EXPECT_EQ(replaced, 3u);
  EXPECT_EQ(EncodeCp932("\xE6\x9D\xB1\xE2\x82\xAC"), "\x93\x8C?");
}

TEST(Cp932Test, DecodesAcrossAsciiRunsOfEveryLength) {
  // A kanji, a half-width katakana and an invalid byte at every offset
  // within and after runs of ASCII up to twice eight bytes long.
  for (std::size_t before = 0; before <= 17; ++before) {
    for (std::size_t after = 0; after <= 17; ++after) {
      const std::string head(before, 'a');
      const std::string tail(after, 'z');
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
  for (int i = 0; i < 1000; ++i) {
    bytes += "\xB1";
    expected += "\xEF\xBD\xB1";
  }
  EXPECT_EQ(DecodeCp932(bytes), expected);
  EXPECT_EQ(DecodeCp932("\xDF"), "\xEF\xBE\x9F");
}

TEST(Cp932Test, LongTextRoundTrips) {
  std::string utf8;
  for (int i = 0; i < 20000; ++i) utf8 += "1000001,東京都,\xEF\xBD\xB1\xEF\xBD\x9E,x\r\n";
  const std::string bytes = EncodeCp932(utf8);
  EXPECT_EQ(DecodeCp932(bytes), utf8);
}

}  // namespace
}  // namespace quelbin
