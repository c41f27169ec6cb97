// quelbin-cli's CSV input as spreadsheets really export it: the choice of
// encoding and bytes that do not decode, rows narrower or wider than the
// header, several files, old Mac line ends, a byte order mark alone, UTF-16
// and tab-separated exports, and a record that never ends.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <istream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "cli_run.h"
#include "convert/csv.h"
#include "fixtures.h"
#include "piece_buf.h"
#include "platform/cp932.h"
#include "temp_dir.h"

namespace quelbin {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using Records = std::vector<std::vector<std::string>>;

// The number of lines of `text`.
std::size_t lineCount(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

class CliCsvInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.write("utf_ken_all.csv",
               ReadFile(fs::path(QUELBIN_TEST_DATA) / "book" / "utf_ken_all.csv"));
  }

  // Runs with `input` on standard input, read `piece` bytes at a time.
  CliResult run(std::vector<std::string> args, std::string input,
                std::size_t piece = std::size_t{1} << 30) {
    args.insert(args.begin(), {"-q", "-d", dir_.path().string()});
    PieceBuf buf(std::move(input), piece);
    std::istream in(&buf);
    return CliRunOn(args, in);
  }

  TempDir dir_;
};

// The automatic choice reads the first MiB from the first byte beyond ASCII
// on, even from a pipe, and one bad byte does not turn a UTF-8 file into
// code page 932: it passes through, and is named once.
TEST_F(CliCsvInputTest, OneBadByteLeavesAUtf8FileUtf8) {
  std::string input = "名前,郵便番号\n山田\xFF太郎,100-0001\n鈴木\xFE花子,1000001\n";
  // Enough ASCII to push most of the Japanese past the first 64 KiB.
  for (int i = 0; i < 3000; ++i) input += "ascii only row number " + std::to_string(i) + ",x\n";
  for (int i = 0; i < 2000; ++i) input += "佐藤一郎,〒100-0001\n";

  const CliResult r =
      run({"--csv-column", "2", "--format", "csv", "--columns", "town"}, input, 4096);
  ASSERT_EQ(r.status, 0) << r.err;
  // Every input line comes back as it was, the answer after it.
  std::istringstream in(input);
  std::istringstream out(r.out);
  std::string a;
  std::string b;
  std::size_t lines = 0;
  while (std::getline(in, a) && std::getline(out, b)) {
    ASSERT_TRUE(b.starts_with(a + ",")) << "line " << lines + 1 << ": " << b;
    ++lines;
  }
  EXPECT_EQ(lines, lineCount(input));
  EXPECT_EQ(lineCount(r.out), lineCount(input));
  EXPECT_THAT(r.out, HasSubstr("山田\xFF太郎,100-0001,千代田\n"));
  EXPECT_THAT(r.out, HasSubstr("佐藤一郎,〒100-0001,千代田\n"));
  EXPECT_EQ(r.err,
            "quelbin-cli: standard input: line 2: not valid UTF-8 (the input is read as UTF-8); "
            "such bytes are written unchanged; only the first such line is named\n");

  // Where the output is JSON (UTF-8 throughout) or code page 932, the bad
  // byte is replaced, and the warning says how.
  const CliResult json = run({"--csv-column", "2", "--format", "json", "--columns", "town"}, input);
  ASSERT_EQ(json.status, 0) << json.err;
  std::istringstream rows(json.out);
  std::string row;
  std::getline(rows, row);
  std::getline(rows, row);
  EXPECT_EQ(nlohmann::json::parse(row)["row"][0], "山田\uFFFD太郎");
  EXPECT_THAT(json.err, HasSubstr("line 2: not valid UTF-8 (the input is read as UTF-8); such "
                                  "bytes are written as U+FFFD"));
  const CliResult cp932 = run({"--csv-column", "2", "--format", "csv", "--columns", "town",
                               "--output-encoding", "cp932", "--header"},
                              input);
  ASSERT_EQ(cp932.status, 0) << cp932.err;
  EXPECT_THAT(cp932.out,
              HasSubstr(EncodeCp932("山田") + "?" + EncodeCp932("太郎,100-0001,千代田\n")));
  EXPECT_THAT(cp932.err, HasSubstr("such bytes are written as '?'"));
}

// A code page 932 export with bytes that are not code page 932 comes back
// byte for byte, the answers added; in UTF-8 the input, not the output, is
// named as their cause.
TEST_F(CliCsvInputTest, BadCodePage932BytesComeBackAsTheyWere) {
  const std::string input = EncodeCp932("名前,郵便番号,メモ\r\n山田,100-0001,") + "\xFF\x85\x40z" +
                            EncodeCp932("\r\n\"鈴木,花子\",〒452-0961,\"引用\"\"符\"\r\n");
  ASSERT_NE(FirstInvalidCp932(input), std::string::npos);
  const std::vector<std::string> args = {"--csv-column", "2",      "--header",  "--format",
                                         "csv",          "--crlf", "--columns", "code,town"};

  std::vector<std::string> back = args;
  back.insert(back.end(), {"--output-encoding", "cp932"});
  const CliResult r = run(back, input);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, EncodeCp932("名前,郵便番号,メモ,code,town\r\n山田,100-0001,") + "\xFF\x85\x40z" +
                       EncodeCp932(",100-0001,千代田\r\n\"鈴木,花子\",〒452-0961,\"引用\"\"符\","
                                   "452-0961,\r\n"));
  EXPECT_EQ(r.err,
            "quelbin-cli: standard input: line 2: not valid code page 932 (the input is read as "
            "code page 932); such bytes are written unchanged; only the first such line is "
            "named\n");

  const CliResult utf8 = run(args, input);
  ASSERT_EQ(utf8.status, 0) << utf8.err;
  EXPECT_THAT(utf8.out, HasSubstr("山田,100-0001,\uFFFD\uFFFD@z,100-0001,千代田\r\n"));
  EXPECT_THAT(utf8.err, HasSubstr("line 2: not valid code page 932 (the input is read as code "
                                  "page 932); such bytes are written as U+FFFD"));
}

// Short rows are padded to the header's width (or, without one, the first
// row's), so that every answer stands under its name; a longer row keeps
// all its fields, and one warning counts such rows.
TEST_F(CliCsvInputTest, AnswersStandUnderTheirNames) {
  const std::string rows =
      "1,山田,100-0001,メモ\n"
      "2,鈴木,100-0001\n"
      "3,佐藤\n"
      "\n"
      "4,田中,100-0001,メモ,余分,余分\n"
      "5,高橋,100-0001,メモ,余分\n";
  const std::vector<std::string> answer = {"100-0001", "千代田"};
  const std::vector<std::string> none = {"", ""};
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    std::string warning;
  } cases[] = {
      {"header",
       {"--header"},
       "番号,氏名,郵便番号,メモ\n" + rows,
       "quelbin-cli: standard input: line 6: this row and 1 more have more fields than the "
       "header (4); their answer columns follow their own fields\n"},
      {"first row",
       {},
       rows,
       "quelbin-cli: standard input: line 5: this row and 1 more have more fields than the "
       "first row (4); their answer columns follow their own fields\n"},
  };
  for (const auto& c : cases) {
    for (const char* format : {"csv", "tsv"}) {
      std::vector<std::string> args = c.args;
      args.insert(args.end(), {"--csv-column", "3", "--columns", "code,town", "--format", format});
      const CliResult r = run(args, c.input);
      ASSERT_EQ(r.status, 0) << c.name;
      Records back;
      if (std::string_view(format) == "csv") {
        back = ReadCsvRecords(r.out);
      } else {
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);) {
          std::vector<std::string>& fields = back.emplace_back();
          std::istringstream cells(line);
          for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
          if (line.empty() || line.back() == '\t') fields.emplace_back();
        }
      }
      const Records expected = {
          {"1", "山田", "100-0001", "メモ", "100-0001", "千代田"},
          {"2", "鈴木", "100-0001", "", "100-0001", "千代田"},
          {"3", "佐藤", "", "", "", ""},
          {"", "", "", "", "", ""},
          {"4", "田中", "100-0001", "メモ", "余分", "余分", "100-0001", "千代田"},
          {"5", "高橋", "100-0001", "メモ", "余分", "100-0001", "千代田"},
      };
      ASSERT_EQ(back.size(), expected.size() + (c.args.empty() ? 0 : 1)) << c.name << format;
      if (!c.args.empty()) {
        EXPECT_EQ(back[0],
                  (std::vector<std::string>{"番号", "氏名", "郵便番号", "メモ", "code", "town"}));
        back.erase(back.begin());
      }
      EXPECT_EQ(back, expected) << c.name << ' ' << format;
      // The short rows' own warning stays; the long rows get one in all.
      EXPECT_THAT(r.err, HasSubstr("no column 3 (the row has 2 fields)"));
      EXPECT_THAT(r.err, ::testing::EndsWith(c.warning)) << c.name;
    }
  }
}

// In CSV a well-formed row stands exactly as it came, quotes it did not need
// included; any other row, and every row in TSV, is written field by field,
// each field quoted only where it must be.
TEST_F(CliCsvInputTest, WellFormedRowsStandAsTheyCameOthersAreQuotedAgain) {
  const std::string input =
      "\"plain\",\"100-0001\",x\n"
      "\"a,b\",100-0001,\"\"\"\"\n"
      "ab\"c,100-0001,x\n"
      "\"ab\"c,100-0001,\"x\"\n"
      "q,100-0001,r\n"
      "t\tu,100-0001,v\n";
  const struct {
    const char* format;
    std::string out;
  } cases[] = {
      {"csv",
       "\"plain\",\"100-0001\",x,千代田\n"
       "\"a,b\",100-0001,\"\"\"\",千代田\n"
       "\"ab\"\"c\",100-0001,x,千代田\n"
       "abc,100-0001,x,千代田\n"
       "q,100-0001,r,千代田\n"
       "t\tu,100-0001,v,千代田\n"},
      {"tsv",
       "plain\t100-0001\tx\t千代田\n"
       "a,b\t100-0001\t\"\"\"\"\t千代田\n"
       "\"ab\"\"c\"\t100-0001\tx\t千代田\n"
       "abc\t100-0001\tx\t千代田\n"
       "q\t100-0001\tr\t千代田\n"
       "\"t\tu\"\t100-0001\tv\t千代田\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run({"--csv-column", "2", "--columns", "town", "--format", c.format}, input).out,
              c.out)
        << c.format;
  }
}

// With several files each one's first row is its header, and the output has
// one header: the first file's that has rows.
TEST_F(CliCsvInputTest, EveryFilesFirstRowIsItsHeader) {
  dir_.write("empty.csv", "\xEF\xBB\xBF");
  dir_.write("a.csv", "番号,郵便番号\n1,100-0001\n");
  dir_.write("b.csv", "\xEF\xBB\xBFNo,code\r\n2,4520961\r\n");
  dir_.write("c.csv", EncodeCp932("番号,〒\r\n3,100-0001\r\n"));
  const CliResult r = run({"--csv-column", "2", "--header", "--format", "csv", "--columns",
                           "code,city", (dir_ / "empty.csv").string(), (dir_ / "a.csv").string(),
                           (dir_ / "b.csv").string(), (dir_ / "c.csv").string()},
                          "");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "番号,郵便番号,code,city\n1,100-0001,100-0001,千代田区\n2,4520961,452-0961,清須市\n"
            "3,100-0001,100-0001,千代田区\n");
  EXPECT_EQ(r.err, "");
}

// Old Mac exports end their lines with CR alone: each is a line end,
// outside quotes; inside them a CR belongs to the field.
TEST_F(CliCsvInputTest, ALoneCrEndsARecord) {
  const CliResult r =
      run({"--csv-column", "2", "--header", "--format", "csv", "--columns", "town"},
          "名前,郵便番号\r山田,100-0001\r\"鈴木\r花子\",100-0001\r\n佐藤,100-0001\r", 3);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadCsvRecords(r.out), (Records{{"名前", "郵便番号", "town"},
                                            {"山田", "100-0001", "千代田"},
                                            {"鈴木\r花子", "100-0001", "千代田"},
                                            {"佐藤", "100-0001", "千代田"}}));
  EXPECT_EQ(r.err, "");
  // Line numbers count those line ends too.
  const CliResult named = run({"--csv-column", "3", "--format", "csv"}, "a,b,c\r\"x\r\",y\rz\r");
  EXPECT_THAT(named.err, HasSubstr("line 2: no column 3"));
  EXPECT_THAT(named.err, HasSubstr("line 4: no column 3"));
}

// A byte order mark alone is an empty sheet: nothing comes out, nothing is
// said.
TEST_F(CliCsvInputTest, AByteOrderMarkAloneIsAnEmptySheet) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--csv-column", "1", "--format", "csv"},
        std::vector<std::string>{"--csv-column", "2", "--header", "--format", "csv"},
        std::vector<std::string>{"--columns", "code,town"},
        std::vector<std::string>{"--format", "json"}}) {
    for (const std::size_t piece : {std::size_t{1}, std::size_t{4096}}) {
      const CliResult r = run(args, "\xEF\xBB\xBF", piece);
      EXPECT_EQ(r.status, 0) << args[0];
      EXPECT_EQ(r.out, "") << args[0];
      EXPECT_EQ(r.err, "") << args[0];
    }
  }
  // A mark and an empty line are one empty row, as an empty line alone is.
  EXPECT_EQ(run({"--columns", "code,count"}, "\xEF\xBB\xBF\n").out, "\t0\n");
}

// UTF-16 ("Unicode Text") and tab-separated exports cannot be read as CSV:
// one message says how to save them instead, and nothing is written.
TEST_F(CliCsvInputTest, Utf16AndTabSeparatedExportsAreRefusedSayingHow) {
  const std::string name = (dir_ / "orders.txt").string();
  const std::string utf16 = "quelbin-cli: " + name +
                            ": this is a UTF-16 text (Excel's \"Unicode Text\"); save the "
                            "sheet as \"CSV UTF-8\" or \"CSV\" and try again\n";
  const std::string tabs = "quelbin-cli: " + name +
                           ": this is tab-separated text, not CSV (its first line has tabs "
                           "and no commas); save the sheet as \"CSV UTF-8\" or \"CSV\" and "
                           "try again\n";
  // ASCII text in UTF-16, with its byte order mark.
  const auto inUtf16 = [](std::string_view text, bool bigEndian) {
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char c : text) {
      bytes += bigEndian ? '\0' : c;
      bytes += bigEndian ? c : '\0';
    }
    return bytes;
  };
  const struct {
    const char* name;
    std::string bytes;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {"UTF-16 LE", inUtf16("a\t100-0001\r\nb\t100-0001\r\n", false), {"--csv-column", "2"}, utf16},
      {"UTF-16 BE", inUtf16("a,100-0001\n", true), {"--csv-column", "2"}, utf16},
      {"UTF-16 plain lines", inUtf16("100-0001\n", false), {"--columns", "code"}, utf16},
      {"tabs", "名前\t郵便番号\n山田\t100-0001\n", {"--csv-column", "2", "--header"}, tabs},
  };
  for (const auto& c : cases) {
    dir_.write("orders.txt", c.bytes);
    std::vector<std::string> args = c.args;
    args.push_back(name);
    const CliResult r = run(args, "");
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
  }
  // Tabs beside commas are a CSV file's own business.
  const CliResult r =
      run({"--csv-column", "2", "--columns", "town", "--format", "csv"}, "a\tb,100-0001\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "a\tb,100-0001,千代田\n");
}

// A record longer than 16 MiB (here: a quote never closed) stops the run,
// naming the line where it began; the rows before it are written.
TEST_F(CliCsvInputTest, ARecordThatNeverEndsStopsTheRun) {
  std::string input = "a,100-0001\nb,100-0001\n\"c,100-0001\n";
  while (input.size() <= (std::size_t{17} << 20)) input += "d,100-0001\n";
  const CliResult r = run({"--csv-column", "2", "--columns", "town", "--format", "csv"}, input);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "a,100-0001,千代田\nb,100-0001,千代田\n");
  EXPECT_EQ(r.err,
            "quelbin-cli: standard input: line 3: a CSV record longer than 16 MiB begins here (a "
            "quote that is never closed?); the rows before it are written\n");

  // Just under the limit, a record of nothing but commas is a row.
  const std::string commas(std::size_t{15} << 20, ',');
  const CliResult wide =
      run({"--csv-column", "1", "--columns", "code"}, "100-0001" + commas + "\n");
  EXPECT_EQ(wide.status, 0);
  EXPECT_EQ(wide.out, "100-0001" + std::string(commas.size(), '\t') + "\t100-0001\n");
}

}  // namespace
}  // namespace quelbin
