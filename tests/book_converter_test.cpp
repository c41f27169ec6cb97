// How a code may be typed for the address book's answers, and the names of
// the answer columns.
#include "convert/book_converter.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "convert/csv.h"

namespace quelbin {
namespace {

TEST(TypedCodeTest, ReadsCodesAsPeopleTypeThem) {
  const struct {
    std::string text;
    std::optional<std::int32_t> code;
    std::optional<std::int32_t> withRestoreZero;
  } cases[] = {
      {"1000001", 1000001, 1000001},
      {"100-0001", 1000001, 1000001},
      {"１００－０００１", 1000001, 1000001},
      {"〒100-0001", 1000001, 1000001},
      {"〒 １００ー０００１", 1000001, 1000001},
      {"  100‐0001\t", 1000001, 1000001},
      {"\u3000100−0001\u3000", 1000001, 1000001},
      {"100—0001", 1000001, 1000001},
      {"0600000", 600000, 600000},
      // Five or six digits: a code only when the leading zeros are to be
      // restored, as many as the spreadsheet dropped.
      {"613774", std::nullopt, 613774},
      {"61-3774", std::nullopt, 613774},
      {"10000", std::nullopt, 10000},
      {"１００００", std::nullopt, 10000},
      {"12345", std::nullopt, 12345},
      {"00000", std::nullopt, 0},
      {"〒 1-0000 ", std::nullopt, 10000},
      {"0010000", 10000, 10000},
      // A cell written ="..." to keep its zeros: the text inside the quotes.
      {"=\"0600000\"", 600000, 600000},
      {" =\"060-0000\"\t", 600000, 600000},
      {"\u3000=\"〒0010000\"\u3000", 10000, 10000},
      {"=\"613774\"", std::nullopt, 613774},
      {"=0600000", std::nullopt, std::nullopt},
      {"=\"0600000", std::nullopt, std::nullopt},
      {"=\"", std::nullopt, std::nullopt},
      {"=\"\"", std::nullopt, std::nullopt},
      {"=\"0600000\"x", std::nullopt, std::nullopt},
      {"x=\"0600000\"", std::nullopt, std::nullopt},
      {"= \"0600000\"", std::nullopt, std::nullopt},
      {"\"0600000\"", std::nullopt, std::nullopt},
      {"=\"=\"0600000\"\"", std::nullopt, std::nullopt},
      {"=\"06000\"00\"", std::nullopt, std::nullopt},
      // Not a code: other counts of digits, blanks inside, other characters.
      {"", std::nullopt, std::nullopt},
      {"〒", std::nullopt, std::nullopt},
      {"1234", std::nullopt, std::nullopt},
      {"0-000", std::nullopt, std::nullopt},
      {"10000012", std::nullopt, std::nullopt},
      {"100 0001", std::nullopt, std::nullopt},
      {"100-0001x", std::nullopt, std::nullopt},
      {"1000001〒", std::nullopt, std::nullopt},
      {"+1000001", std::nullopt, std::nullopt},
      {"100.0001", std::nullopt, std::nullopt},
      {"１０００００１\xFF", std::nullopt, std::nullopt},
      {"\xEF\xBC", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TypedCode(c.text, false), c.code) << c.text;
    EXPECT_EQ(TypedCode(c.text, true), c.withRestoreZero) << c.text << " (restoring a zero)";
  }
}

// The quick reading of ASCII digits and hyphens gives what TypedCode gives,
// and leaves every other text to it.
TEST(TypedCodeTest, PlainTextIsReadAsTypedCodeReadsIt) {
  const std::string texts[] = {
      "",           "-",        "1000001",  "100-0001", "-1-0-0-0-0-0-1-", "0600000",
      "613774",     "61-3774",  "10000",    "1234",     "10000012",        "99999999999999",
      "12345678-x", "1000001 ", " 1000001", "100_0001", "１００００１",    "1000001\xE3",
      "=\"100\"",   "100—0001", "00000",    "9999999",  "-99999-99",       "0010000",
  };
  for (const std::string& text : texts) {
    for (const bool restoreZero : {false, true}) {
      const std::optional<std::int32_t> expected = TypedCode(text, restoreZero);
      EXPECT_EQ(TypedCodeOrNone(text, restoreZero), expected.value_or(-1)) << text;
      std::int32_t code = -2;
      const bool plain = text.find_first_not_of("0123456789-") == std::string::npos;
      EXPECT_EQ(PlainTypedCode(text, restoreZero, code), plain) << text;
      if (plain) {
        EXPECT_EQ(code, expected.value_or(-1)) << text;
      }
    }
  }
}

TEST(TypedCodeTest, ReadsSpreadsheetExportsOfAKeptZero) {
  // Both ways a spreadsheet writes a formula cell give the same field text,
  // and so the same code.
  const auto records = ReadCsvRecords("=\"0600000\",a\r\n\"=\"\"0010000\"\"\",b\r\n");
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(TypedCode(records[0][0], false), 600000);
  EXPECT_EQ(TypedCode(records[1][0], false), 10000);
}

TEST(BookColumnsTest, ParsedByNameAndAddedOnlyOnce) {
  std::string unknown;
  const auto columns = ParseColumns("jis,code,town_kana", unknown);
  ASSERT_TRUE(columns);
  EXPECT_EQ(*columns,
            (std::vector<BookColumn>{BookColumn::kJis, BookColumn::kCode, BookColumn::kTownKana}));
  for (const BookColumn c : *columns) EXPECT_EQ(ColumnNamed(ColumnName(c)), c);

  EXPECT_FALSE(ParseColumns("code,zip", unknown));
  EXPECT_EQ(unknown, "zip");
  EXPECT_FALSE(ParseColumns("code,", unknown));
  EXPECT_EQ(unknown, "");

  std::vector<BookColumn> list = {BookColumn::kCode, BookColumn::kCount};
  AddColumns(list, {BookColumn::kCount, BookColumn::kCandidates});
  EXPECT_EQ(list, (std::vector<BookColumn>{BookColumn::kCode, BookColumn::kCount,
                                           BookColumn::kCandidates}));
}

}  // namespace
}  // namespace quelbin
