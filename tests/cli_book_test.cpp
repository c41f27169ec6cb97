// quelbin-cli's richer answers from the address book: the columns and the
// options that add them, how codes may be typed, the three formats, CSV
// files in and out (code page 932, quoted fields, headers, short rows), the
// encodings, and the usage errors; on small fixtures, and on the postal
// service's real lists where they are beside the clone.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli_run.h"
#include "convert/answer_row.h"
#include "convert/csv.h"
#include "fixtures.h"
#include "platform/cp932.h"
#include "temp_dir.h"

namespace quelbin {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// A data directory holding only the UTF-8 area list and the business codes:
// neither zip.dat nor ken_all.csv.
class CliBookTest : public ::testing::Test {
 protected:
  // Builds the data directory before each test from the "book" fixtures. The business-code list is
  // stored the way the command expects it on disk, as code page 932 with CR LF, while the area
  // list stays UTF-8.
  void SetUp() override {
    const fs::path book = fs::path(QUELBIN_TEST_DATA) / "book";
    dir_.write("utf_ken_all.csv", ReadFile(book / "utf_ken_all.csv"));
    dir_.write("JIGYOSYO.CSV", Cp932WithCrLf(ReadFile(book / "jigyosyo.txt")));
  }

  // Puts the quiet flag and this test's data directory in front of the caller's arguments, so each
  // case lists only the options it tests. The vector is taken by value, so the caller's copy is
  // left as it was.
  CliResult book(std::vector<std::string> args, const std::string& input) {
    args.insert(args.begin(), {"-q", "-d", dir_.path().string()});
    return CliRun(args, input);
  }

  TempDir dir_;
};

TEST_F(CliBookTest, ColumnsAndTheOptionsThatAddThem) {
  // Each case gives a name to report on failure, the arguments, the text on standard input and the
  // exact standard output expected. For example, "613774" has six digits, and with --restore-zero
  // it comes back as 061-3774. "9999999" is well formed but not listed, so its code is printed
  // with a count of 0.
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    std::string out;
  } cases[] = {
      {"default columns",
       {"--format", "tsv"},
       "100-0001\n",
       "100-0001\t東京都\t千代田区\t千代田\n"},
      {"shared parts only: the town differs",
       {"--all"},
       "4520961\n",
       "452-0961\t愛知県\t清須市\t\t3\t"
       "愛知県清須市春日明河原／愛知県清須市春日一番割／愛知県清須市春日壱屋敷\n"},
      {"two prefectures",
       {"--columns", "code,prefecture,city,count"},
       "498-0000\n",
       "498-0000\t\t\t2\n"},
      {"a merged record's areas",
       {"--columns", "town,count,candidates"},
       "921-8046\n",
       "\t2\t石川県金沢市大桑町／石川県金沢市三小牛町\n"},
      {"note and readings",
       {"--columns", "town,note,town_kana", "--kana"},
       "9806101\n",
       "中央アエル１階\t\tチュウオウアエル１カイ\tミヤギケン\tセンダイシアオバク\n"},
      {"a town with two readings has none",
       {"--columns", "town,town_kana,jis"},
       "5810027\n",
       "八尾木\t\t27212\n"},
      {"a business code needs --offices", {"--format", "tsv"}, "869-0198\n", "869-0198\t\t\t\n"},
      {"a business code",
       {"--offices", "--columns", "code,prefecture,city,town"},
       "869-0198\n",
       "869-0198\t熊本県\t玉名郡長洲町\t大字長洲\t長洲町役場\tナガスマチヤクバ\t２７６６\n"},
      {"offices sharing a code",
       {"--offices", "--columns", "count,office,street,candidates"},
       "1008799\n",
       "2\t株式会社　見本商事／株式会社　見本商事本社\t\t"
       "東京都千代田区丸の内１−１−１／東京都千代田区丸の内１−１−２\t"
       "（カブ）　ミホンショウジ／（カブ）　ミホンショウジ　ホンシヤ\n"},
      {"codes as people type them",
       {"--columns", "code,town"},
       "１００－０００１\n〒100-0001\n 100ー0001 \n",
       "100-0001\t千代田\n100-0001\t千代田\n100-0001\t千代田\n"},
      {"not a code: empty columns, count 0, still a row",
       {"--columns", "code,town,count"},
       "abc\n10000012\n\n9999999\n",
       "\t\t0\n\t\t0\n\t\t0\n999-9999\t\t0\n"},
      {"a lost leading zero",
       {"--restore-zero", "--columns", "code,city"},
       "613774\n",
       "061-3774\t石狩郡当別町\n"},
      {"header, csv and CR LF",
       {"--header", "--format", "csv", "--crlf", "--columns", "code,candidates"},
       "921-8046\n",
       "code,candidates\r\n921-8046,石川県金沢市大桑町／石川県金沢市三小牛町\r\n"},
      {"a byte order mark",
       {"--bom", "--columns", "code"},
       "100-0001\n",
       "\xEF\xBB\xBF"
       "100-0001\n"},
  };
  // EXPECT rather than ASSERT, so every case runs and each failure is reported under its own name.
  for (const auto& c : cases) {
    const CliResult r = book(c.args, c.input);
    EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << c.name;
  }
}

// Long inputs are answered from answers made once per code: the same rows as
// the first lines, answered one by one, got.
TEST_F(CliBookTest, LongInputsAnswerAsShortOnes) {
  // One block of nine lines mixes plain, compact, marked and leading-zero codes, a business code,
  // a shared code, text, an empty line and an unlisted code. Repeated 1000 times, the block gives
  // 9000 lines.
  const std::string block =
      "100-0001\n4520961\nabc\n9999999\n869-0198\n1008799\n\n〒921-8046\n0613774\n";
  std::string input;
  for (int i = 0; i < 1000; ++i) input += block;  // past the lines answered one by one
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--all", "--kana"},
        std::vector<std::string>{"--offices", "--columns", "code,count,candidates", "--format",
                                 "csv"},
        std::vector<std::string>{"--offices", "--all", "--output-encoding", "cp932"}}) {
    // The long run and the single-block run use the same arguments, so any difference between
    // answering line by line and answering from per-code answers shows up in the output.
    const CliResult r = book(args, input);
    ASSERT_EQ(r.status, 0) << r.err;
    const CliResult first = book(args, block);
    std::string expected;
    for (int i = 0; i < 1000; ++i) expected += first.out;
    // EXPECT_TRUE on == is used so a failure does not print two outputs of about 9000 rows each;
    // args[0] names the case.
    EXPECT_TRUE(r.out == expected) << args[0];
  }
}

// The input column is the line, or the CSV field, as given (in UTF-8),
// wherever it stands and however many lines pass: a leading one before the
// answers kept per code, any other in answers made line by line.
TEST_F(CliBookTest, TheInputColumnIsEachLineAsGiven) {
  // One way a code may be typed, with the code and town the command should print for it. An empty
  // string means an empty column.
  struct Typed {
    std::string text, code, town;
  };
  // The tab, comma and quotes in "a\tb,\"c\"" make the input column need quoting under both
  // separators.
  const std::vector<Typed> typed = {
      {"100-0001", "100-0001", "千代田"},
      {"〒100-0001", "100-0001", "千代田"},
      {"1000001", "100-0001", "千代田"},
      {"１００－０００１", "100-0001", "千代田"},
      {"4520961", "452-0961", ""},
      {"not a code", "", ""},
      {"", "", ""},
      {"a\tb,\"c\"", "", ""},
      {"9999999", "999-9999", ""},
  };
  constexpr std::size_t kLines = 6000;  // past the codes answered one by one
  const auto nth = [&](std::size_t i) -> const Typed& { return typed[i % typed.size()]; };
  std::string lines;
  // The same lines as a two-column CSV with a header. AppendCsvField quotes the fields that need
  // it, and the file is read through --csv-column 2.
  std::string records = "name,code\n";
  for (std::size_t i = 0; i < kLines; ++i) {
    lines += nth(i).text + "\n";
    records += "n" + std::to_string(i) + ",";
    AppendCsvField(records, nth(i).text);
    records += "\n";
  }
  dir_.write("codes.csv", records);

  const struct {
    std::vector<std::string> args;
    bool csvInput;
    // Lists which typed value each output column shows, in output order, so the expected text can
    // be rebuilt for any column order.
    std::vector<std::string> columns;  // "input", "code" or "town", as they stand
  } cases[] = {
      {{"--columns", "input,code,town"}, false, {"input", "code", "town"}},
      {{"--columns", "code,input,town"}, false, {"code", "input", "town"}},
      {{"--columns", "input", "--format", "csv"}, false, {"input"}},
      {{"--columns", "town,input", "--format", "csv"}, false, {"town", "input"}},
      {{"--columns", "input,code", "--format", "csv", "--csv-column", "2"},
       true,
       {"input", "code"}},
      {{"--columns", "code,input", "--csv-column", "2"}, true, {"code", "input"}},
      {{"--columns", "input,code,town", "--output-encoding", "cp932"},
       false,
       {"input", "code", "town"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    // CSV cases read the file named on the command line, so standard input is left empty for them.
    if (c.csvInput) args.push_back((dir_ / "codes.csv").string());
    const bool cp932 = std::find(args.begin(), args.end(), "cp932") != args.end();
    // Only an argument equal to "csv" counts, so "--csv-column" alone leaves the separator a tab.
    // That is why the sixth case expects tab-separated output.
    const char separator = std::find(args.begin(), args.end(), "csv") != args.end() ? ',' : '\t';
    const CliResult r = book(args, c.csvInput ? "" : lines);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string expected;
    for (std::size_t i = 0; i < kLines; ++i) {
      // For CSV input, the user's two fields come back first, re-quoted for the output separator,
      // before the answer columns.
      if (c.csvInput) {
        expected += "n" + std::to_string(i) + separator;
        AppendCsvField(expected, nth(i).text, separator);
        expected += separator;
      }
      bool first = true;
      for (const std::string& column : c.columns) {
        if (!first) expected += separator;
        first = false;
        const std::string& value = column == "input"  ? nth(i).text
                                   : column == "code" ? nth(i).code
                                                      : nth(i).town;
        // The same quoting helper, given the output separator, predicts how each value must look
        // in both the TSV and the CSV output.
        AppendCsvField(expected, value, separator);
      }
      expected += "\n";
    }
    // Code page 932 output is decoded first, so the expected text can stay in UTF-8 for every
    // case.
    const std::string out = cp932 ? DecodeCp932(r.out) : r.out;
    if (c.csvInput) {
      EXPECT_THAT(out, StartsWith("name" + std::string(1, separator) + "code"));
      // The first line echoes the file's header, which is checked only by its start. The rows
      // after it must match exactly.
      EXPECT_TRUE(out.substr(out.find('\n') + 1) == expected) << c.args[1];
    } else {
      EXPECT_TRUE(out == expected) << c.args[1] << "\n" << out.substr(0, 300);
    }
  }

  // JSON Lines: the key where the column stands; code page 932 input decoded.
  for (const std::string columns : {"input,code", "code,input"}) {
    // The input is encoded in code page 932 and declared as such. The "input" value must come back
    // decoded to UTF-8, and the quotes in "x" must come back escaped in JSON.
    const CliResult json =
        book({"--columns", columns, "--format", "json", "--input-encoding", "cp932"},
             EncodeCp932("〒100-0001\n\"x\"\n"));
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(json.out, columns == "input,code"
                            ? "{\"input\":\"〒100-0001\",\"code\":\"100-0001\"}\n"
                              "{\"input\":\"\\\"x\\\"\",\"code\":\"\"}\n"
                            : "{\"code\":\"100-0001\",\"input\":\"〒100-0001\"}\n"
                              "{\"code\":\"\",\"input\":\"\\\"x\\\"\"}\n");
  }
  // With --header, the column names head the output. The input column keeps "1000001" as typed,
  // while the code column is normalized.
  const CliResult header = book({"--columns", "input,code", "--header"}, "1000001\n");
  EXPECT_EQ(header.out, "input\tcode\n1000001\t100-0001\n");
}

TEST_F(CliBookTest, JsonLinesHoldNumbersAndCandidateObjects) {
  const CliResult r = book({"--format", "json", "--all", "--kana"}, "921-8046\nabc\n");
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream lines(r.out);
  std::string line;
  // ordered_json keeps keys in the order they were parsed. nlohmann::json would sort them and hide
  // the order that is checked at the end of this test.
  std::vector<nlohmann::ordered_json> rows;
  while (std::getline(lines, line)) rows.push_back(nlohmann::ordered_json::parse(line));
  ASSERT_EQ(rows.size(), 2u);
  const nlohmann::ordered_json& row = rows[0];
  EXPECT_EQ(row["code"], "921-8046");
  EXPECT_EQ(row["prefecture"], "石川県");
  EXPECT_EQ(row["town"], "");
  // count is a JSON number, and candidates is an array of objects, each with its own town, note
  // and readings.
  EXPECT_EQ(row["count"], 2);
  ASSERT_EQ(row["candidates"].size(), 2u);
  EXPECT_EQ(row["candidates"][0]["town"], "大桑町");
  EXPECT_EQ(row["candidates"][0]["note"], "ア、イ、ロ甲、和");
  EXPECT_EQ(row["candidates"][1]["town_kana"], "ミツコウジマチ");
  EXPECT_EQ(row["city_kana"], "カナザワシ");
  // A line that is not a code still gives a row, with count 0 and an empty candidate array.
  EXPECT_EQ(rows[1]["count"], 0);
  EXPECT_TRUE(rows[1]["candidates"].empty());
  // The keys stand in the order of the columns.
  EXPECT_EQ(row.begin().key(), "code");
}

// The spreadsheet workflow: a code page 932 CSV export with quoted fields,
// a header and a short row comes back with every field as it was.
TEST_F(CliBookTest, CsvFilesComeBackWithEveryFieldIntact) {
  // The rows cover a comma inside a field, quotes of both kinds, a field holding CR LF, an empty
  // field, a full-width code, and a short row with only two fields.
  const std::vector<std::vector<std::string>> rows = {
      {"番号", "氏名", "郵便番号", "メモ"},
      {"1", "山田, 太郎", "100-0001", "「引用」\"符\"あり"},
      {"2", "二行の\r\n備考", "〒452-0961", ""},
      {"3", "短い行"},
      {"4", "", "１００－０００１", "a,b"},
  };
  std::string csv;
  for (const auto& row : rows) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (i > 0) csv += ',';
      AppendCsvField(csv, row[i]);
    }
    csv += "\r\n";
  }
  dir_.write("orders.csv", EncodeCp932(csv));

  // --csv-column is counted from 1: column 3 is the postal-code field. The file is named as an
  // argument, so standard input is empty.
  const CliResult r = book({"--csv-column", "3", "--header", "--format", "csv", "--output-encoding",
                            "cp932", (dir_ / "orders.csv").string()},
                           "");
  EXPECT_EQ(r.status, 0);
  EXPECT_THAT(r.err, HasSubstr("orders.csv: line 5: no column 3"));

  // The output is parsed back into fields, so the test compares values rather than how they were
  // quoted.
  const std::vector<std::vector<std::string>> back = ReadCsvRecords(DecodeCp932(r.out));
  ASSERT_EQ(back.size(), rows.size());
  // The header row gets the default column names as its answer. The short row gets four empty
  // answer fields.
  const std::vector<std::vector<std::string>> answers = {
      {"code", "prefecture", "city", "town"},       {"100-0001", "東京都", "千代田区", "千代田"},
      {"452-0961", "愛知県", "清須市", ""},         {"", "", "", ""},
      {"100-0001", "東京都", "千代田区", "千代田"},
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::vector<std::string> expected = rows[i];
    expected.resize(rows[0].size());  // the short row is padded to the header's width
    expected.insert(expected.end(), answers[i].begin(), answers[i].end());
    EXPECT_EQ(back[i], expected) << "row " << i;
  }
}

TEST_F(CliBookTest, InputEncodingIsDetectedOrAsGiven) {
  const std::string utf8 = "１００－０００１\n";
  // The cases cover detected UTF-8, detected code page 932, both encodings given explicitly, and a
  // first line in plain ASCII followed by code page 932.
  for (const auto& [input, args] : std::vector<std::pair<std::string, std::vector<std::string>>>{
           {utf8, {}},
           {EncodeCp932(utf8), {}},
           {utf8, {"--input-encoding", "utf-8"}},
           {EncodeCp932(utf8), {"--input-encoding", "cp932"}},
           {"100-0001\n" + EncodeCp932(utf8), {}},
       }) {
    std::vector<std::string> all = args;
    all.insert(all.end(), {"--columns", "code"});
    const CliResult r = book(all, input);
    EXPECT_EQ(r.status, 0) << r.err;
    // EndsWith is used because the mixed case yields two rows, and only the last one shows the
    // code page 932 line was understood.
    EXPECT_THAT(r.out, ::testing::EndsWith("100-0001\n"));
  }
}

TEST_F(CliBookTest, CodePage932OutputNamesTheLineItCannotHold) {
  dir_.write("in.csv", "a,1000001\n〜−,1000001\n😀,1000001\n");
  const std::vector<std::string> args = {"--csv-column",
                                         "2",
                                         "--format",
                                         "csv",
                                         "--columns",
                                         "town",
                                         "--output-encoding",
                                         "cp932",
                                         (dir_ / "in.csv").string()};
  // Without --replace, a character that cannot be encoded stops the run with status 1, and the
  // message points to --replace.
  CliResult r = book(args, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("line 3"));
  EXPECT_THAT(r.err, HasSubstr("--replace"));

  std::vector<std::string> replacing = args;
  replacing.push_back("--replace");
  // With --replace, the emoji becomes '?' and the run goes on to finish with status 0.
  r = book(replacing, "");
  EXPECT_EQ(r.status, 0) << r.err;
  // The wave dash and the minus sign are code page 932's own 0x8160 and 0x817C.
  EXPECT_EQ(r.out, EncodeCp932("a,1000001,千代田\n") + "\x81\x60\x81\x7C" +
                       EncodeCp932(",1000001,千代田\n?,1000001,千代田\n"));

  // An answer that code page 932 cannot hold, in a long input answered from
  // the answers made once per code.
  dir_.write("utf_ken_all.csv", ReadFile(fs::path(QUELBIN_TEST_DATA) / "book" / "utf_ken_all.csv") +
                                    "01101,\"060  \",\"0600000\",\"ホッカイドウ\",\"サッポロシ\","
                                    "\"ヨシノ\",\"北海道\",\"札幌市\",\"\xF0\xA0\xAE\xB7野\","
                                    "0,0,0,0,0,0\n");
  std::string input;
  for (int i = 0; i < 6000; ++i) input += "100-0001\n";
  const std::string rows = input;
  input += "0600000\n100-0001\n";
  const std::vector<std::string> plain = {"--columns", "code,town", "--output-encoding", "cp932"};
  r = book(plain, input);
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("line 6001: a character that code page 932 cannot hold"));
  EXPECT_EQ(r.out, EncodeCp932(book({"--columns", "code,town"}, rows).out));
  replacing = plain;
  replacing.push_back("--replace");
  r = book(replacing, input);
  EXPECT_EQ(r.status, 0) << r.err;
  // With --replace, only the character that cannot be encoded becomes '?'. The rest of the town is
  // kept, and the line after it is still answered.
  EXPECT_THAT(r.out, ::testing::EndsWith("060-0000\t?" + EncodeCp932("野") + "\n" +
                                         EncodeCp932("100-0001\t千代田\n")));
}

// Each bad option must exit with status 2 and a message naming the fault. The "--csv-column=x"
// case shows the value is also checked in the '=' form.
TEST_F(CliBookTest, UsageErrorsNameWhatIsWrong) {
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--columns", "code,zip"}, "unknown column 'zip'"},
      {{"--columns", "code", "--no-code"}, "--no-code and --fields"},
      {{"--fields", "city", "--all"}, "--no-code and --fields"},
      {{"--format", "xml"}, "invalid value 'xml' for --format"},
      {{"--csv-column", "0"}, "--csv-column"},
      {{"--csv-column=x"}, "--csv-column"},
      {{"--input-encoding", "latin1"}, "--input-encoding"},
      {{"--bom", "--output-encoding", "cp932"}, "--bom"},
  };
  for (const auto& c : cases) {
    const CliResult r = book(c.args, "");
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_THAT(r.err, HasSubstr(c.message));
    // MatchesRegex must match the whole string, so this also requires a single line ending in the
    // help hint.
    EXPECT_THAT(r.err,
                ::testing::MatchesRegex("quelbin-cli: [^\n]* \\(try 'quelbin-cli --help'\\)\n"));
  }
}

// --rebuild builds the store again even when it is up to date.
TEST_F(CliBookTest, RebuildMakesTheStoreAgain) {
  // An empty input still builds quelbin.sqlite. A second run leaves its write time unchanged,
  // which shows a store that is up to date is reused.
  ASSERT_EQ(book({"--columns", "code"}, "").status, 0);
  const auto built = fs::last_write_time(dir_ / "quelbin.sqlite");
  ASSERT_EQ(book({"--columns", "code"}, "").status, 0);
  EXPECT_EQ(fs::last_write_time(dir_ / "quelbin.sqlite"), built);
  const CliResult r = book({"--rebuild", "--columns", "code,town"}, "100-0001\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "100-0001\t千代田\n");
  // --rebuild writes the store again even though the lists have not changed, and it still answers
  // the line it was given.
  EXPECT_NE(fs::last_write_time(dir_ / "quelbin.sqlite"), built);
}

TEST(CliBookDataTest, WithoutListsNothingIsAnsweredAndItIsSaid) {
  TempDir dir;
  // This run leaves out -q. Even so, nothing may reach standard output.
  const CliResult r = CliRun({"-d", dir.path().string(), "--columns", "code,count"}, "100-0001\n");
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, HasSubstr("no area list"));
  // When the lists are missing, no store or other file is left in the data directory.
  EXPECT_TRUE(dir.names().empty());
}

// The real lists of May 2026, as downloaded: only the archives of the UTF-8
// area list and of the business codes in the data directory.
TEST(CliBookRealTest, AnswersOnTheRealLists) {
  const fs::path real = RealDataDir();
  // RealDataDir returns an empty path when the real lists are not present, and the test is then
  // skipped instead of failed.
  if (real.empty())
    GTEST_SKIP() << "the real lists are not beside the clone (" << QUELBIN_REAL_DATA << ")";
  TempDir dir;
  // Links are used instead of copies, so the command reads the two downloaded .zip archives
  // directly.
  fs::create_symlink(real / "utf_ken_all.zip", dir / "utf_ken_all.zip");
  fs::create_symlink(real / "jigyosyo.zip", dir / "jigyosyo.zip");
  const std::string input =
      "100-0001\n452-0961\n498-0000\n921-8046\n522-0317\n761-3110\n980-6101\n869-0198\n"
      "999-9999\n１００－０００１\n";
  const CliResult r = CliRun({"-q", "-d", dir.path().string(), "--offices", "--columns",
                              "code,prefecture,city,town,count,office"},
                             input);
  // On the real lists, 452-0961 has 66 areas where the fixture has 3. 498-0000 keeps its empty
  // shared parts with a count of 2.
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "100-0001\t東京都\t千代田区\t千代田\t1\t\t\t\n"
            "452-0961\t愛知県\t清須市\t\t66\t\t\t\n"
            "498-0000\t\t\t\t2\t\t\t\n"
            "921-8046\t石川県\t金沢市\t\t2\t\t\t\n"
            "522-0317\t滋賀県\t犬上郡多賀町\t一円\t1\t\t\t\n"
            "761-3110\t香川県\t香川郡直島町\t\t1\t\t\t\n"
            "980-6101\t宮城県\t仙台市青葉区\t中央アエル１階\t1\t\t\t\n"
            "869-0198\t熊本県\t玉名郡長洲町\t大字長洲\t1\t長洲町役場\tナガスマチヤクバ\t２７６６\n"
            "999-9999\t\t\t\t0\t\t\t\n"
            "100-0001\t東京都\t千代田区\t千代田\t1\t\t\t\n");

  // Every format answers the same.
  const CliResult csv =
      CliRun({"-q", "-d", dir.path().string(), "--all", "--format", "csv"}, "921-8046\n");
  EXPECT_EQ(csv.out, "921-8046,石川県,金沢市,,2,石川県金沢市大桑町／石川県金沢市三小牛町\n");
  const CliResult json =
      CliRun({"-q", "-d", dir.path().string(), "--all", "--format", "json"}, "452-0961\n");
  // The single input line gives a single JSON line, so the whole output parses as one object.
  const nlohmann::json row = nlohmann::json::parse(json.out);
  EXPECT_EQ(row["count"], 66);
  EXPECT_EQ(row["candidates"].size(), 66u);
}

}  // namespace
}  // namespace quelbin
