// The batch conversion of a whole input text, line by line.
#include "convert/batch.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "fixtures.h"

namespace quelbin {
namespace {

// Fixture whose six-entry table is read by every ConvertBatch call below; code 123 carries all
// three parts, so the choice of parts can be seen.
class ConvertBatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Sorted by code, as a load leaves it.
    FillTable(list_, {{2, "二", "", ""},
                      {3, "三", "", ""},
                      {4, "四", "", ""},
                      {7, "七", "", ""},
                      {123, "百", "二十", "三"},
                      {1000001, "東京都", "千代田区", "千代田"}});
  }

  ZipList list_;
};

TEST_F(ConvertBatchTest, ConvertsEveryLine) {
  struct Case {
    const char* name;
    std::string_view input;
    std::string_view expected;
  };
  // How the text is cut into lines; what one line means is the line
  // converter's.
  const Case cases[] = {
      {"empty input", "", "000-0000\t\r\n"},
      {"one code", "1000001", "100-0001\t東京都千代田区千代田\r\n"},
      {"trailing CR LF", "1000001\r\n", "100-0001\t東京都千代田区千代田\r\n000-0000\t\r\n"},
      {"empty middle line", "7\r\n\r\n2", "000-0007\t七\r\n000-0000\t\r\n000-0002\t二\r\n"},
      {"hyphens anywhere", "1-23\r\n123\r\n12-3",
       "000-0123\t百二十三\r\n000-0123\t百二十三\r\n000-0123\t百二十三\r\n"},
      {"hyphen between CR and LF", "7\r-\n2", "000-0007\t七\r\n000-0002\t二\r\n"},
      {"lone LF is skipped inside the number", "2\n3", "000-0023\t\r\n"},
      {"lone CR ends the number", "2\r3", "000-0002\t二\r\n"},
      {"beyond 32 bits among others", "12345678901\r\n7", "567-8901\t\r\n000-0007\t七\r\n"},
  };
  // Each case runs with default options; the expected text shows a code as seven zero-padded
  // digits split 3-4, a tab, the parts joined, and CR LF after every line, the last one included.
  for (const Case& c : cases) {
    EXPECT_EQ(ConvertBatch(c.input, list_, {}), c.expected) << c.name;
  }
}

// With outputzip off only the address is written, so an unknown code such as 12345678901 or 999,
// and an empty line, each still leave an empty line, and the line count is kept.
TEST_F(ConvertBatchTest, WithoutCodeEveryLineIsTheAddressAlone) {
  OutputOptions options;
  options.outputzip = false;
  EXPECT_EQ(ConvertBatch("1000001\r\n\r\n12345678901\r\n999\r\n7", list_, options),
            "東京都千代田区千代田\r\n\r\n\r\n\r\n七\r\n");
}

TEST_F(ConvertBatchTest, ChosenPartsApplyToEveryLine) {
  OutputOptions options;
  // choice flags the three parts in order; dropping the first turns 百, 二十, 三 into 二十三, and 東京都 is
  // dropped from the other line.
  options.choice = {false, true, true};
  EXPECT_EQ(ConvertBatch("123\r\n1000001", list_, options),
            "000-0123\t二十三\r\n100-0001\t千代田区千代田\r\n");
}

}  // namespace
}  // namespace quelbin
