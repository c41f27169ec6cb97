// The report of changes on the postal service's own lists, when they lie
// beside the clone: the two editions of May 2026 differ in nothing; against
// the earlier months of history/ every code added or removed is exactly the
// difference of the two months' code sets; and a table of cases checked by
// hand against the lists.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "fixtures.h"
#include "platform/archive_file.h"
#include "temp_dir.h"

namespace quelbin {
namespace {

namespace fs = std::filesystem;

// The exit status and both captured streams of one runCli call; run fills every field after the
// call returns.
struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

// Standard input is an empty stream, so a run sees input only through the files its options name.
// Output and error text are read whole once runCli has returned.
Result run(const std::vector<std::string>& args) {
  std::istringstream in;
  std::ostringstream out, err;
  Result r;
  r.status = runCli(args, in, out, err);
  r.out = out.str();
  r.err = err.str();
  return r;
}

// A report's rows by code: each row's fields after the code.
std::map<std::string, std::vector<std::string>> rowsByCode(const std::string& report) {
  // Rows are keyed by their first field. A later row with the same code replaces an earlier one,
  // so a code reported twice keeps only its last row.
  std::map<std::string, std::vector<std::string>> rows;
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    // Splitting at every tab keeps empty fields: "a\t\tb" gives "a", "", "b". An empty successor
    // column therefore still counts as a field.
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
      fields.push_back(line.substr(start, tab - start));
    }
    // The text after the last tab, or the whole line when it has no tab, is the last field.
    fields.push_back(line.substr(start));
    const std::string code = fields.front();
    fields.erase(fields.begin());
    rows[code] = fields;
  }
  return rows;
}

// The codes of a list read straight from its archive's bytes: the quoted
// seven digits of field `field` (0-based) of every line. Commas and quotes
// never stand inside a character of code page 932, so the bytes are cut as
// they are.
std::set<std::string> codesIn(const fs::path& archive, const char* member, std::size_t field) {
  std::string bytes;
  EXPECT_TRUE(ReadArchiveMember(archive, member, bytes).ok()) << archive;
  std::set<std::string> codes;
  std::istringstream lines(bytes);
  for (std::string line; std::getline(lines, line);) {
    std::size_t start = 0;
    // Moves past `field` commas from the line's start. With field 2 and a line such as 13101,"123
    // ","1234567",..., start lands on the quote before the seven digits.
    for (std::size_t k = 0; k < field; ++k) start = line.find(',', start) + 1;
    // start + 1 steps over the opening quote, and the seven characters after it are the code.
    const std::string digits = line.substr(start + 1, 7);
    // Put into the report's form, e.g. 1234567 becomes 123-4567, so these sets can be compared
    // with the codes rowsByCode collects.
    codes.insert(digits.substr(0, 3) + "-" + digits.substr(3));
  }
  return codes;
}

class ListChangesRealTest : public ::testing::Test {
 protected:
  void SetUp() override {
    real_ = RealDataDir();
    // When RealDataDir gives an empty path or the history folder is missing, every test of this
    // fixture is skipped rather than failed.
    if (real_.empty() || !fs::is_directory(real_ / "history")) {
      GTEST_SKIP() << "the postal service's lists and their history are not beside the clone ("
                   << QUELBIN_REAL_DATA << ")";
    }
  }

  // A folder of links to the given files of `from`.
  fs::path folder(const char* name, const fs::path& from,
                  std::initializer_list<const char*> files) {
    const fs::path dir = dir_ / name;
    fs::create_directory(dir);
    // Links are used rather than copies, and only the named files are linked, so a run given this
    // folder with -d sees just those lists. create_directory on an existing folder returns false,
    // but create_symlink throws when the link already exists, so each name can be used once per
    // test.
    for (const char* file : files) fs::create_symlink(from / file, dir / file);
    return dir;
  }

  // The report of May 2026 (its .zip archives) against a month of history/.
  Result reportSince(const char* month, std::vector<std::string> more = {}) {
    const fs::path may = dir_ / "2026-05";
    // The folder is made on the first call and reused by later calls in the same test, since
    // making its links again would throw.
    if (!fs::exists(may)) folder("2026-05", real_, {"ken_all.zip", "jigyosyo.zip"});
    // The newer folder goes with -d and the history month with --changes-since, so codes found
    // only in the newer folder are reported as added. Extra options such as --columns are appended
    // after these.
    std::vector<std::string> args = {"-q", "-d", may.string(), "--changes-since",
                                     (real_ / "history" / month).string()};
    args.insert(args.end(), more.begin(), more.end());
    return run(args);
  }

  fs::path real_;
  // Each test object has its own TempDir, so folder names repeat safely from one test to the next.
  TempDir dir_;
};

TEST_F(ListChangesRealTest, TheTwoEditionsOfMay2026DifferInNothing) {
  const fs::path split = folder("split", real_, {"KEN_ALL.CSV"});
  const fs::path whole = folder("whole", real_, {"utf_ken_all.csv"});
  // The comparison is made both ways: here the whole edition against the split one, expecting no
  // rows at all, and below the reverse with --summary.
  const Result rows = run({"-d", whole.string(), "--changes-since", split.string()});
  EXPECT_EQ(rows.status, 0) << rows.err;
  EXPECT_EQ(rows.err, "");
  EXPECT_EQ(rows.out, "");
  const Result summary =
      run({"-d", split.string(), "--changes-since", whole.string(), "--summary"});
  EXPECT_EQ(summary.status, 0) << summary.err;
  // Even with no changes the summary is one nationwide line with a count of 0, so empty output
  // would fail here.
  EXPECT_EQ(summary.out, "全国\t\t\t0\n");
}

TEST_F(ListChangesRealTest, AddedAndRemovedAreTheDifferenceOfTheCodeSets) {
  // A month's codes are the union of area codes (field 2 of KEN_ALL.CSV) and office codes (field 7
  // of JIGYOSYO.CSV), since the report covers both lists.
  const auto codes = [&](const fs::path& dir) {
    std::set<std::string> all = codesIn(dir / "ken_all.zip", "KEN_ALL.CSV", 2);
    const std::set<std::string> offices = codesIn(dir / "jigyosyo.zip", "JIGYOSYO.CSV", 7);
    all.insert(offices.begin(), offices.end());
    return all;
  };
  const std::set<std::string> may = codes(real_);
  // The area codes alone, as counted when the months were first compared.
  const std::map<std::string, std::pair<std::size_t, std::size_t>> areaCounts = {
      {"2025-08", {34, 8}}, {"2026-02", {12, 7}}};
  for (const char* month : {"2025-08", "2026-02"}) {
    SCOPED_TRACE(month);
    const std::set<std::string> then = codes(real_ / "history" / month);
    // Only the code and change columns are requested, so fields[0] of each row is the change word.
    const Result r = reportSince(month, {"--columns", "code,change"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::set<std::string> added, removed;
    for (const auto& [code, fields] : rowsByCode(r.out)) {
      // Rows marked changed fall into neither set; only added and removed are checked against the
      // set differences.
      if (fields[0] == "added") added.insert(code);
      if (fields[0] == "removed") removed.insert(code);
    }
    std::set<std::string> newCodes, goneCodes;
    // newCodes is the newer set minus the older and goneCodes the reverse. The report must list
    // exactly these codes, no more and no fewer.
    for (const std::string& c : may) {
      if (then.count(c) == 0) newCodes.insert(c);
    }
    for (const std::string& c : then) {
      if (may.count(c) == 0) goneCodes.insert(c);
    }
    EXPECT_EQ(added, newCodes);
    EXPECT_EQ(removed, goneCodes);

    // A second run with only ken_all.zip on both sides limits the summary to area codes. The
    // folder names carry the month, so the loop's two passes create distinct folders.
    const Result areas = run(
        {"-q", "-d",
         folder((std::string("areas-") + month).c_str(), real_, {"ken_all.zip"}).string(),
         "--changes-since",
         folder((std::string("then-") + month).c_str(), real_ / "history" / month, {"ken_all.zip"})
             .string(),
         "--summary"});
    std::size_t areasAdded = 0, areasRemoved = 0;
    std::istringstream lines(areas.out);
    for (std::string line; std::getline(lines, line);) {
      const std::size_t last = line.rfind('\t');
      // Each summary line ends in a tab and its count. std::stoul throws if that last field is not
      // a number, which ends the test with an exception.
      const std::size_t count = std::stoul(line.substr(last + 1));
      // Counts are summed over every line that holds the change word, so counts split across
      // several lines add up. A line with neither word adds nothing.
      if (line.find("\tadded\t") != std::string::npos) areasAdded += count;
      if (line.find("\tremoved\t") != std::string::npos) areasRemoved += count;
    }
    EXPECT_EQ(areasAdded, areaCounts.at(month).first);
    EXPECT_EQ(areasRemoved, areaCounts.at(month).second);
  }
}

// Each row checked by hand against the lists (the earlier month's
// ken_all.csv or jigyosyo.csv, May's utf_ken_all.csv and JIGYOSYO.CSV).
TEST_F(ListChangesRealTest, ATableOfCasesCheckedByHand) {
  struct Case {
    const char* code;
    const char* change;  // "": the code is not in the report
    const char* detail;
    const char* successor;
    const char* why;
  };
  const std::map<std::string, std::vector<Case>> months = {
      {"2025-08",
       {
           {"981-1241", "removed", "moved", "982-0041", "名取市高舘熊野堂 now under 982-0041"},
           {"981-1248", "removed", "moved", "982-0048", "名取市相互台東 now under 982-0048"},
           {"982-0041", "added", "", "", "the new code of 高舘熊野堂"},
           {"399-8251", "removed", "moved", "390-0851",
            "松本市島内（９８２０、…番地以上）: 島内 now all under 390-0851"},
           {"390-0851", "changed", "areas-replaced", "",
            "島内（１～９８１９、…番地） became 島内, reading シマウチ"},
           {"870-0149", "removed", "gone", "",
            "大分市高城団地: no 高城団地 in May (870-0169 is 明野高城)"},
           {"870-0169", "added", "", "", "大分市明野高城"},
           {"604-8844", "changed", "renamed", "", "壬生桧町 → 壬生檜町, both ミブヒノキチョウ"},
           {"838-0125", "changed", "renamed", "", "小郡市二タ (katakana) → 二夕, both フタ"},
           {"062-0912", "changed", "reading-changed", "", "水車町: スイシャチョウ → スイシャマチ"},
           {"059-1374", "changed", "areas-replaced", "",
            "晴海町（１～４２番地） → 晴海町（その他）"},
           {"061-3101", "changed", "areas-replaced", "",
            "石狩市浜益区浜益 → 浜益, reading ハママスクハママス → ハママス"},
           {"069-1336", "changed", "areas-removed", "", "川沿 and 栄町 → 栄町"},
           {"744-0061", "changed", "areas-removed", "",
            "下松市河内: 25 areas → 24, 河内（葉山） left (744-0066 葉山 is new)"},
           {"874-0822", "changed", "areas-added", "", "観海寺 → 観海寺 and 観海寺町"},
           {"048-1595", "changed", "office-changed", "", "ニセコ町役場: ４７番地 → ５５番地"},
           {"064-8518", "removed", "moved", "060-8646",
            "農林水産省　北海道農政事務所 now at 060-8646 in the same city"},
           {"003-8577", "removed", "gone", "", "ユアサ商事 北海道支社: in no office of May"},
           {"100-0001", "", "", "", "千代田区千代田, the same"},
           {"066-0005", "", "", "",
            "千歳市協和（…）: split over two lines in ken_all.csv, one in May's; the same"},
       }},
      {"2026-02",
       {
           {"981-1241", "removed", "moved", "982-0041", "the same move as since August"},
           {"399-8251", "removed", "moved", "390-0851", "the same move as since August"},
           {"444-0818", "added", "", "", "岡崎市羽根"},
           {"870-0149", "", "", "", "removed before February"},
           {"838-0125", "", "", "", "二夕 already in February"},
           {"061-3101", "changed", "areas-replaced", "", "浜益区浜益 still in February"},
       }},
  };
  for (const auto& [month, cases] : months) {
    // With these four columns requested, each row's fields are exactly change, detail and
    // successor, in that order.
    const Result r = reportSince(month.c_str(), {"--columns", "code,change,detail,successor"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto rows = rowsByCode(r.out);
    for (const Case& c : cases) {
      SCOPED_TRACE(month + " " + c.code + ": " + c.why);
      const auto row = rows.find(c.code);
      // An empty change string means the code must be absent from the report, and *c.change tests
      // for that empty C string.
      if (*c.change == '\0') {
        EXPECT_EQ(row, rows.end());
        continue;
      }
      ASSERT_NE(row, rows.end());
      // The whole field vector is compared, so an extra column or a longer successor list fails as
      // well.
      EXPECT_EQ(row->second, (std::vector<std::string>{c.change, c.detail, c.successor}));
    }
  }
}

// The customer file of the README's example: codes kept since August 2025,
// flagged against May 2026.
TEST_F(ListChangesRealTest, SinceFlagsCodesKeptSinceAnEarlierMonth) {
  // Unlike reportSince's folder, this one links utf_ken_all.zip rather than ken_all.zip, so
  // --since is checked against the UTF-8 edition.
  const fs::path may = folder("may", real_, {"utf_ken_all.zip", "jigyosyo.zip"});
  // One code per input line. The output keeps input order, including 999-9999, which is in neither
  // month.
  std::istringstream in("981-1241\n604-8844\n100-0001\n870-0149\n982-0041\n999-9999\n");
  std::ostringstream out, err;
  const int status = runCli({"-q", "-d", may.string(), "--since",
                             (real_ / "history" / "2025-08").string(), "--columns", "code"},
                            in, out, err);
  EXPECT_EQ(status, 0) << err.str();
  // Each output line is code, status and successor. Only the removed code with a new home fills
  // the third field. The status words here (renamed, new, unknown) differ from the report's change
  // words.
  EXPECT_EQ(out.str(),
            "981-1241\tremoved\t982-0041\n"
            "604-8844\trenamed\t\n"
            "100-0001\tunchanged\t\n"
            "870-0149\tremoved\t\n"
            "982-0041\tnew\t\n"
            "999-9999\tunknown\t\n");
}

}  // namespace
}  // namespace quelbin
