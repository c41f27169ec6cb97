// The sheet the address-book window keeps: pasted text cut into rows and
// cells as the command line cuts lines, each cell kept in the command
// line's TSV form and read back as it was given.
#include "convert/sheet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp932.h"

namespace quelbin {
namespace {

std::vector<std::vector<std::string>> cellsOf(const Sheet& sheet) {
  std::vector<std::vector<std::string>> rows;
  std::string scratch;
  for (std::size_t r = 0; r < sheet.rows(); ++r) {
    std::vector<std::string>& row = rows.emplace_back();
    TsvFieldWalker walker(sheet.row(r));
    for (std::string_view raw; walker.next(raw);) row.emplace_back(TsvFieldText(raw, scratch));
  }
  return rows;
}

TEST(Sheet, PastedTextIsCutAsTheCommandLineCutsLines) {
  using Rows = std::vector<std::vector<std::string>>;
  struct Case {
    const char* name;
    std::string text;
    Rows rows;
    std::vector<std::string> formed;  // the rows as TSV
  };
  const Case cases[] = {
      {"LF, no line after the last",
       "1000001\n100-0002\n",
       Rows{{"1000001"}, {"100-0002"}},
       {"1000001", "100-0002"}},
      {"CR LF, and a last line without one", "a\r\nb", Rows{{"a"}, {"b"}}, {"a", "b"}},
      {"a byte order mark first",
       "\xEF\xBB\xBF"
       "1\n",
       Rows{{"1"}},
       {"1"}},
      {"empty lines are rows", "\n\n", Rows{{""}, {""}}, {"", ""}},
      {"nothing", "", Rows{}, {}},
      {"tabs cut cells, empty ones kept",
       "a\t\tc\n\tx\n",
       Rows{{"a", "", "c"}, {"", "x"}},
       {"a\t\tc", "\tx"}},
      {"quotes have no meaning, and are kept",
       "\"a\tb\"\n=\"0600000\"\n",
       Rows{{"\"a", "b\""}, {"=\"0600000\""}},
       {"\"\"\"a\"\t\"b\"\"\"", "\"=\"\"0600000\"\"\""}},
      {"a lone CR stays in its cell", "a\rb\r\n", Rows{{"a\rb"}}, {"\"a\rb\""}},
  };
  for (const Case& c : cases) {
    Sheet sheet;
    AppendTabText(sheet, c.text);
    EXPECT_EQ(cellsOf(sheet), c.rows) << c.name;
    ASSERT_EQ(sheet.rows(), c.formed.size()) << c.name;
    for (std::size_t r = 0; r < sheet.rows(); ++r) EXPECT_EQ(sheet.row(r), c.formed[r]) << c.name;
  }
}

TEST(Sheet, CellsAreFoundByColumnAndShortRowsAreEmptyBeyondTheirEnd) {
  Sheet sheet;
  const std::vector<std::string_view> first = {"a,b", "say \"hi\"", "x\ty", ""};
  sheet.addRow(first);
  AppendTabText(sheet, "1\n");
  EXPECT_EQ(sheet.columns(), 4u);
  std::string scratch;
  for (std::size_t c = 0; c < first.size(); ++c) EXPECT_EQ(sheet.cell(0, c, scratch), first[c]);
  EXPECT_EQ(sheet.cell(0, 4, scratch), "");
  EXPECT_EQ(sheet.cell(1, 0, scratch), "1");
  EXPECT_EQ(sheet.cell(1, 1, scratch), "");
  EXPECT_EQ(TsvField(sheet.row(0), 2), "\"x\ty\"");
}

// A workbook's numbers that lost their zeros get them back in the columns
// asked for alone; the rows' other cells (a quoted one too) stay as they
// were, and the sheet itself is not changed.
TEST(Sheet, DroppedZerosAreRestoredInTheColumnsOfCodesAlone) {
  Sheet sheet;
  const std::vector<std::vector<std::string_view>> rows = {
      {"x\ty", "600042", "12345"}, {"a", "b"}, {"100013.0", "9806112", "600042"}};
  for (const auto& row : rows) sheet.addRow(row);
  sheet.markDroppedZeros(0, 1);
  sheet.markDroppedZeros(0, 2);
  sheet.markDroppedZeros(2, 0);
  sheet.markDroppedZeros(2, 2);
  EXPECT_TRUE(sheet.droppedZeros(2, 0));
  EXPECT_FALSE(sheet.droppedZeros(2, 1));
  const std::size_t none[] = {3};
  EXPECT_FALSE(sheet.hasDroppedZeros(none));
  const std::size_t codes[] = {1, 0};
  ASSERT_TRUE(sheet.hasDroppedZeros(codes));
  const Sheet restored = sheet.withZerosRestored(codes);
  EXPECT_EQ(cellsOf(restored),
            (std::vector<std::vector<std::string>>{
                {"x\ty", "0600042", "12345"}, {"a", "b"}, {"0100013", "9806112", "600042"}}));
  EXPECT_EQ(restored.columns(), 3u);
  EXPECT_FALSE(restored.droppedZeros(0, 1));
  EXPECT_EQ(cellsOf(sheet)[0][1], "600042");
}

// CSV files as the command line reads --csv-column input: the encoding
// chosen once, records that span lines, the refusals.
TEST(Sheet, CsvFilesAreReadAsTheCommandLineReadsThem) {
  using Rows = std::vector<std::vector<std::string>>;
  using Problem = CsvTextRead::Problem;
  struct Case {
    const char* name;
    std::string bytes;
    Rows rows;
    Problem problem = Problem::kNone;
    bool cp932 = false;
    std::size_t line = 0;
  };
  const std::string ascii(2000, 'a');
  std::string many;  // enough valid UTF-8 that one bad byte leaves it UTF-8
  for (int i = 0; i < 200; ++i) many += "あ";
  const Case cases[] = {
      {"UTF-8 with its mark, CR LF",
       "\xEF\xBB\xBF"
       "名前,住所\r\nA,東京\r\n",
       Rows{{"名前", "住所"}, {"A", "東京"}}},
      {"code page 932, chosen after ASCII lines", ascii + "\n" + EncodeCp932("東京,\"千代田\"\n"),
       Rows{{ascii}, {"東京", "千代田"}}, Problem::kNone, true},
      {"quoted commas, quotes and line breaks", "\"a,b\",\"say \"\"hi\"\"\",\"x\ny\"\rz\n",
       Rows{{"a,b", "say \"hi\"", "x\ny"}, {"z"}}},
      {"a quote left open", "a,\"b\n", Rows{{"a", "b\n"}}},
      {"a mark alone", "\xEF\xBB\xBF", Rows{}},
      {"bytes that do not decode, among many that do", "a\nb," + many + "\xFF\n",
       Rows{{"a"}, {"b", many + "\uFFFD"}}, Problem::kNone, false, 2},
      {"UTF-16",
       std::string("\xFF\xFE"
                   "a\0",
                   4),
       Rows{}, Problem::kUtf16},
      {"tab-separated", "a\tb\n1\t2\n", Rows{}, Problem::kTabSeparated, false, 1},
      {"a record past 16 MiB", "a\nb,\"" + std::string(kLongestCsvRecord, 'x'), Rows{{"a"}},
       Problem::kRecordTooLong, false, 2},
  };
  for (const Case& c : cases) {
    Sheet sheet;
    const CsvTextRead read = ReadCsvText(c.bytes, sheet);
    EXPECT_EQ(read.problem, c.problem) << c.name;
    EXPECT_EQ(read.cp932, c.cp932) << c.name;
    EXPECT_EQ(read.line, c.line) << c.name;
    EXPECT_EQ(cellsOf(sheet), c.rows) << c.name;
  }
}

}  // namespace
}  // namespace quelbin
