// Number conversions: reading the leading number of a text, rounding to a
// 32-bit integer, and writing integers back as text.
#include "platform/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace quelbin {
namespace {

// The ends of the 32-bit range, which the rounding and the whole-number parser must both reach
// exactly and never pass.
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

TEST(TextToNumberTest, ReadsLeadingNumber) {
  struct Case {
    std::string_view text;
    double expected;
  };
  // Reading stops at the first character that cannot continue a number and keeps what came before
  // it, so "1.2.3" gives 1.2 and "12a34" gives 12; a text with no digit at all gives 0 rather than
  // failing.
  const Case cases[] = {
      {"", 0},
      {"abc", 0},
      {"-", 0},
      {".", 0},
      {"1000001", 1000001},
      {"007", 7},
      {"-5", -5},
      {"+5", 5},
      {"2.5", 2.5},
      {".5", 0.5},
      {"5.", 5},
      {"1.2.3", 1.2},
      {"12a34", 12},
      {"100\xEF\xBC\x8D"
       "0001",
       100},  // a full-width hyphen-minus stops the number
      {"12345678901", 12345678901.0},
      // Blanks, tabs and line feeds are skipped wherever they stand.
      {" 1 2\t3\n", 123},
      {"\n\t 12", 12},
      {"1\n2", 12},
      {"- 5", -5},
      {"1 . 5", 1.5},
      {"1. 2 5", 1.25},
      // A carriage return is not skipped: it ends the number.
      {"12\r34", 12},
      {"\r12", 0},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(TextToNumber(c.text), c.expected) << "text: \"" << c.text << "\"";
  }
}

TEST(TextToNumberTest, HugeNumbersStayFinite) {
  // Four hundred nines lie far past the largest double, about 1.8e308, yet the result must stay
  // finite and keep its sign; a one 401 places after the point is below the smallest double and
  // reads as zero.
  const std::string digits(400, '9');
  EXPECT_TRUE(std::isfinite(TextToNumber(digits)));
  EXPECT_GT(TextToNumber(digits), 1e300);
  EXPECT_LT(TextToNumber("-" + digits), -1e300);
  EXPECT_DOUBLE_EQ(TextToNumber("0." + std::string(400, '0') + "1"), 0.0);
}

TEST(ToInt32Test, RoundsToNearestWithTiesToEven) {
  struct Case {
    double x;
    std::int32_t expected;
  };
  // Halves go to the even neighbour, so 0.5 and 2.5 round down while 1.5 and 3.5 round up, and
  // negative halves mirror this.
  const Case cases[] = {
      {0.0, 0},
      {0.5, 0},
      {1.5, 2},
      {2.5, 2},
      {3.5, 4},
      {2.6, 3},
      {2.4, 2},
      {-2.5, -2},
      {-3.5, -4},
      {-2.6, -3},
      {1000001.0, 1000001},
      {2147483647.0, kMax},
      {2147483647.4, kMax},
      {-2147483648.0, kMin},
      {-2147483648.5, kMin},  // the tie goes to the even -2147483648, still in range
  };
  for (const Case& c : cases) {
    const std::optional<std::int32_t> r = ToInt32(c.x);
    // ASSERT ends the test at the first value that gives nothing, so the dereference below never
    // reads an empty optional.
    ASSERT_TRUE(r.has_value()) << "x = " << c.x;
    EXPECT_EQ(*r, c.expected) << "x = " << c.x;
  }
}

TEST(ToInt32Test, OutOfRangeGivesNothing) {
  // Range is judged on the rounded result: any value that rounds outside -2^31 to 2^31 - 1 gives
  // nothing, as do both infinities and NaN.
  const double cases[] = {
      2147483648.0,
      2147483647.5,  // rounds up to 2^31
      -2147483649.0,
      -2147483649.5,
      12345678901.0,
      1e300,
      std::numeric_limits<double>::infinity(),
      -std::numeric_limits<double>::infinity(),
      std::numeric_limits<double>::quiet_NaN(),
  };
  for (double x : cases) EXPECT_FALSE(ToInt32(x).has_value()) << "x = " << x;
}

TEST(IntToTextTest, WritesDigitsWithMinusAndNoBlank) {
  EXPECT_EQ(IntToText(0), "0");
  EXPECT_EQ(IntToText(7), "7");
  EXPECT_EQ(IntToText(-5), "-5");
  EXPECT_EQ(IntToText(kMax), "2147483647");
  EXPECT_EQ(IntToText(kMin), "-2147483648");

  // AppendIntText adds to what the string already holds, so the prefix must survive.
  std::string out = "n=";
  AppendIntText(out, -12);
  EXPECT_EQ(out, "n=-12");
}

TEST(RoundedMagnitudeDigitsTest, RoundsTheDigitsAsTyped) {
  // The digits are rounded as decimal text, not through a double: 9007199254740993, which no
  // double holds, comes back whole, and 2.50001 gives 3 because the digits past the 5 break the
  // tie. Ties go to even, the sign is dropped, blanks are skipped so "9 9.5" is 99.5 and gives
  // 100, and text with no number gives "0".
  const struct {
    std::string_view text, expected;
  } cases[] = {
      {"12345678901", "12345678901"},
      {"2147483647.5", "2147483648"},
      {"2.5", "2"},
      {"3.5", "4"},
      {"2.50001", "3"},
      {"-2.5", "2"},
      {"-0.4", "0"},
      {"", "0"},
      {"000123", "123"},
      {"9 9.5", "100"},
      {"9007199254740993", "9007199254740993"},
      {".5", "0"},
      {"0.51", "1"},
      {"12abc.9", "12"},
  };
  for (const auto& c : cases) EXPECT_EQ(RoundedMagnitudeDigits(c.text), c.expected) << c.text;
}

// The int form is pinned through the legacy lines (lookup_test); this is the
// digits form that a number past 32 bits is written with.
TEST(AppendHyphenatedCodeTest, WritesTheLastSevenOfTheZeroFilledDigits) {
  // The digits are zero-filled on the left to seven characters, the last seven are kept and a
  // hyphen goes after the third; a minus sign counts as a character, so "-5" fills to "00000-5"
  // and gives "000-00-5".
  const struct {
    std::string_view digits, expected;
  } cases[] = {
      {"1000001", "100-0001"},  {"600001", "060-0001"},      {"7", "000-0007"},  {"", "000-0000"},
      {"12345678", "234-5678"}, {"98765432109", "543-2109"}, {"-5", "000-00-5"},
  };
  for (const auto& c : cases) {
    // The output starts non-empty to show that the code is appended rather than written over it.
    std::string out = "x";
    AppendHyphenatedCode(out, c.digits);
    EXPECT_EQ(out, "x" + std::string(c.expected)) << c.digits;
  }
}

TEST(ParseWholeNumberTest, AcceptsOnlyWhole32BitNumbers) {
  struct Case {
    std::string_view text;
    std::optional<std::int32_t> expected;
  };
  // Only the whole text counts: one optional sign and then digits alone, so any blank, point or
  // second sign refuses it, and a value past the 32-bit range gives nothing instead of wrapping.
  const Case cases[] = {
      {"0", 0},
      {"007", 7},
      {"1000001", 1000001},
      {"+5", 5},
      {"-5", -5},
      {"2147483647", kMax},
      {"-2147483648", kMin},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"+", std::nullopt},
      {"12a", std::nullopt},
      {"1.0", std::nullopt},
      {" 12", std::nullopt},
      {"12 ", std::nullopt},
      {"--1", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseWholeNumber(c.text), c.expected) << "text: \"" << c.text << "\"";
  }
}

}  // namespace
}  // namespace quelbin
