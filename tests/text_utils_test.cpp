// ReplaceString and SplitString.
#include "convert/text_utils.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace quelbin {
namespace {

TEST(ReplaceStringTest, ReplacesUntilNoOccurrenceIsLeft) {
  struct Case {
    std::string_view target, from, to, expected;
  };
  const Case cases[] = {
      {"1-2-3", "-", "", "123"},
      {"--", "-", "", ""},
      {"", "-", "", ""},
      {"100-0001\r\n-", "-", "", "1000001\r\n"},
      {"100\xEF\xBC\x8D"
       "0001",
       "-", "",
       "100\xEF\xBC\x8D"
       "0001"},  // U+FF0D is no "-"
      {"東-京", "-", "", "東京"},
      {"abc", "b", "XYZ", "aXYZc"},
      {"AB", "b", "", "AB"},  // exact comparison, no case folding
      // Occurrences that arise where the pieces join are replaced too.
      {"aabb", "ab", "", ""},
      {"aaabbb", "ab", "", ""},
      {"xababy", "ab", "a", "xaay"},
      {"abab", "ab", "c", "cc"},
      {"aab", "ab", "b", "b"},  // the replacement itself completes the next one
      {"ab", "abc", "", "ab"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReplaceString(c.target, c.from, c.to), c.expected)
        << "\"" << c.target << "\" with \"" << c.from << "\" -> \"" << c.to << "\"";
  }
}

TEST(SplitStringTest, CutsAtEveryCrLf) {
  struct Case {
    std::string_view target;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"", {""}},
      {"1000001", {"1000001"}},
      {"a", {"a"}},  // shorter than the separator
      {"a\r\nb\r\n", {"a", "b", ""}},
      {"\r\n", {"", ""}},
      {"\r\n\r\n", {"", "", ""}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"a\r\r\nb", {"a\r", "b"}},  // a lone CR or LF is no separator
      {"a\nb\rc\n\r", {"a\nb\rc\n\r"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SplitString(c.target, "\r\n"), c.expected) << "\"" << c.target << "\"";
  }
}

}  // namespace
}  // namespace quelbin
