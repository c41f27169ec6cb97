// The ken_all.csv import: records into the table, reading captions and table
// growth, the sort and the write that follow, and lines it must refuse.
#include "data/csv_import.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/cache_file.h"
#include "platform/cp932.h"
#include "recording_status_line.h"
#include "temp_dir.h"

namespace quelbin {
namespace {

using ::testing::HasSubstr;

// This is the caption expected while sorting. It divides the recorded captions into the reading
// phase and what follows.
const std::string kSorting = "CSV変換中\u30FB\u30FB\u30FB ソート中";

// Returns the caption expected after the nth record is read; for example, readingCaption(200) is
// the second progress step.
std::string readingCaption(int n) {
  return "CSV変換中\u30FB\u30FB\u30FB " + std::to_string(n) + "行目読みこみ";
}

// One record in the list's own layout; `code` is field 3.
std::string record(const std::string& code, const std::string& pref, const std::string& city,
                   const std::string& district, const std::string& other = "01101") {
  // Builds fifteen fields: the code in field 3, the address in fields 7 to 9, and six flag fields
  // at the end.
  return other + ",\"060  \",\"" + code + "\",\"ﾎｯｶｲﾄﾞｳ\",\"ｻｯﾎﾟﾛｼ\",\"ｱｻﾋｶﾞｵｶ\",\"" + pref +
         "\",\"" + city + "\",\"" + district + "\",0,0,1,0,0,0\r\n";
}

// `n` records with descending codes, so that the sort has work to do.
std::string records(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) {
    // Codes run from 9000000 down to 9000000 - (n - 1), each with its own district, so after the
    // sort the last record read comes first.
    text += record(std::to_string(9000000 - i), "P", "C", "D" + std::to_string(i));
  }
  return text;
}

// Writes the given bytes as ken_all.csv in a fresh temporary directory and runs ConvCSV during
// construction. The list, the captions and the result are kept for the test to inspect.
struct Import {
  TempDir dir;
  ZipList list;
  RecordingStatusLine status;
  Status result = Status::Ok();

  // The UTF-8 constructor encodes to code page 932 first. The unnamed bool only selects the other
  // constructor, which writes the bytes as given, for inputs that no UTF-8 text encodes to.
  explicit Import(const std::string& utf8Csv) : Import(EncodeCp932(utf8Csv), true) {}
  Import(const std::string& bytes, bool) {
    dir.write("ken_all.csv", bytes);
    result = ConvCSV(list, dir / "ken_all.csv", dir / "zip.dat", status);
  }
  // Returns the captions up to, but not including, the first sort caption, or all captions when
  // there is none.
  std::vector<std::string> captionsBeforeSort() const {
    std::vector<std::string> out;
    for (const std::string& c : status.captions) {
      if (c == kSorting) break;
      out.push_back(c);
    }
    return out;
  }
};

TEST(CsvImportTest, ReadingCaptionsComeEveryHundredRecords) {
  struct Case {
    int records;
    std::vector<std::string> captions;
  };
  // A caption comes at each multiple of 100 and none for a remainder, so 250 records give only 100
  // and 200.
  const std::vector<Case> cases = {
      {99, {}},
      {100, {readingCaption(100)}},
      {101, {readingCaption(100)}},
      {250, {readingCaption(100), readingCaption(200)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.records);
    Import import(records(c.records));
    ASSERT_TRUE(import.result.ok()) << import.result.message();
    EXPECT_EQ(import.captionsBeforeSort(), c.captions);
    EXPECT_EQ(import.list.size(), static_cast<std::size_t>(c.records));
    // The last caption must be "Quelbin" once a non-empty import succeeds.
    EXPECT_EQ(import.status.captions.back(), "Quelbin");
  }
}

TEST(CsvImportTest, TableGrowsByHundredAndOneAndIsTrimmedAfterwards) {
  TempDir dir;
  dir.write("ken_all.csv", EncodeCp932(records(250)));
  ZipList list;
  RecordingStatusLine status;
  std::vector<std::int32_t> upperBounds;  // at the reading pumps
  // upperBound is sampled only at reading-progress pumps, that is, after records 100 and 200.
  status.onPump = [&] {
    if (status.caption().find("行目読みこみ") != std::string::npos) {
      upperBounds.push_back(list.upperBound());
    }
  };
  ASSERT_TRUE(ConvCSV(list, dir / "ken_all.csv", dir / "zip.dat", status).ok());
  // The 101st record grows the table to 201 entries' bound; the 200th record
  // reaches it before the 202nd grows it again.
  EXPECT_EQ(upperBounds, (std::vector<std::int32_t>{100, 201}));
  // After reading, the bound is trimmed to 249, one below the 250 records, so no spare entries
  // remain.
  EXPECT_EQ(list.upperBound(), 249);
}

TEST(CsvImportTest, AConversionAtAReadingPumpSeesRecordsSoFarThenEmptyEntries) {
  TempDir dir;
  dir.write("ken_all.csv", EncodeCp932(records(150)));
  ZipList list;
  RecordingStatusLine status;
  bool checked = false;
  // At the 100th-record pump the bound is 100, so entry 100 already exists. Entry 99 holds the
  // hundredth record (i = 99), while entry 100 is still zero with an empty district.
  status.onPump = [&] {
    if (status.caption() != readingCaption(100)) return;
    checked = true;
    EXPECT_EQ(list[99].ZipNum, 9000000 - 99);
    EXPECT_EQ(list[100].ZipNum, 0);
    EXPECT_TRUE(list[100].District.empty());
  };
  ASSERT_TRUE(ConvCSV(list, dir / "ken_all.csv", dir / "zip.dat", status).ok());
  EXPECT_TRUE(checked);
}

TEST(CsvImportTest, FieldsBecomeEntriesAndZipDatIsSortedWithCodesAsRead) {
  const std::string csv = record("9000001", "県B", "市B", "町B") +
                          record("0600041", "北海道", "札幌市中央区", "大通東") +
                          record("1000001", "東京都", "千代田区", "") +
                          record("0600041", "北海道", "札幌市中央区", "大通東2");
  Import import(csv);
  ASSERT_TRUE(import.result.ok()) << import.result.message();
  ASSERT_EQ(import.list.size(), 4u);
  const ZipRecord& first = import.list[0];
  // The two 0600041 records appear in zip.dat in the order they were read. zip.dat lines hold only
  // code, prefecture, city and district, ending in CR LF.
  EXPECT_EQ(first.ZipNum, 600041);  // the leading zero is gone from the number
  EXPECT_EQ(first.ZipText, "0600041");
  EXPECT_EQ(first.Prefecture, "北海道");
  EXPECT_EQ(first.City, "札幌市中央区");
  EXPECT_EQ(DecodeCp932(import.dir.read("zip.dat")),
            "0600041,北海道,札幌市中央区,大通東\r\n"
            "0600041,北海道,札幌市中央区,大通東2\r\n"
            "1000001,東京都,千代田区,\r\n"
            "9000001,県B,市B,町B\r\n");
}

TEST(CsvImportTest, FieldsOtherThanCodeAndAddressChangeNothing) {
  const std::string plain = record("1000001", "東京都", "千代田区", "千代田");
  // Fields 1, 2, 4 to 6 and 10 to 15 all differ, including a comma inside a quoted kana field, yet
  // zip.dat must come out byte for byte the same.
  const std::string changed =
      "13101,\"100  \",\"1000001\",\"ﾄｳｷｮｳﾄ\",\"ﾁﾖﾀﾞｸ\",\"ﾁﾖﾀﾞ, ｶﾅ\",\"東京都\",\"千代田区\","
      "\"千代田\",1,2,3,4,5,6\r\n";
  Import a(plain);
  Import b(changed);
  ASSERT_TRUE(a.result.ok() && b.result.ok()) << b.result.message();
  EXPECT_EQ(a.dir.read("zip.dat"), b.dir.read("zip.dat"));
}

TEST(CsvImportTest, AnEmptyListLeavesOneEmptyEntryTheSortCaptionAndNoZipDat) {
  Import import(std::string{});
  ASSERT_TRUE(import.result.ok());
  // Only the sort caption appears: no reading caption, and not the final "Quelbin" seen after a
  // non-empty import.
  EXPECT_EQ(import.status.captions, std::vector<std::string>{kSorting});
  ASSERT_EQ(import.list.size(), 1u);
  EXPECT_EQ(import.list[0].ZipNum, 0);
  EXPECT_EQ(import.dir.names(), std::vector<std::string>{"ken_all.csv"});
}

TEST(CsvImportTest, EmptyLinesAndAFinalEndOfFileMarkAreSkipped) {
  // A leading empty line, two empty lines in the middle and a trailing 0x1A are all skipped, so
  // only the two records count.
  Import import("\r\n" + record("1000001", "東京都", "千代田区", "千代田") + "\r\n\r\n" +
                record("1000002", "東京都", "千代田区", "皇居外苑") + "\x1A");
  ASSERT_TRUE(import.result.ok()) << import.result.message();
  EXPECT_EQ(import.list.size(), 2u);
}

TEST(CsvImportTest, AMalformedLineStopsTheImportNamingTheLineAndWritesNothing) {
  const std::string good = record("1000001", "東京都", "千代田区", "千代田");
  std::string fourteen = good;
  // rfind(",0") finds the last flag field. Deleting it leaves fourteen fields, and doubling it
  // makes sixteen.
  fourteen.replace(fourteen.rfind(",0"), 2, "");
  std::string sixteen = good;
  sixteen.replace(sixteen.rfind(",0"), 2, ",0,0");
  struct Case {
    std::string line;
    const char* why;
  };
  const std::vector<Case> cases = {
      {fourteen, "14 fields"},
      {sixteen, "16 fields"},
      {record("100-0001", "東京都", "千代田区", "千代田"), "code with a hyphen"},
      {record("", "東京都", "千代田区", "千代田"), "empty code"},
      {record("99999999999", "東京都", "千代田区", "千代田"), "code beyond 32 bits"},
      {"01101,\"060  \",\"0600000\",\"cut off", "line cut short"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Line 3: a good record, an empty line, then the bad one.
    Import import(good + "\r\n" + c.line + good);
    EXPECT_FALSE(import.result.ok());
    EXPECT_THAT(import.result.message(), HasSubstr("ken_all.csv"));
    EXPECT_THAT(import.result.message(), HasSubstr(" 3 行目"));
    EXPECT_EQ(import.dir.names(), std::vector<std::string>{"ken_all.csv"});
    // Only the good first record remains in the list, and no zip.dat is written.
    EXPECT_EQ(import.list.size(), 1u);
  }
}

// zip.dat has no quoting: a record it cannot hold is named, the table
// answers as read, and no cache is written that would answer otherwise after
// a restart.
TEST(CsvImportTest, RecordsThatZipDatCannotHoldAreNamedAndNotCached) {
  const std::string first = EncodeCp932(record("1000001", "東京都", "千代田区", "X"));
  // The second record's first six fields are fixed, and each case appends fields 7 to 15 as raw
  // bytes.
  const std::string head = EncodeCp932("01101,\"100  \",\"1000002\",\"a\",\"b\",\"c\",");
  const struct {
    const char* name;
    std::string fields;  // fields 7 to 15 of the second record, as bytes
    std::string_view district;
    const char* message;
  } cases[] = {
      {"a comma", EncodeCp932("\"東京都\",\"千代田区\",\"皇居,外苑\",0,0,0,0,0,0\r\n"), "皇居,外苑",
       "9 番目の項目にカンマがあります"},
      {"blanks at a quoted edge", EncodeCp932("\"東京都\",\"千代田区\",\" 皇居 \",0,0,0,0,0,0\r\n"),
       " 皇居 ", "9 番目の項目に前後に空白があります"},
      {"a doubled quote", EncodeCp932("\"東京都\",\"千代田区\",\"皇\"\"居\",0,0,0,0,0,0\r\n"), "皇",
       "9 番目の項目に二重の引用符"},
      {"bytes that are not code page 932",
       "\"\x85\x40\xFF\"," + EncodeCp932("\"千代田区\",\"皇居\",0,0,0,0,0,0\r\n"), "皇居",
       "7 番目の項目にコードページ 932 として読めないバイトがあります"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Import import(first + head + c.fields, true);
    EXPECT_FALSE(import.result.ok());
    EXPECT_THAT(import.result.message(), HasSubstr("ken_all.csv の 2 行目"));
    EXPECT_THAT(import.result.message(), HasSubstr(c.message));
    ASSERT_EQ(import.list.size(), 2u);
    // Both records are still in the table, with the district as the reader took it. For a doubled
    // quote, that is only the text before the quote.
    EXPECT_EQ(import.list[1].District, c.district);
    EXPECT_EQ(import.dir.names(), std::vector<std::string>{"ken_all.csv"});
  }
}

TEST(CsvImportTest, AStopDuringTheImportWritesNoZipDat) {
  TempDir dir;
  dir.write("ken_all.csv", EncodeCp932(records(1000)));
  for (const std::string& stopAt : {readingCaption(500), kSorting,
                                    std::string("CSV変換中\u30FB\u30FB\u30FB 500行目書きこみ")}) {
    SCOPED_TRACE(stopAt);
    ZipList list;
    RecordingStatusLine status;
    // stop is set only at the pump whose caption matches and cleared at every other pump. Each of
    // the three stop points, in reading, sorting and writing, must make ConvCSV report stopped and
    // leave no zip.dat.
    status.onPump = [&] { status.stop = status.caption() == stopAt; };
    EXPECT_TRUE(ConvCSV(list, dir / "ken_all.csv", dir / "zip.dat", status).stopped());
    EXPECT_EQ(dir.names(), std::vector<std::string>{"ken_all.csv"});
  }
}

TEST(CsvImportTest, AFailedWriteLeavesTheTableReady) {
  TempDir dir;
  dir.write("ken_all.csv", EncodeCp932(records(3)));
  std::filesystem::create_directory(dir / "zip.dat");  // cannot be replaced by a file
  ZipList list;
  RecordingStatusLine status;
  bool ready = false;
  // The fifth argument reports whether the table is ready. It must be set even though the write
  // failed.
  const Status result = ConvCSV(list, dir / "ken_all.csv", dir / "zip.dat", status, &ready);
  EXPECT_FALSE(result.ok());
  EXPECT_THAT(result.message(), HasSubstr("zip.dat"));
  EXPECT_TRUE(ready);
  // list[0] holds the lowest code, from the last of the three records, which shows the sort ran
  // before the write failed.
  EXPECT_EQ(list[0].ZipNum, 9000000 - 2);
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"ken_all.csv", "zip.dat"}));
}

}  // namespace
}  // namespace quelbin
