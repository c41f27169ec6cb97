// The lookup ZipToAddress: which entry the binary search answers with, the
// formatted code, and the output line for each choice of address parts.
#include "convert/lookup.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "fixtures.h"

namespace quelbin {
namespace {

constexpr AddressChoice kAll{true, true, true};
constexpr AddressChoice kDistrictOnly{false, false, true};
constexpr AddressChoice kNone{false, false, false};

TEST(ZipToAddressTest, AnswersWithTheEntryTheSearchMeets) {
  struct Case {
    std::vector<std::int32_t> codes;
    std::int32_t zipnum;
    int expected;  // index of the entry met, or -1 when not found
  };
  const Case cases[] = {
      {{5, 5, 5, 5, 5}, 5, 2},
      {{5, 5}, 5, 0},
      {{1, 5, 5}, 5, 1},
      {{5, 5, 9}, 5, 1},
      {{1, 1, 5, 5}, 5, 2},
      {{1, 2, 5, 5, 5, 5, 9}, 5, 3},
      {{10, 20, 30}, 30, 2},
      {{10, 20, 30}, 10, 0},
      {{10, 20, 30}, 20, 1},
      {{10, 20, 30}, 5, -1},
      {{10, 20, 30}, 25, -1},
      {{10, 20, 30}, 40, -1},
      {{10, 20}, 20, 1},  // the last entry is reached only through the step after a smaller probe
      {{10, 20}, 10, 0},
      {{0}, 0, 0},
      {{7}, 7, 0},
      {{7}, 8, -1},
      {{-5, 0, 7}, -5, 0},
      {{-5, 0, 7}, 0, 1},
      // Not ascending, as while loading: the search still ends, and may miss.
      {{9, 0, 0}, 9, -1},
  };
  for (const Case& c : cases) {
    ZipList list;
    FillCodes(list, c.codes);
    const std::string expected = c.expected < 0 ? "" : "#" + std::to_string(c.expected);
    EXPECT_EQ(ZipToAddress(list, c.zipnum, false, kDistrictOnly), expected)
        << "zipnum " << c.zipnum << " in " << ::testing::PrintToString(c.codes);
    EXPECT_EQ(FindZip(list, c.zipnum), c.expected);
  }
}

TEST(ZipToAddressTest, FindsEveryCodeOfALargeTableAndNothingBetween) {
  std::vector<std::int32_t> codes;
  for (std::int32_t i = 0; i < 1000; ++i) codes.push_back(10 + 2 * i);
  ZipList list;
  FillCodes(list, codes);
  for (std::int32_t i = 0; i < 1000; ++i) {
    ASSERT_EQ(FindZip(list, 10 + 2 * i), i);
    ASSERT_EQ(FindZip(list, 11 + 2 * i), -1);
  }
  EXPECT_EQ(FindZip(list, 9), -1);
}

TEST(ZipToAddressTest, FormatsTheCodeFromItsLastSevenCharacters) {
  struct Case {
    std::int32_t zipnum;
    std::string_view expected;
  };
  const Case cases[] = {
      {1000001, "100-0001\t"},
      {600001, "060-0001\t"},  // six digits: the lost leading zero comes back
      {0, "000-0000\t"},
      {7, "000-0007\t"},
      {12345678, "234-5678\t"},  // more than seven digits: the last seven
      {std::numeric_limits<std::int32_t>::max(), "748-3647\t"},
      {-5, "000-00-5\t"},
      {-123456, "-12-3456\t"},   // six digits keep the sign first
      {-1234567, "123-4567\t"},  // seven digits lose it
      {std::numeric_limits<std::int32_t>::min(), "748-3648\t"},
  };
  // A table whose only entry is found for 0 but has no text, so every line is
  // the formatted code alone.
  const ZipList list;
  for (const Case& c : cases) {
    EXPECT_EQ(ZipToAddress(list, c.zipnum, true, kAll), c.expected) << "zipnum " << c.zipnum;
  }
}

TEST(ZipToAddressTest, BuildsLineFromCodeAndChosenParts) {
  ZipList list;
  list.recreate(2);
  list[0] = {1000001, {}, list.intern("東京都"), list.intern("千代田区"), list.intern("千代田")};
  list[1] = {1000002, {}, list.intern("東京都"), {}, list.intern("皇居外苑")};
  list[2] = {1000003, {}, {}, {}, {}};
  struct Case {
    std::int32_t zipnum;
    bool outputzip;
    AddressChoice choice;
    std::string_view expected;
  };
  const Case cases[] = {
      {1000001, true, kAll, "100-0001\t東京都千代田区千代田"},
      {1000001, false, kAll, "東京都千代田区千代田"},
      {1000001, true, {true, false, true}, "100-0001\t東京都千代田"},
      {1000001, false, {false, true, false}, "千代田区"},
      {1000001, true, {false, true, true}, "100-0001\t千代田区千代田"},
      // Found with no part chosen: the same as not found.
      {1000001, true, kNone, "100-0001\t"},
      {1000001, false, kNone, ""},
      // An empty field adds nothing.
      {1000002, true, kAll, "100-0002\t東京都皇居外苑"},
      {1000003, true, kAll, "100-0003\t"},
      // Not found: below the first entry, between entries, above the last.
      {999999, true, kAll, "099-9999\t"},
      {1000004, true, kAll, "100-0004\t"},
      {1000004, false, kAll, ""},
      // An eight-digit number is searched as it is: its formatted code shows
      // 100-0001, yet the entry 1000001 does not match it.
      {11000001, true, kAll, "100-0001\t"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ZipToAddress(list, c.zipnum, c.outputzip, c.choice), c.expected)
        << "zipnum " << c.zipnum << ", outputzip " << c.outputzip;
  }
}

}  // namespace
}  // namespace quelbin
