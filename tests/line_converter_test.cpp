// The one rule that turns an input line into an output line: how a line is
// read as a code, the lookup's answer, and the not-found line of a number
// beyond 32 bits; the same through the direct lookups and the line cache.
#include "convert/line_converter.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "fixtures.h"

namespace quelbin {
namespace {

struct Case {
  std::string line;
  std::string_view expected;  // with the code, without line end
};

const std::string kDigits400(400, '9');
const std::string kHuge = "1" + std::string(400, '0');

const std::vector<Case>& cases() {
  static const std::vector<Case> table = {
      // Plain and hyphenated codes; hyphens go wherever they stand.
      {"1000001", "100-0001\t東京都千代田区千代田"},
      {"100-0001", "100-0001\t東京都千代田区千代田"},
      {"1-0-0-0-0-0-1", "100-0001\t東京都千代田区千代田"},
      {"-7", "000-0007\t七"},
      {"007", "000-0007\t七"},
      {"", "000-0000\t"},
      {"-", "000-0000\t"},
      // Blanks, tabs and signs.
      {" 100 0001 ", "100-0001\t東京都千代田区千代田"},
      {"\t1000001", "100-0001\t東京都千代田区千代田"},
      {"+1000001", "100-0001\t東京都千代田区千代田"},
      {"+-7", "000-0007\t七"},
      // Decimals round to the nearest, a tie to the even one.
      {"2.5", "000-0002\t二"},
      {"3.5", "000-0004\t四"},
      {"2.6", "000-0003\t三"},
      {".5", "000-0000\t"},
      {"1000001.4", "100-0001\t東京都千代田区千代田"},
      // Anything else ends the number.
      {"abc", "000-0000\t"},
      {"7abc", "000-0007\t七"},
      {"1000001\xFF", "100-0001\t東京都千代田区千代田"},
      {"１０００００１", "000-0000\t"},
      {"1e5", "000-0001\t"},
      // 8 to 10 digits still fit 32 bits: the last seven digits are shown.
      {"10000010", "000-0010\t"},
      {"123456789", "345-6789\t"},
      {"1234567890", "456-7890\t"},
      {"2147483647", "748-3647\t"},
      // Beyond 32 bits: not found, the last seven digits as typed.
      {"2147483648", "748-3648\t"},
      {"2147483647.5", "748-3648\t"},
      {"4294967296", "496-7296\t"},
      {"3000000000", "000-0000\t"},
      {"9999999999", "999-9999\t"},
      {"9999999999.5", "000-0000\t"},
      {"12345678901", "567-8901\t"},
      {"12345678901.5", "567-8902\t"},
      {"12345678902.5", "567-8902\t"},
      {"+12345678901", "567-8901\t"},
      {"12345678901234567890", "456-7890\t"},
      {"9007199254740993", "474-0993\t"},
      {"9007199254740993.2", "474-0993\t"},
      {kDigits400, "999-9999\t"},
      {kHuge, "000-0000\t"},
      {kHuge + "7", "000-0007\t"},
  };
  return table;
}

class LineConverterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FillTable(list_, {{2, "二", "", ""},
                      {3, "三", "", ""},
                      {4, "四", "", ""},
                      {7, "七", "", ""},
                      {1000001, "東京都", "千代田区", "千代田"}});
  }
  ZipList list_;
};

TEST_F(LineConverterTest, EachLineGivesItsLine) {
  LineConverter converter(list_, {}, "\n");
  for (const Case& c : cases()) {
    std::string out;
    converter.appendLine(c.line, out);
    EXPECT_EQ(out, c.expected) << "line \"" << c.line.substr(0, 40) << "\"";
  }
}

TEST_F(LineConverterTest, WithoutTheCodeANotFoundLineIsEmpty) {
  OutputOptions options;
  options.outputzip = false;
  LineConverter converter(list_, options, "\n");
  for (const std::string line : {"12345678901", "1000002", "abc"}) {
    std::string out;
    converter.appendLine(line, out);
    EXPECT_EQ(out, "") << line;
  }
  std::string out;
  converter.appendLine("100-0001", out);
  EXPECT_EQ(out, "東京都千代田区千代田");
}

// Held-back lines come out in input order, through the direct lookups of the
// first lines and the line cache after them.
TEST_F(LineConverterTest, CachedLinesAreTheSameInTheSameOrder) {
  for (const auto caching :
       {LineConverter::Caching::kNever, LineConverter::Caching::kWhenWorthIt}) {
    LineConverter converter(list_, {}, "\r\n", caching);
    std::string out;
    std::string expected;
    while (expected.size() < 4 * LineConverter::kDirectLines * 16) {
      for (const Case& c : cases()) {
        converter.add(c.line, out);
        expected += c.expected;
        expected += "\r\n";
      }
    }
    converter.flush(out);
    EXPECT_TRUE(out == expected) << "caching " << static_cast<int>(caching);
  }
}

TEST(LineCodeTest, ReadsTheCodeOrNothing) {
  EXPECT_EQ(LineCode("100-0001"), 1000001);
  EXPECT_EQ(LineCode(" 2.5 "), 2);
  EXPECT_EQ(LineCode("-2147483648"), std::nullopt);  // the hyphen goes, not the sign
  EXPECT_EQ(LineCode("+2147483648"), std::nullopt);
  EXPECT_EQ(LineCode("999999999"), 999999999);
}

}  // namespace
}  // namespace quelbin
