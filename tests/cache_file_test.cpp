// The zip.dat loader and writer: records, captions and event pumps, the
// growth of the table while loading, damaged files, and write-then-load.
#include "data/cache_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "fixtures.h"
#include "platform/cp932.h"
#include "platform/numbers.h"
#include "platform/temp_file.h"
#include "platform/text_file.h"
#include "recording_status_line.h"
#include "temp_dir.h"

namespace quelbin {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// The captions, with their full-width parentheses (U+FF08, U+FF09) and
// middle dots (U+30FB) spelled by code point.
std::string loadingCaption(int count) {
  return "データファイル\uFF08zip.dat\uFF09読みこみ中\u30FB\u30FB\u30FB" + std::to_string(count) +
         "行目";
}

std::string writingCaption(int count) {
  return "CSV変換中\u30FB\u30FB\u30FB " + std::to_string(count) + "行目書きこみ";
}

// `n` zip.dat lines (UTF-8) with codes 1000000, 1000001, ... and texts that
// carry the line's index.
std::string zipLines(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) {
    const std::string k = std::to_string(i);
    text += std::to_string(1000000 + i) + ",P" + k + ",C" + k + ",D" + k + "\r\n";
  }
  return text;
}

bool isEmptyEntry(const ZipRecord& r) {
  return r.ZipNum == 0 && r.ZipText.empty() && r.Prefecture.empty() && r.City.empty() &&
         r.District.empty();
}

void expectSingleEmptyEntry(const ZipList& list) {
  ASSERT_EQ(list.size(), 1u);
  EXPECT_TRUE(isEmptyEntry(list[0]));
}

// True if `text` holds `n` as a whole number, not as part of a longer one.
bool mentionsNumber(const std::string& text, long n) {
  const std::string digits = std::to_string(n);
  for (auto at = text.find(digits); at != std::string::npos; at = text.find(digits, at + 1)) {
    const auto end = at + digits.size();
    const bool before = at == 0 || !std::isdigit(static_cast<unsigned char>(text[at - 1]));
    const bool after = end == text.size() || !std::isdigit(static_cast<unsigned char>(text[end]));
    if (before && after) return true;
  }
  return false;
}

TEST(LoadZipTextTest, EmptyTextGoesStraightToIdleWithOneEmptyEntry) {
  ZipList list;
  list.append(5, "5", "a", "b", "c");
  RecordingStatusLine status;
  ASSERT_TRUE(LoadZipText(list, "", "zip.dat", status).ok());
  EXPECT_THAT(status.captions, ElementsAre("Quelbin"));
  EXPECT_EQ(status.pumps, 0);
  expectSingleEmptyEntry(list);
}

TEST(LoadZipTextTest, ShowsLoadingCaptionBeforeEvery100thRecord) {
  struct Case {
    int lines;
    std::vector<int> shown;  // the counts in the loading captions
  };
  const Case cases[] = {
      {1, {0}}, {99, {0}}, {100, {0}}, {101, {0, 100}}, {250, {0, 100, 200}}, {300, {0, 100, 200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    ZipList list;
    RecordingStatusLine status;
    ASSERT_TRUE(LoadZipText(list, zipLines(c.lines), "zip.dat", status).ok());

    std::vector<std::string> loading;
    for (int count : c.shown) loading.push_back(loadingCaption(count));
    // Each loading caption is followed by one pump; the idle caption by none.
    EXPECT_THAT(status.captionsAtPumps, ElementsAreArray(loading));
    loading.push_back("Quelbin");
    EXPECT_THAT(status.captions, ElementsAreArray(loading));

    // Trimmed to exactly the records read, in file order.
    ASSERT_EQ(list.size(), static_cast<std::size_t>(c.lines));
    const ZipRecord& last = list[list.size() - 1];
    EXPECT_EQ(last.ZipNum, 1000000 + c.lines - 1);
    EXPECT_EQ(last.District, "D" + std::to_string(c.lines - 1));
  }
}

TEST(LoadZipTextTest, TableAtEachPumpHoldsRecordsReadThenEmptyEntriesUpToBound) {
  ZipList list;
  RecordingStatusLine status;
  std::vector<std::int32_t> bounds;
  status.onPump = [&] {
    const int count = (status.pumps - 1) * 100;  // records read before this pump
    bounds.push_back(list.upperBound());
    for (int i = 0; i < count; ++i) {
      ASSERT_EQ(list[i].ZipNum, 1000000 + i) << "entry " << i;
      ASSERT_EQ(list[i].Prefecture, "P" + std::to_string(i)) << "entry " << i;
    }
    for (int i = count; i <= list.upperBound(); ++i) {
      ASSERT_TRUE(isEmptyEntry(list[i])) << "entry " << i << " at count " << count;
    }
  };
  ASSERT_TRUE(LoadZipText(list, zipLines(250), "zip.dat", status).ok());
  // The bound grows by 100 each time the count reaches it: after the 100th
  // record to 200, after the 200th to 300.
  EXPECT_THAT(bounds, ElementsAre(100, 200, 300));
  EXPECT_EQ(list.size(), 250u);
}

TEST(LoadZipTextTest, ReadsFieldsAndDropsLeadingZeros) {
  ZipList list;
  RecordingStatusLine status;
  const std::string text =
      "007,東京都,,千代田\r\n"
      "0600001,北海道,札幌市中央区,\xEF\xBD\xB1\xEF\xBD\x9E\r\n"
      "2147483647,a,b,c\r\n";
  ASSERT_TRUE(LoadZipText(list, text, "zip.dat", status).ok());
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].ZipNum, 7);
  EXPECT_EQ(list[0].Prefecture, "東京都");
  EXPECT_EQ(list[0].City, "");
  EXPECT_EQ(list[0].District, "千代田");
  EXPECT_EQ(list[1].ZipNum, 600001);
  EXPECT_EQ(list[1].City, "札幌市中央区");
  EXPECT_EQ(list[1].District, "\xEF\xBD\xB1\xEF\xBD\x9E");
  EXPECT_EQ(list[2].ZipNum, 2147483647);
  for (const ZipRecord& r : list.records()) EXPECT_TRUE(r.ZipText.empty());
}

TEST(LoadZipTextTest, DamagedLineIsAnErrorNamingFileAndLine) {
  const std::string good = zipLines(2);
  struct Case {
    const char* name;
    std::string text;
    long line;
  };
  const Case cases[] = {
      {"three fields", good + "1000002,a,b\r\n", 3},
      {"five fields", good + "1000002,a,b,c,d\r\n", 3},
      {"empty line", good + "\r\n" + good, 3},
      {"letters in the code", good + "10000x2,a,b,c\r\n", 3},
      {"fraction as code", good + "1000002.5,a,b,c\r\n", 3},
      {"empty code", good + ",a,b,c\r\n", 3},
      {"trailing comma", good + "1000002,a,b,c,\r\n", 3},
      {"quoted comma makes three fields", good + "\"1000002\",\"a,b\",c\r\n", 3},
      {"quoted code with letters", good + "\"1000002x\",a,b,c\r\n", 3},
      {"code beyond 32 bits", good + "2147483648,a,b,c\r\n", 3},
      {"eleven-digit code", good + "12345678901,a,b,c\r\n", 3},
      {"last line without CR LF", good + "1000002,a,b,c", 3},
      {"first line", "x,a,b,c\r\n" + good, 1},
      {"after several pumps", zipLines(249) + "1,a,b\r\n", 250},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZipList list;
    RecordingStatusLine status;
    const Status s = LoadZipText(list, c.text, "zip.dat", status);
    EXPECT_EQ(s.code(), Status::Code::kError);
    EXPECT_THAT(s.message(), HasSubstr("zip.dat"));
    EXPECT_TRUE(mentionsNumber(s.message(), c.line)) << s.message();
    expectSingleEmptyEntry(list);
  }
}

TEST(LoadZipTextTest, FileWithQuotesReadsPlainLinesAlike) {
  // Blanks around an item are dropped and quotes removed, whether or not the
  // file holds a quote anywhere.
  const std::string plain =
      "1000001, 東京都 ,\t千代田区,千代田 \r\n"
      "1000002,a,,b\r\n";
  const std::string quoted = plain + "\"1000003\",\" c \",\"d,e\",\"\"\r\n";
  ZipList fromPlain;
  ZipList fromQuoted;
  RecordingStatusLine status;
  ASSERT_TRUE(LoadZipText(fromPlain, plain, "zip.dat", status).ok());
  ASSERT_TRUE(LoadZipText(fromQuoted, quoted, "zip.dat", status).ok());

  ASSERT_EQ(fromPlain.size(), 2u);
  ASSERT_EQ(fromQuoted.size(), 3u);
  for (const ZipList* list : {&fromPlain, &fromQuoted}) {
    const ZipList& l = *list;
    EXPECT_EQ(l[0].ZipNum, 1000001);
    EXPECT_EQ(l[0].Prefecture, "東京都");
    EXPECT_EQ(l[0].City, "千代田区");
    EXPECT_EQ(l[0].District, "千代田");
    EXPECT_EQ(l[1].City, "");
    EXPECT_EQ(l[1].District, "b");
  }
  EXPECT_EQ(fromQuoted[2].ZipNum, 1000003);
  EXPECT_EQ(fromQuoted[2].Prefecture, " c ");
  EXPECT_EQ(fromQuoted[2].City, "d,e");
  EXPECT_EQ(fromQuoted[2].District, "");
}

TEST(LoadZipTextTest, StopAtPumpLeavesOneEmptyEntry) {
  ZipList list;
  RecordingStatusLine status;
  status.onPump = [&] { status.stop = status.pumps == 2; };
  const Status s = LoadZipText(list, zipLines(150), "zip.dat", status);
  EXPECT_TRUE(s.stopped());
  EXPECT_EQ(status.pumps, 2);
  expectSingleEmptyEntry(list);
}

class CacheFileTest : public ::testing::Test {
 protected:
  // A sorted table of `n` entries as an import leaves it, ZipText included.
  static void fill(ZipList& list, int n) {
    list.recreate(n - 1);
    for (int i = 0; i < n; ++i) {
      const std::string k = std::to_string(i);
      list[i].ZipNum = 100000 + i;
      list[i].ZipText = list.intern("0" + std::to_string(100000 + i));
      list[i].Prefecture = list.intern("P" + k);
      list[i].City = list.intern("C" + k);
      list[i].District = list.intern("D" + k);
    }
  }

  TempDir dir_;
  const fs::path zipDat_ = dir_ / "zip.dat";
};

TEST_F(CacheFileTest, LoadsCodePage932FileWithItsNameInTheCaption) {
  // 0010001,北海道,札幌,ｱ～ in code page 932.
  dir_.write("zip.dat",
             "0010001,\x96\x6B\x8A\x43\x93\xB9,\x8E\x44\x96\x79,\xB1\x81\x60\r\n"
             "1000001,a,b,c\r\n");
  ZipList list;
  RecordingStatusLine status;
  ASSERT_TRUE(GetZipList(list, zipDat_, status).ok());
  EXPECT_THAT(status.captions,
              ElementsAre("データファイル（zip.dat）読みこみ中・・・0行目", "Quelbin"));
  EXPECT_EQ(status.pumps, 1);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].ZipNum, 10001);
  EXPECT_EQ(list[0].Prefecture, "北海道");
  EXPECT_EQ(list[0].City, "札幌");
  EXPECT_EQ(list[0].District, "\xEF\xBD\xB1\xEF\xBD\x9E");
  EXPECT_EQ(list[1].ZipNum, 1000001);
}

// The rule the loader keeps: zip.dat decoded whole from code page 932, then
// cut into lines and each line into fields. The loader decodes a field at a
// time instead; the records (or the first bad line) must be the same.
struct Loaded {
  long badLine = 0;  // the first line that is not a record, 0 for none
  std::vector<std::tuple<std::int32_t, std::string, std::string, std::string>> records;
};

Loaded decodeThenCut(std::string_view bytes) {
  const std::string text = DecodeCp932(bytes);
  LineReader lines(text);
  std::vector<std::string_view> fields;
  Loaded out;
  while (!lines.atEnd()) {
    bool terminated = false;
    SplitFields(lines.next(terminated), fields);
    std::optional<std::int32_t> code;
    if (!terminated || fields.size() != 4 || !(code = ParseWholeNumber(fields[0]))) {
      return Loaded{lines.lineNumber(), {}};
    }
    out.records.emplace_back(*code, fields[1], fields[2], fields[3]);
  }
  return out;
}

void expectLoadsAsDecodedWhole(const fs::path& path, const std::string& bytes) {
  const Loaded expected = decodeThenCut(bytes);
  ZipList list;
  NullStatusLine quiet;
  const Status s = GetZipList(list, path, quiet);
  if (expected.badLine != 0) {
    EXPECT_THAT(s.message(), HasSubstr("zip.dat の " + std::to_string(expected.badLine) + " 行目"));
    expectSingleEmptyEntry(list);
    return;
  }
  ASSERT_TRUE(s.ok()) << s.message();
  if (expected.records.empty()) {
    expectSingleEmptyEntry(list);
    return;
  }
  ASSERT_EQ(list.size(), expected.records.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    const auto& [code, prefecture, city, district] = expected.records[i];
    ASSERT_EQ(list[i].ZipNum, code) << "record " << i;
    ASSERT_EQ(list[i].Prefecture, prefecture) << "record " << i;
    ASSERT_EQ(list[i].City, city) << "record " << i;
    ASSERT_EQ(list[i].District, district) << "record " << i;
  }
}

// Every byte pair with a high first byte, at the ends and in the middle of
// fields, plain and among blanks and quotes, and a lone lead byte before a
// comma and before the line end: decoding a field at a time never joins a
// byte to its neighbour across a cut, nor finds a comma, quote, blank or
// line end that the whole text does not have.
TEST_F(CacheFileTest, EveryBytePairLoadsAsDecodingTheWholeFileFirst) {
  std::string bytes;
  for (int lead = 0x80; lead <= 0xFF; ++lead) {
    for (int trail = 0; trail <= 0xFF; ++trail) {
      if (trail == '\n' || trail == ',') continue;  // a line or a field of their own
      const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
      const std::string alone(1, static_cast<char>(lead));
      bytes += "1," + pair + ",a" + pair + "b," + pair + "\r\n";
      bytes += "2, " + pair + " ,\"" + pair + "\"," + pair + "\t\r\n";
      bytes += "3," + alone + "," + alone + "," + alone + "\r\n";
    }
  }
  dir_.write("zip.dat", bytes);
  expectLoadsAsDecodedWhole(zipDat_, bytes);
}

// Whole files at the edges: line ends, the end-of-file mark, a cut-off last
// line, codes the fast reading of digits must hand on, and damaged lines.
TEST_F(CacheFileTest, EdgeFilesLoadAsDecodingTheWholeFileFirst) {
  const std::string cases[] = {
      "",
      "\x1A",
      "1,a,b,c\r\n\x1A",
      "1,a,b,c\n2,d,e,f\r\r\n",
      "1,a,b,c\r\n2,a,b,c",
      "1,a,b,\x82\x1A",
      "1,a,b,c\r\n\x82",
      "1,a,b,c\r\n\x82\r\n",
      "+1,a,b,c\r\n-5,a,b,c\r\n0000000123,a,b,c\r\n2147483647,a,b,c\r\n",
      "2147483648,a,b,c\r\n",
      "12345678901,a,b,c\r\n",
      " 7 ,a,b,c\r\n\"8\",a,b,c\r\n\"9,a,b,c\r\n",
      "\x82\x4F,a,b,c\r\n",
      "1,a,b,c,\r\n",
      "1,a,b\r\n",
      "1,\"a,b\",c,d\r\n",
      "1,a \"b\",\" c \",\"\"\r\n",
  };
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(testing::PrintToString(bytes));
    dir_.write("zip.dat", bytes);
    expectLoadsAsDecodedWhole(zipDat_, bytes);
  }
}

TEST_F(CacheFileTest, EmptyFileLoadsAsOneEmptyEntry) {
  dir_.write("zip.dat", "");
  ZipList list;
  RecordingStatusLine status;
  ASSERT_TRUE(GetZipList(list, zipDat_, status).ok());
  EXPECT_THAT(status.captions, ElementsAre("Quelbin"));
  expectSingleEmptyEntry(list);
}

TEST_F(CacheFileTest, MissingFileIsAnErrorNamingIt) {
  ZipList list;
  list.append(5, "5", "a", "b", "c");
  RecordingStatusLine status;
  const Status s = GetZipList(list, zipDat_, status);
  EXPECT_EQ(s.code(), Status::Code::kError);
  EXPECT_THAT(s.message(), HasSubstr("zip.dat"));
  expectSingleEmptyEntry(list);
}

TEST_F(CacheFileTest, Writes250EntriesWithCaptionsEvery100Lines) {
  ZipList list;
  fill(list, 250);
  RecordingStatusLine status;
  ASSERT_TRUE(WriteZipDat(list, 250, zipDat_, status).ok());
  EXPECT_THAT(status.captions, ElementsAre("CSV変換中・・・ 100行目書きこみ",
                                           "CSV変換中・・・ 200行目書きこみ", "Quelbin"));
  EXPECT_THAT(status.captionsAtPumps, ElementsAre(writingCaption(100), writingCaption(200)));

  std::string expected;
  for (int i = 0; i < 250; ++i) {
    const std::string k = std::to_string(i);
    expected += "0" + std::to_string(100000 + i) + ",P" + k + ",C" + k + ",D" + k + "\r\n";
  }
  EXPECT_EQ(dir_.read("zip.dat"), expected);
  EXPECT_THAT(dir_.names(), ElementsAre("zip.dat"));
}

TEST_F(CacheFileTest, Writing99EntriesShowsNoWritingCaptionAndReplacesOldFile) {
  dir_.write("zip.dat", zipLines(500));
  ZipList list;
  fill(list, 99);
  RecordingStatusLine status;
  ASSERT_TRUE(WriteZipDat(list, 99, zipDat_, status).ok());
  EXPECT_THAT(status.captions, ElementsAre("Quelbin"));
  EXPECT_EQ(status.pumps, 0);

  const std::string bytes = dir_.read("zip.dat");
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 99);
  EXPECT_TRUE(bytes.ends_with("0100098,P98,C98,D98\r\n"));
}

TEST_F(CacheFileTest, WriteThenLoadGivesSameTableWithoutZipText) {
  ZipList written;
  FillTable(written, {
                         {10001, "北海道", "", "札幌", "0010001"},
                         {600001, "北海道", "札幌市中央区", "ｱ～－", "0600001"},
                         {1000001, "東京都", "千代田区", "A", "1000001"},
                         {1000001, "東京都", "千代田区", "B", "1000001"},
                         {9999999, "", "", "", "9999999"},
                     });
  const auto n = static_cast<std::int32_t>(written.size());
  RecordingStatusLine writeStatus;
  ASSERT_TRUE(WriteZipDat(written, n, zipDat_, writeStatus).ok());

  // Code page 932 on disk; an empty City leaves two commas side by side.
  const std::string bytes = dir_.read("zip.dat");
  EXPECT_TRUE(bytes.starts_with("0010001,\x96\x6B\x8A\x43\x93\xB9,,\x8E\x44\x96\x79\r\n")) << bytes;
  EXPECT_TRUE(bytes.ends_with("9999999,,,\r\n"));

  ZipList loaded;
  RecordingStatusLine loadStatus;
  ASSERT_TRUE(GetZipList(loaded, zipDat_, loadStatus).ok());
  ASSERT_EQ(loaded.size(), written.size());
  for (std::size_t i = 0; i < written.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(loaded[i].ZipNum, written[i].ZipNum);
    EXPECT_EQ(loaded[i].ZipText, "");
    EXPECT_EQ(loaded[i].Prefecture, written[i].Prefecture);
    EXPECT_EQ(loaded[i].City, written[i].City);
    EXPECT_EQ(loaded[i].District, written[i].District);
  }
}

// A first line that never ends is refused after a bounded look, before the
// file is decoded: a huge file of one line costs no memory of its size.
TEST_F(CacheFileTest, AFirstLineThatNeverEndsIsRefusedEarly) {
  dir_.write("zip.dat", std::string(kLongestFirstLine + 1, '1'));
  ZipList list;
  RecordingStatusLine status;
  const Status s = GetZipList(list, zipDat_, status);
  EXPECT_FALSE(s.ok());
  EXPECT_THAT(s.message(), HasSubstr("zip.dat の 1 行目"));
  EXPECT_THAT(s.message(), HasSubstr("65536 バイトを超えても行が終わりません"));
  EXPECT_TRUE(status.captions.empty());
}

// A loaded table has no ZipText; written back, it gives the same file.
TEST_F(CacheFileTest, ALoadedTableWritesBackTheSameFile) {
  const std::string original = EncodeCp932(
      "10001,北海道,,札幌\r\n0600001,北海道,札幌市中央区,北一条西\r\n1000001,東京都,千代田区,"
      "千代田\r\n");
  dir_.write("zip.dat", original);
  ZipList loaded;
  RecordingStatusLine status;
  ASSERT_TRUE(GetZipList(loaded, zipDat_, status).ok());
  ASSERT_TRUE(
      WriteZipDat(loaded, static_cast<std::int32_t>(loaded.size()), dir_ / "again.dat", status)
          .ok());
  // The code as seven digits: 10001 comes back with its leading zeros.
  EXPECT_EQ(dir_.read("again.dat"),
            EncodeCp932("0010001,北海道,,札幌\r\n") + original.substr(original.find("0600001")));
}

TEST_F(CacheFileTest, AnEntryZipDatCannotHoldIsRefusedAndNothingWritten) {
  for (const std::string_view district : {"a,b", "a\"b", " a", "a\t", "\uFFFD"}) {
    SCOPED_TRACE(district);
    ZipList list;
    FillTable(list, {{1000001, "東京都", "千代田区", "千代田", "1000001"},
                     {1000002, "東京都", "千代田区", district, "1000002"}});
    RecordingStatusLine status;
    const Status s = WriteZipDat(list, 2, zipDat_, status);
    EXPECT_FALSE(s.ok());
    EXPECT_TRUE(mentionsNumber(s.message(), 1000002)) << s.message();
    EXPECT_FALSE(fs::exists(zipDat_));
  }
}

TEST_F(CacheFileTest, FailedOrStoppedWriteKeepsEarlierFile) {
  dir_.write("zip.dat", "1000001,a,b,c\r\n");
  ZipList list;
  fill(list, 250);

  RecordingStatusLine stopped;
  stopped.stop = true;
  EXPECT_TRUE(WriteZipDat(list, 250, zipDat_, stopped).stopped());
  EXPECT_EQ(dir_.read("zip.dat"), "1000001,a,b,c\r\n");
  EXPECT_THAT(dir_.names(), ElementsAre("zip.dat"));

  RecordingStatusLine failing;
  const Status s = WriteZipDat(list, 250, dir_ / "no_such_dir" / "zip.dat", failing);
  EXPECT_EQ(s.code(), Status::Code::kError);
  EXPECT_THAT(s.message(), HasSubstr("zip.dat"));
}

TEST_F(CacheFileTest, TheTemporaryZipDatOfAKilledWriteIsRemovedByTheNextLoadOrWrite) {
  ZipList list;
  fill(list, 3);
  NullStatusLine quiet;
  TempFile held(zipDat_);  // a write in progress in another run
  ASSERT_EQ(held.error(), 0);
  const std::string heldName = held.path().filename().string();

  dir_.write(".zip.dat.k1LLed", "a killed write's half");
  ASSERT_TRUE(WriteZipDat(list, 3, zipDat_, quiet).ok());
  EXPECT_THAT(dir_.names(), ElementsAre(heldName, "zip.dat"));

  dir_.write(".zip.dat.k1LLed", "a killed write's half");
  ZipList loaded;
  ASSERT_TRUE(GetZipList(loaded, zipDat_, quiet).ok());
  EXPECT_THAT(dir_.names(), ElementsAre(heldName, "zip.dat"));
}

}  // namespace
}  // namespace quelbin
