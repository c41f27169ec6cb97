// The start-up rules: which data file is used, what a missing or damaged one
// leads to, and that an import is followed by loads of the same table.
#include "data/startup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fixtures.h"
#include "platform/cp932.h"
#include "recording_status_line.h"
#include "temp_dir.h"
#include "zip_writer.h"

namespace quelbin {
namespace {

using Kind = StartupOutcome::Kind;
using ::testing::HasSubstr;

// Builds one ken_all.csv line for code 1000001 in Tokyo's Chiyoda ward in which only the district
// varies, encoded to code page 932 as the list is shipped; tests join several calls to make a file
// of many lines.
std::string kenAll(const std::string& district) {
  return EncodeCp932(KenAllLine("1000001", "東京都", "千代田区", district));
}

// The message is compared whole, CR LF included, so any change to its wording or its line break
// fails here.
TEST(StartupTest, MissingDataMessageIsExact) {
  EXPECT_EQ(MissingDataMessage(),
            "ken_all.csvが存在しません。\r\n郵政省のサイトからダウンロードしてください。");
}

// With an empty directory the outcome is kMissing; the empty names() shows no zip.dat is made, and
// the empty captions show nothing was read.
TEST(StartupTest, NeitherFileIsMissingDataAndCreatesNothing) {
  TempDir dir;
  ZipList list;
  RecordingStatusLine status;
  EXPECT_EQ(LoadPostalData(list, dir.path(), status).kind, Kind::kMissing);
  EXPECT_TRUE(dir.names().empty());
  EXPECT_TRUE(status.captions.empty());
}

TEST(StartupTest, ZipDatWinsOverKenAll) {
  TempDir dir;
  dir.write("zip.dat", EncodeCp932("1000001,東京都,千代田区,キャッシュ\r\n"));
  // This ken_all.csv is not a valid list, so a ready start showing the cached district proves that
  // zip.dat was used and ken_all.csv was never parsed.
  dir.write("ken_all.csv", "not even a list");
  ZipList list;
  RecordingStatusLine status;
  ASSERT_EQ(LoadPostalData(list, dir.path(), status).kind, Kind::kReady);
  EXPECT_EQ(list[0].District, "キャッシュ");
}

TEST(StartupTest, AnImportIsLoadedBackAsTheSameTable) {
  TempDir dir;
  // The upper-case name is still found, so the lookup ignores ASCII case.
  dir.write("KEN_ALL.CSV", kenAll("千代田") + kenAll("皇居"));  // as the postal service names it
  ZipList imported;
  RecordingStatusLine status;
  ASSERT_EQ(LoadPostalData(imported, dir.path(), status).kind, Kind::kReady);
  // After the import, zip.dat is written beside the list; the names are sorted by byte, which puts
  // upper case first.
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"KEN_ALL.CSV", "zip.dat"}));

  ZipList loaded;
  RecordingStatusLine again;
  ASSERT_EQ(LoadPostalData(loaded, dir.path(), again).kind, Kind::kReady);
  EXPECT_EQ(again.captions.front(), "データファイル（zip.dat）読みこみ中・・・0行目");
  ASSERT_EQ(loaded.size(), imported.size());
  for (std::size_t i = 0; i < loaded.size(); ++i) {
    EXPECT_EQ(loaded[i].ZipNum, imported[i].ZipNum);
    EXPECT_EQ(loaded[i].District, imported[i].District);
    // Only the loaded table is checked for an empty ZipText, since a load of zip.dat leaves it
    // empty.
    EXPECT_TRUE(loaded[i].ZipText.empty());
  }
}

TEST(StartupTest, ADamagedZipDatAloneFailsNamingItsLine) {
  TempDir dir;
  // The second line has only two fields; with no ken_all.csv to rebuild from, the start fails.
  dir.write("zip.dat", EncodeCp932("1000001,東京都,千代田区,千代田\r\n1000002,東京都\r\n"));
  ZipList list;
  RecordingStatusLine status;
  const StartupOutcome outcome = LoadPostalData(list, dir.path(), status);
  EXPECT_EQ(outcome.kind, Kind::kFailed);
  EXPECT_THAT(outcome.message, HasSubstr("zip.dat の 2 行目"));
  // The one good line read before the damaged one stays in the list.
  EXPECT_EQ(list.size(), 1u);
}

TEST(StartupTest, ADamagedZipDatIsRebuiltFromKenAllAfterANotice) {
  TempDir dir;
  dir.write("zip.dat", EncodeCp932("1000001,東京都,千代田区,千代\r\n100"));  // cut short
  dir.write("ken_all.csv", kenAll("千代田"));
  ZipList list;
  RecordingStatusLine status;
  std::vector<std::string> notices;
  StartupOptions options;
  // The check inside the sink requires the notice to come while no caption, or only a data-file
  // caption, stands, so it is given before any import caption.
  options.warn = [&](const std::string& text) {
    notices.push_back(text);
    EXPECT_TRUE(status.captions.empty() || status.caption().rfind("データファイル", 0) == 0);
  };
  ASSERT_EQ(LoadPostalData(list, dir.path(), status, options).kind, Kind::kReady);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_THAT(notices[0], HasSubstr("zip.dat の 2 行目"));
  // The rebuilt cache holds only what the import produced, and the damaged lines are gone.
  EXPECT_EQ(DecodeCp932(dir.read("zip.dat")), "1000001,東京都,千代田区,千代田\r\n");
  EXPECT_EQ(list[0].District, "千代田");
}

// What does not stop a start leaves by one road, the sink, as it happens:
// the damaged zip.dat that is rebuilt, then the imported table that cannot
// be saved (a byte that is not code page 932). The outcome holds no message,
// only that zip.dat was not saved.
TEST(StartupTest, EveryWarningOfAStartGoesToTheSinkInOrder) {
  TempDir dir;
  // The cache line lacks its district field, which is the first warning's cause.
  dir.write("zip.dat", EncodeCp932("1000001,東京都,千代田区\r\n"));  // a field short
  // The second list line has a 0xFF byte in field 7, the prefecture; that byte is what keeps the
  // imported table from being saved.
  dir.write("ken_all.csv", EncodeCp932(KenAllLine("1000001", "東京都", "千代田区", "千代")) +
                               "13101,\"100  \",\"1000002\",\"a\",\"b\",\"c\",\"\xFF\"," +
                               EncodeCp932("\"千代田区\",\"皇居\",0,0,0,0,0,0\r\n"));
  ZipList list;
  RecordingStatusLine status;
  std::vector<std::string> warnings;
  StartupOptions options;
  options.warn = [&](const std::string& text) { warnings.push_back(text); };
  const StartupOutcome outcome = LoadPostalData(list, dir.path(), status, options);
  EXPECT_EQ(outcome.kind, Kind::kReady);
  EXPECT_TRUE(outcome.unsaved);
  EXPECT_EQ(outcome.message, "");
  // Exactly two warnings arrive, in the order the problems are met: first the damaged cache, then
  // the unsavable import.
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_THAT(warnings[0], HasSubstr("zip.dat の 1 行目"));
  EXPECT_THAT(warnings[0], HasSubstr("ken_all.csv から zip.dat を作り直します。"));
  EXPECT_THAT(warnings[1], HasSubstr("ken_all.csv の 2 行目"));
  EXPECT_THAT(warnings[1], HasSubstr("zip.dat は保存されませんでした。"));
  // The line with the bad byte is still loaded, so the table has both entries.
  EXPECT_EQ(list.size(), 2u);

  // Without a sink they are dropped, and the start is the same.
  ZipList quiet;
  RecordingStatusLine quietStatus;
  // This start passes no options, and so no sink; kind, unsaved and message are the same as when
  // warnings were heard.
  const StartupOutcome unheard = LoadPostalData(quiet, dir.path(), quietStatus);
  EXPECT_EQ(unheard.kind, Kind::kReady);
  EXPECT_TRUE(unheard.unsaved);
  EXPECT_EQ(unheard.message, "");
}

// The cache is rewritten under the name it was found by, so that a
// differently-cased one is replaced rather than joined by a second file.
TEST(StartupTest, RebuildImportsEvenWhenZipDatLoadsAndKeepsItsName) {
  // The cache is written under each casing in turn, with ken_all.csv beside it in every case.
  for (const std::string name : {"zip.dat", "ZIP.DAT", "Zip.Dat"}) {
    TempDir dir;
    dir.write(name, EncodeCp932("1000001,東京都,千代田区,古い\r\n"));
    dir.write("ken_all.csv", kenAll("新しい"));
    ZipList list;
    RecordingStatusLine status;
    StartupOptions options;
    // rebuild forces the import even though the cache below loads without fault.
    options.rebuild = true;
    ASSERT_EQ(LoadPostalData(list, dir.path(), status, options).kind, Kind::kReady);
    EXPECT_EQ(list[0].District, "新しい");
    EXPECT_EQ(DecodeCp932(dir.read(name)), "1000001,東京都,千代田区,新しい\r\n") << name;
    // Exactly two names are expected, the cache's own casing and ken_all.csv, so a second,
    // differently-cased zip.dat would fail this check.
    std::vector<std::string> expected = {name, "ken_all.csv"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dir.names(), expected) << name;
  }
}

// Bytes that are not code page 932 are named, and the answer is the same at
// every start: no cache is written that would hold "?" in their place.
TEST(StartupTest, InvalidBytesAnswerTheSameAtEveryStart) {
  TempDir dir;
  dir.write("ken_all.csv", EncodeCp932(KenAllLine("1000001", "東京都", "千代田区", "千代")) +
                               "13101,\"100  \",\"1000002\",\"a\",\"b\",\"c\",\"" +
                               EncodeCp932("東") + "\xFF\"," +
                               EncodeCp932("\"千代田区\",\"皇居\",0,0,0,0,0,0\r\n"));
  // Two starts run against the same directory; the second gives the same answer only because the
  // first wrote no cache.
  for (int start = 0; start < 2; ++start) {
    ZipList list;
    RecordingStatusLine status;
    std::vector<std::string> warnings;
    StartupOptions options;
    options.warn = [&](const std::string& text) { warnings.push_back(text); };
    const StartupOutcome outcome = LoadPostalData(list, dir.path(), status, options);
    ASSERT_EQ(outcome.kind, Kind::kReady);
    EXPECT_TRUE(outcome.unsaved);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_THAT(warnings[0], HasSubstr("ken_all.csv の 2 行目"));
    ASSERT_EQ(list.size(), 2u);
    // The invalid byte is shown as U+FFFD after the character that did decode.
    EXPECT_EQ(list[1].Prefecture, "東\uFFFD") << "start " << start;
    EXPECT_EQ(dir.names(), std::vector<std::string>{"ken_all.csv"});
  }
}

// The postal service's UTF-8 edition under the old name would be read as
// mojibake and cached; it is refused, naming the name it belongs under.
TEST(StartupTest, TheUtf8EditionUnderTheOldNameIsRefused) {
  TempDir dir;
  // KenAllLine is left unencoded here, so the file holds UTF-8 bytes under the code page 932 name.
  dir.write("ken_all.csv", KenAllLine("1000001", "東京都", "千代田区", "千代田"));
  ZipList list;
  RecordingStatusLine status;
  const StartupOutcome outcome = LoadPostalData(list, dir.path(), status);
  EXPECT_EQ(outcome.kind, Kind::kFailed);
  EXPECT_THAT(outcome.message, HasSubstr("utf_ken_all.csv"));
  // Nothing is written when the list is refused.
  EXPECT_EQ(dir.names(), std::vector<std::string>{"ken_all.csv"});
}

TEST(StartupTest, AStoppedRebuildLeavesThePreviousZipDat) {
  TempDir dir;
  const std::string old = EncodeCp932("1000001,東京都,千代田区,古い\r\n");
  dir.write("zip.dat", old);
  std::string list;
  // 300 lines give the rebuild enough work for pumps to come while zip.dat is being written.
  for (int i = 0; i < 300; ++i) list += kenAll("新" + std::to_string(i));
  dir.write("ken_all.csv", list);
  ZipList table;
  RecordingStatusLine status;
  // A stop is requested at the first pump whose caption contains 書きこみ, so the rebuild stops during
  // the write itself.
  status.onPump = [&] { status.stop = status.caption().find("書きこみ") != std::string::npos; };
  StartupOptions options;
  options.rebuild = true;
  EXPECT_EQ(LoadPostalData(table, dir.path(), status, options).kind, Kind::kStopped);
  // The previous zip.dat keeps its exact bytes, and the names show that no partly written file is
  // left beside it.
  EXPECT_EQ(dir.read("zip.dat"), old);
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"ken_all.csv", "zip.dat"}));
}

TEST(StartupTest, KenAllZipIsImportedAsTheFileWouldBeWhenKenAllIsAbsent) {
  std::string list;
  // 250 lines cycling through seven districts, plus one Hokkaido line, give both runs enough lines
  // to compare captions and output.
  for (int i = 0; i < 250; ++i) list += kenAll("町" + std::to_string(i % 7));
  list += EncodeCp932(KenAllLine("0600000", "北海道", "札幌市中央区", "以下に掲載がない場合"));

  TempDir plain;
  plain.write("KEN_ALL.CSV", list);
  ZipList fromFile;
  RecordingStatusLine fileStatus;
  ASSERT_EQ(LoadPostalData(fromFile, plain.path(), fileStatus).kind, Kind::kReady);

  TempDir zipped;
  // The same bytes are stored in an archive under KEN_ALL.CSV, in a directory that holds no plain
  // list.
  ASSERT_TRUE(WriteZip(zipped / "ken_all.zip", {{"KEN_ALL.CSV", list}}));
  ZipList fromArchive;
  RecordingStatusLine archiveStatus;
  ASSERT_EQ(LoadPostalData(fromArchive, zipped.path(), archiveStatus).kind, Kind::kReady);

  // Reading from the archive must give the same zip.dat bytes and the same captions as reading the
  // plain file.
  EXPECT_EQ(zipped.read("zip.dat"), plain.read("zip.dat"));
  EXPECT_EQ(archiveStatus.captions, fileStatus.captions);
  EXPECT_EQ(fromArchive.size(), fromFile.size());
}

TEST(StartupTest, KenAllCsvWinsOverKenAllZip) {
  TempDir dir;
  dir.write("ken_all.csv", kenAll("ファイル"));
  // The archive's entry has a different district, so the district read back shows which source
  // won.
  ASSERT_TRUE(WriteZip(dir / "ken_all.zip", {{"ken_all.csv", kenAll("アーカイブ")}}));
  ZipList list;
  RecordingStatusLine status;
  ASSERT_EQ(LoadPostalData(list, dir.path(), status).kind, Kind::kReady);
  EXPECT_EQ(list[0].District, "ファイル");
}

TEST(StartupTest, AKenAllZipWithoutTheListFailsNamingIt) {
  TempDir dir;
  // The archive holds only an unrelated entry.
  ASSERT_TRUE(WriteZip(dir / "ken_all.zip", {{"readme.txt", "hello"}}));
  ZipList list;
  RecordingStatusLine status;
  const StartupOutcome outcome = LoadPostalData(list, dir.path(), status);
  EXPECT_EQ(outcome.kind, Kind::kFailed);
  // The message is compared exactly, and the names show that no zip.dat is created.
  EXPECT_EQ(outcome.message, "ken_all.zip に ken_all.csv がありません。");
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"ken_all.zip"}));
}

}  // namespace
}  // namespace quelbin
