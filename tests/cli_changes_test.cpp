// quelbin-cli's report of what changed since an earlier month's lists
// (--changes-since) and the richer answers' status and successor columns
// (--since): on two small months with one code of each kind of change, in
// every format; the folders that cannot be compared, and the usage errors.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "change_months.h"
#include "cli_run.h"
#include "temp_dir.h"

namespace quelbin {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// The report of the fixture months, every column in its order.
constexpr std::string_view kReport =
    "003-8577\tremoved\tgone\tユアサ商事　株式会社　北海道支社（北海道札幌市白石区東札幌三条６丁目"
    "１−２０札幌白石第一生命ビルディング３Ｆ）\t\t\t北海道\t札幌市白石区\n"
    "048-1595\tchanged\toffice-changed\tニセコ町役場（北海道虻田郡ニセコ町字富士見４７番地）\t"
    "ニセコ町役場（北海道虻田郡ニセコ町字富士見５５番地）\t\t北海道\t虻田郡ニセコ町\n"
    "059-1374\tchanged\tareas-replaced\t北海道苫小牧市晴海町（１〜４２番地）\t"
    "北海道苫小牧市晴海町（その他）\t\t北海道\t苫小牧市\n"
    "060-8646\tadded\t\t\t農林水産省　北海道農政事務所（北海道札幌市中央区北二条西１９丁目８番）"
    "\t\t北海道\t札幌市中央区\n"
    "062-0912\tchanged\treading-changed\t北海道札幌市豊平区水車町\t北海道札幌市豊平区水車町\t\t"
    "北海道\t札幌市豊平区\n"
    "064-8518\tremoved\tmoved\t農林水産省　北海道農政事務所（北海道札幌市中央区南二十二条西６丁目"
    "２−２２エムズ南２２条ビル）\t\t060-8646\t北海道\t札幌市中央区\n"
    "069-1336\tchanged\tareas-removed\t北海道夕張郡長沼町川沿／北海道夕張郡長沼町栄町\t"
    "北海道夕張郡長沼町栄町\t\t北海道\t夕張郡長沼町\n"
    "390-0851\tchanged\tareas-"
    "replaced\t長野県松本市島内（１〜９８１９、９８２２、９８３１〜９８６３"
    "番地）\t長野県松本市島内\t\t長野県\t松本市\n"
    "399-"
    "8251\tremoved\tmoved\t長野県松本市島内（９８２０、９８２１、９８２３〜９８３０、９８６４番地"
    "以上）\t\t390-0851\t長野県\t松本市\n"
    "604-8844\tchanged\trenamed\t京都府京都市中京区壬生桧町\t京都府京都市中京区壬生檜町\t\t京都府\t"
    "京都市中京区\n"
    "754-0073\tadded\t\t\t山口県山口市小郡本町\t\t山口県\t山口市\n"
    "754-0074\tadded\t\t\t山口県山口市小郡津市\t\t山口県\t山口市\n"
    "754-0099\tremoved\tmoved\t山口県山口市小郡本町／山口県山口市小郡津市\t\t754-0073 754-0074\t"
    "山口県\t山口市\n"
    "870-0149\tremoved\tgone\t大分県大分市高城団地\t\t\t大分県\t大分市\n"
    "874-0822\tchanged\tareas-"
    "added\t大分県別府市観海寺\t大分県別府市観海寺／大分県別府市観海寺町\t\t"
    "大分県\t別府市\n"
    "981-1241\tremoved\tmoved\t宮城県名取市高舘熊野堂\t\t982-0041\t宮城県\t名取市\n"
    "982-0041\tadded\t\t\t宮城県名取市高舘熊野堂\t\t宮城県\t名取市\n";

class CliChangesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(WriteChangeMonths(dir_)); }

  // The report of the later month against the earlier, with `args` added.
  CliResult report(std::vector<std::string> args) {
    // The caller's options are placed after the fixed ones, so each test lists only what it
    // varies; "after" is the month read with -d and "before" is the earlier month compared against
    // it.
    args.insert(args.begin(), {"-q", "-d", (dir_ / "after").string(), "--changes-since",
                               (dir_ / "before").string()});
    return CliRun(args);
  }
  // This runs the same two months through --since instead, and `input` is fed to the program as
  // standard input, one code per line or CSV rows.
  CliResult since(std::vector<std::string> args, const std::string& input) {
    args.insert(args.begin(),
                {"-q", "-d", (dir_ / "after").string(), "--since", (dir_ / "before").string()});
    return CliRun(args, input);
  }

  // A fresh folder per test, filled by SetUp; some tests add sibling folders next to "before" and
  // "after" to build the cases they need.
  TempDir dir_;
};

TEST_F(CliChangesTest, TheReportHasARowPerCodeThatDiffers) {
  const CliResult r = report({});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // The whole output is compared, so both the row order (ascending code, 003-8577 first and
  // 982-0041 last) and the eight tab-separated fields of each row are fixed by kReport.
  EXPECT_EQ(r.out, kReport);

  const CliResult picked = report({"--columns", "successor,code,change", "--header"});
  EXPECT_EQ(picked.status, 0) << picked.err;
  // The header names the picked columns in the order asked. The first row has an empty successor,
  // so the line starts with a tab.
  EXPECT_THAT(picked.out, ::testing::StartsWith("successor\tcode\tchange\n\t003-8577\tremoved\n"));
  // A code with several successors lists them in one field, separated by a space, so it is still
  // one column.
  EXPECT_THAT(picked.out, HasSubstr("\n754-0073 754-0074\t754-0099\tremoved\n"));

  // The same rows in CSV and JSON Lines.
  const CliResult csv = report({"--format", "csv", "--columns", "code,old,successor"});
  // In CSV the successor field has a space but no comma or quote, so it is written without quotes.
  EXPECT_THAT(csv.out, HasSubstr("\n754-0099,山口県山口市小郡本町／山口県山口市小郡津市,754-0073 "
                                 "754-0074\n"));
  const CliResult json = report({"--format", "json"});
  std::istringstream lines(json.out);
  std::size_t rows = 0;
  // JSON Lines gives one object per line, so counting lines counts rows; 17 is the number of rows
  // in kReport.
  for (std::string line; std::getline(lines, line); ++rows) {
    const nlohmann::json row = nlohmann::json::parse(line);
    // Every object carries all eight keys, even where the field is empty in the TSV report, such
    // as detail for an added code.
    EXPECT_EQ(row.size(), 8u);
    if (row["code"] == "399-8251") {
      EXPECT_EQ(row["change"], "removed");
      EXPECT_EQ(row["detail"], "moved");
      EXPECT_EQ(row["successor"], "390-0851");
    }
  }
  EXPECT_EQ(rows, 17u);

  // Code page 932, and line ends as asked.
  const CliResult cp932 = report({"--output-encoding", "cp932", "--crlf", "--columns", "code,new"});
  // The expected text is encoded the same way the program should encode it, with CRLF line ends,
  // so the bytes can be compared directly.
  EXPECT_THAT(cp932.out, HasSubstr(EncodeCp932("604-8844\t京都府京都市中京区壬生檜町\r\n")));
}

TEST_F(CliChangesTest, TheSummaryCountsEachPrefecturesChanges) {
  // The summary is in CSV with a header. Miyagi's rows come second though its codes are the
  // highest, so rows are grouped by prefecture and not by code. Within each prefecture the order
  // is added, then removed, then changed.
  const CliResult r = report({"--summary", "--header", "--format", "csv"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "prefecture,change,detail,count\n"
            "北海道,added,,1\n"
            "北海道,removed,moved,1\n"
            "北海道,removed,gone,1\n"
            "北海道,changed,areas-replaced,1\n"
            "北海道,changed,areas-removed,1\n"
            "北海道,changed,reading-changed,1\n"
            "北海道,changed,office-changed,1\n"
            "宮城県,added,,1\n"
            "宮城県,removed,moved,1\n"
            "長野県,removed,moved,1\n"
            "長野県,changed,areas-replaced,1\n"
            "京都府,changed,renamed,1\n"
            "山口県,added,,2\n"
            "山口県,removed,moved,1\n"
            "大分県,removed,gone,1\n"
            "大分県,changed,areas-added,1\n"
            "全国,,,17\n");
  // The closing nationwide total is 7+2+2+1+3+2 = 17, one per report row. In JSON its empty change
  // and detail stay as empty strings.
  const CliResult json = report({"--summary", "--format", "json"});
  EXPECT_THAT(json.out,
              ::testing::EndsWith("{\"prefecture\":\"全国\",\"change\":\"\",\"detail\":\"\","
                                  "\"count\":17}\n"));
}

// The two editions of one month, each in a folder of its own.
TEST_F(CliChangesTest, TheTwoEditionsOfOneMonthGiveNoRow) {
  // The same month is written twice: once as the split KEN_ALL.CSV file, made as shipped, and once
  // as utf_ken_all.csv. Comparing one against the other must show no differences.
  const fs::path book = fs::path(QUELBIN_TEST_DATA) / "book";
  fs::create_directory(dir_ / "split");
  fs::create_directory(dir_ / "whole");
  dir_.write("split/KEN_ALL.CSV", AsShipped(ReadFile(book / "ken_all.txt")));
  dir_.write("whole/utf_ken_all.csv", ReadFile(book / "utf_ken_all.csv"));
  const std::vector<std::string> args = {"-d", (dir_ / "whole").string(), "--changes-since",
                                         (dir_ / "split").string()};
  const CliResult rows = CliRun(args);
  EXPECT_EQ(rows.status, 0) << rows.err;
  EXPECT_EQ(rows.out, "");
  std::vector<std::string> summary = args;
  summary.push_back("--summary");
  // With nothing changed, the summary still writes its total row, with a count of 0.
  EXPECT_EQ(CliRun(summary).out, "全国\t\t\t0\n");
}

TEST_F(CliChangesTest, SinceSaysWhatBecameOfEachCode) {
  // 6048844 shows how a code without a hyphen is read. "not a code" gives a row of empty fields.
  // 062-0912's reading change is reported as renamed, and 059-1374's area change as changed.
  const std::string input =
      "100-0001\n6048844\n062-0912\n059-1374\n981-1241\n754-0099\n982-0041\n"
      "999-9999\nnot a code\n869-0198\n048-1595\n";
  const std::string expected =
      "100-0001\t千代田\tunchanged\t\n"
      "604-8844\t壬生檜町\trenamed\t\n"
      "062-0912\t水車町\trenamed\t\n"
      "059-1374\t晴海町\tchanged\t\n"
      "981-1241\t\tremoved\t982-0041\n"
      "754-0099\t\tremoved\t754-0073 754-0074\n"
      "982-0041\t高舘熊野堂\tnew\t\n"
      "999-9999\t\tunknown\t\n"
      "\t\t\t\n"
      "869-0198\t\tunchanged\t\n"
      "048-1595\t\tchanged\t\n";
  // Only code and town are named in --columns, yet each row ends with a status and a successor, so
  // those two columns are added after the ones asked for.
  const CliResult r = since({"--columns", "code,town"}, input);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, expected);

  // Long inputs answer from the per-code table: the same rows.
  std::string many, manyExpected;
  // This builds 500 copies of the 11 lines, 5500 codes in all, long enough to take the per-code
  // table path. The answers must match the short run line for line.
  for (int i = 0; i < 500; ++i) {
    many += input;
    manyExpected += expected;
  }
  EXPECT_EQ(since({"--columns", "code,town"}, many).out, manyExpected);

  // A CSV file keeps its fields, and --columns may place the two columns.
  const CliResult csv = since(
      {"--csv-column", "2", "--header", "--format", "csv", "--columns", "status,code,successor"},
      "name,zip\n山田,981-1241\n佐藤,100-0001\n");
  EXPECT_EQ(csv.status, 0) << csv.err;
  EXPECT_EQ(csv.out,
            "name,zip,status,code,successor\n"
            "山田,981-1241,removed,981-1241,982-0041\n"
            "佐藤,100-0001,unchanged,100-0001,\n");
}

// Folders that cannot be compared: status 3 and one message naming the
// folder, for both uses of the earlier month.
TEST_F(CliChangesTest, AFolderThatCannotBeComparedIsSaid) {
  // The extra folders are: one empty, one with only the earlier business-code zip, one with only
  // the later area list, and a plain file that is not a folder.
  fs::create_directory(dir_ / "empty");
  fs::create_directory(dir_ / "offices");
  fs::copy_file(dir_ / "before" / "jigyosyo.zip", dir_ / "offices" / "jigyosyo.zip");
  fs::create_directory(dir_ / "areas");
  fs::copy_file(dir_ / "after" / "utf_ken_all.csv", dir_ / "areas" / "utf_ken_all.csv");
  dir_.write("a.txt", "");
  const std::string d = dir_.path().string();
  const struct {
    std::string data, old;
    std::string message;
  } cases[] = {
      {d + "/after", d + "/nowhere", "no such directory: " + d + "/nowhere"},
      {d + "/after", d + "/a.txt", "not a directory: " + d + "/a.txt"},
      {d + "/after", d + "/empty",
       "no list (ken_all.csv, utf_ken_all.csv, jigyosyo.csv or their .zip) in " + d + "/empty"},
      {d + "/empty", d + "/before", "in " + d + "/empty to compare"},
      {d + "/nowhere", d + "/before", "no such directory: " + d + "/nowhere"},
      {d + "/areas", d + "/offices",
       "nothing to compare: " + d + "/offices holds only a business-code list, " + d +
           "/areas only an area list"},
  };
  // Every case is run under both options. The input line only matters to --since, and the run must
  // fail before writing any answer.
  for (const auto& c : cases) {
    for (const char* option : {"--changes-since", "--since"}) {
      SCOPED_TRACE(std::string(option) + " " + c.old + " -d " + c.data);
      const CliResult r = CliRun({"-d", c.data, option, c.old}, "100-0001\n");
      EXPECT_EQ(r.status, 3);
      EXPECT_EQ(r.out, "");
      // The regex allows exactly one line on standard error.
      EXPECT_THAT(r.err, ::testing::MatchesRegex("quelbin-cli: [^\n]*\n"));
      EXPECT_THAT(r.err, HasSubstr(c.message));
    }
  }
  // Only one folder holds business codes: the areas are compared, and it is said.
  const CliResult areasOnly = CliRun({"-d", d + "/areas", "--changes-since", d + "/before"});
  EXPECT_EQ(areasOnly.status, 0);
  EXPECT_EQ(areasOnly.err,
            "quelbin-cli: --changes-since: the business-code lists are not "
            "compared: none in " +
                d + "/areas\n");
  EXPECT_THAT(areasOnly.out, HasSubstr("\n874-0822\tchanged\tareas-added\t"));
  EXPECT_THAT(areasOnly.out, ::testing::Not(HasSubstr("office")));
}

TEST_F(CliChangesTest, ADamagedListIsADataError) {
  // Cutting the earlier zip to its first 50 bytes damages the list. That is status 4, not the
  // status 3 of a folder that cannot be compared, and the message names the option, the folder and
  // the file.
  dir_.write("before/ken_all.zip", ReadFile(dir_ / "before" / "ken_all.zip").substr(0, 50));
  const CliResult r = report({});
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, ::testing::StartsWith("quelbin-cli: --changes-since " +
                                           (dir_ / "before").string() + ": ken_all.zip"));
}

// A folder the user may not enter (run as the user nobody when the tests
// run as root).
TEST_F(CliChangesTest, AnEarlierFolderThatCannotBeEnteredIsSaidToBeOne) {
  const fs::path locked = dir_ / "locked";
  fs::create_directory(locked);
  fs::copy_file(dir_ / "before" / "ken_all.zip", locked / "ken_all.zip");
  // The locked folder is open to its owner only, while the test folder and "after" are opened to
  // everyone. That way the user 65534 can still reach everything except the locked folder.
  fs::permissions(locked, fs::perms::owner_all);
  fs::permissions(dir_.path(), fs::perms::all);
  fs::permissions(dir_ / "after", fs::perms::all);
  for (const char* option : {"--changes-since", "--since"}) {
    SCOPED_TRACE(option);
    const pid_t child = ::fork();
    // The child reports through its exit code. Code 10 means it could not drop from root, 11 means
    // the folder could still be entered, and 1 means the output was wrong. _exit leaves without
    // unwinding, so the child never runs the TempDir destructor on the folder the parent still
    // uses.
    if (child == 0) {
      if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(10);
      if (::geteuid() != 0 && ::access(locked.c_str(), X_OK) == 0) ::_exit(11);
      const CliResult r =
          CliRun({"-q", "-d", (dir_ / "after").string(), option, locked.string()}, "1000001\n");
      const bool said = r.err == "quelbin-cli: " + std::string(option) +
                                     ": permission denied: " + locked.string() + "\n";
      ::_exit(r.status == kExitMissing && r.out.empty() && said ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child that ended by a signal, not by _exit, fails here before its exit code is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

TEST_F(CliChangesTest, UsageErrorsNameWhatIsWrong) {
  const std::string old = (dir_ / "before").string();
  // Each case gives the arguments and a part of the expected message. None of them passes -d, and
  // each must end with status 2 and a single line that ends by pointing to --help.
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--summary"}, "--summary needs --changes-since OLD_DIR"},
      {{"--changes-since", old, "codes.txt"}, "takes no FILE ('codes.txt')"},
      {{"--changes-since", old, "--columns", "code,town"}, "unknown column 'town'"},
      {{"--changes-since", old, "--summary", "--columns", "code"}, "--columns does not combine"},
      {{"--changes-since", old, "--since", old}, "do not combine with --changes-since"},
      {{"--changes-since", old, "--all"}, "do not combine with --changes-since"},
      {{"--changes-since", old, "--bom", "--format", "json"}, "--bom"},
      {{"--changes-since", ""}, "invalid value '' for --changes-since"},
      {{"--columns", "code,status"}, "status and successor need --since OLD_DIR"},
  };
  for (const auto& c : cases) {
    const CliResult r = CliRun(c.args);
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_THAT(r.err, HasSubstr(c.message));
    EXPECT_THAT(r.err,
                ::testing::MatchesRegex("quelbin-cli: [^\n]* \\(try 'quelbin-cli --help'\\)\n"));
  }
}

}  // namespace
}  // namespace quelbin
