// The address book on small fixtures: the answers (every area, the shared
// parts, readings and notes; offices), when the store is rebuilt and when
// not, and the faults that must leave a good store or none.
#include "data/address_book.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "fixtures.h"
#include "platform/cp932.h"
#include "recording_status_line.h"
#include "temp_dir.h"

namespace quelbin {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Builds the path as QUELBIN_TEST_DATA/book/name and returns the whole file, so every fixture
// lives under the same book directory.
std::string fixture(const char* name) {
  return ReadFile(fs::path(QUELBIN_TEST_DATA) / "book" / name);
}

// A fixture written as UTF-8 text, as the postal service ships it: code page
// 932 with CR LF.
std::string cp932Fixture(const char* name) {
  // Puts a carriage return in front of each line feed before encoding, so "a\nb" becomes "a\r\nb";
  // a carriage return already in the fixture is kept, so the fixtures should hold bare line feeds.
  std::string crlf;
  for (char c : fixture(name)) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return EncodeCp932(crlf);
}

std::string areaLine(const char* code, const char* town) {
  // One encoded ken_all line for Chiyoda ward in Tokyo with the given code and town; the
  // malformed-list test passes a six-digit code through here to make a bad line.
  return EncodeCp932(KenAllLine(code, "東京都", "千代田区", town));
}

// Runs a statement on a store, as a user with sqlite3 would.
void execSql(const fs::path& store, const std::string& sql) {
  sqlite3* db = nullptr;
  // ASSERT_EQ inside a void helper returns from the helper only, so a failed open still lets the
  // calling test run on.
  ASSERT_EQ(sqlite3_open(store.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  // The message from sqlite3_exec is streamed only when the statement fails; sqlite3_free on a
  // null pointer does nothing, so freeing unconditionally below is fine.
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
      << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

// Returns the columns of the first result row as text, or an empty vector when the statement fails
// to prepare or yields no row; a NULL column becomes "", so an empty string and NULL compare
// alike.
std::vector<std::string> queryRow(const fs::path& store, const std::string& sql) {
  sqlite3* db = nullptr;
  std::vector<std::string> row;
  sqlite3_open(store.c_str(), &db);
  sqlite3_stmt* s = nullptr;
  // Only one step is taken: later rows are never read, so queries here must either aggregate or
  // pick one row.
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK &&
      sqlite3_step(s) == SQLITE_ROW) {
    for (int i = 0; i < sqlite3_column_count(s); ++i) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
      row.emplace_back(text ? text : "");
    }
  }
  // sqlite3_finalize accepts a null statement, so this also runs when prepare failed.
  sqlite3_finalize(s);
  sqlite3_close(db);
  return row;
}

class AddressBookTest : public ::testing::Test {
 protected:
  // Opens the book of the scratch directory; the status must be ok.
  AddressBook open() {
    AddressBook book;
    RecordingStatusLine status;
    // Warnings are cleared on every open, so warnings_ holds only what the latest open reported.
    warnings_.clear();
    const Status s = OpenAddressBook(book, dir_.path(), status,
                                     [this](const std::string& w) { warnings_.push_back(w); });
    EXPECT_TRUE(s.ok()) << s.message();
    return book;
  }

  // Like open() but hands back the status unchecked, for tests that expect a refusal; it uses a
  // silent status line and still collects warnings.
  Status openStatus(AddressBook& book) {
    NullStatusLine quiet;
    warnings_.clear();
    return OpenAddressBook(book, dir_.path(), quiet,
                           [this](const std::string& w) { warnings_.push_back(w); });
  }

  // Sets a file's time `seconds` after a fixed past moment, so that every
  // step of a test is seen as a change however fast it runs.
  void setTime(const char* name, int seconds) {
    // Times stay in the past: seconds = 0 gives two hours ago and 10 gives ten seconds after that,
    // so a larger argument always means a newer file, whatever the real clock does between steps.
    fs::last_write_time(dir_ / name, fs::file_time_type::clock::now() - std::chrono::hours(2) +
                                         std::chrono::seconds(seconds));
  }

  // Lists names that start with ".quelbin" (rfind at position 0 is a starts-with test); the tests
  // expect this list to be empty after a build, whether it succeeded or failed.
  std::vector<std::string> strayFiles() const {
    std::vector<std::string> out;
    for (const std::string& name : dir_.names()) {
      if (name.rfind(".quelbin", 0) == 0) out.push_back(name);
    }
    return out;
  }

  // Scratch directory for the test's lists and store.
  TempDir dir_;
  std::vector<std::string> warnings_;
};

TEST_F(AddressBookTest, AnswersHoldEveryAreaAndTheSharedParts) {
  dir_.write("ken_all.csv", cp932Fixture("ken_all.txt"));
  dir_.write("jigyosyo.csv", cp932Fixture("jigyosyo.txt"));
  const AddressBook book = open();
  ASSERT_TRUE(book.hasAreas());
  ASSERT_TRUE(book.hasOffices());
  // Counts are of distinct codes: 8 area codes and 2 office codes, even where one code holds
  // several entries.
  EXPECT_EQ(book.areaCodeCount(), 8u);
  EXPECT_EQ(book.officeCodeCount(), 2u);

  const BookAnswer chiyoda = book.areas(1000001);
  ASSERT_TRUE(chiyoda.found());
  EXPECT_EQ(chiyoda.count(), 1u);
  // With a single entry, shared() equals that entry, readings and JIS code included.
  const BookEntry one = chiyoda.shared();
  EXPECT_EQ(std::tie(one.prefecture, one.city, one.town, one.note),
            std::make_tuple("東京都", "千代田区", "千代田", ""));
  EXPECT_EQ(std::tie(one.prefectureKana, one.cityKana, one.townKana, one.jis),
            std::make_tuple("トウキョウト", "チヨダク", "チヨダ", "13101"));
  EXPECT_EQ(chiyoda.entry(0).town, "千代田");

  const BookAnswer kiyosu = book.areas(4520961);
  ASSERT_EQ(kiyosu.count(), 3u);
  const BookEntry k = kiyosu.shared();
  // The three Kiyosu towns differ, so the shared town and its reading are empty, while the common
  // prefecture and city remain.
  EXPECT_EQ(std::tie(k.prefecture, k.city, k.town), std::make_tuple("愛知県", "清須市", ""));
  EXPECT_EQ(k.cityKana, "キヨスシ");
  EXPECT_EQ(k.townKana, "");
  std::vector<std::string> towns, readings;
  for (std::size_t i = 0; i < kiyosu.count(); ++i) {
    towns.emplace_back(kiyosu.entry(i).town);
    readings.emplace_back(kiyosu.entry(i).townKana);
  }
  EXPECT_THAT(towns, ElementsAre("春日明河原", "春日一番割", "春日壱屋敷"));
  EXPECT_THAT(readings, ElementsAre("ハルヒアケガワラ", "ハルヒイチバンワリ", "ハルヒイチヤシキ"));

  // Two prefectures share 498-0000: neither prefecture nor city is claimed.
  const BookAnswer yatomi = book.areas(4980000);
  ASSERT_EQ(yatomi.count(), 2u);
  const BookEntry y = yatomi.shared();
  EXPECT_EQ(std::tie(y.prefecture, y.city, y.jis), std::make_tuple("", "", ""));
  EXPECT_EQ(y.note, "以下に掲載がない場合");
  EXPECT_EQ(yatomi.entry(1).prefecture, "三重県");
  EXPECT_EQ(yatomi.entry(1).city, "桑名郡木曽岬町");

  // One town read two ways: one area, with no reading claimed.
  const BookAnswer yaogi = book.areas(5810027);
  ASSERT_EQ(yaogi.count(), 1u);
  EXPECT_EQ(yaogi.shared().town, "八尾木");
  EXPECT_EQ(yaogi.shared().townKana, "");
  EXPECT_EQ(yaogi.shared().note, "");
  EXPECT_EQ(yaogi.entry(0).townKana, "");

  const BookAnswer okuwa = book.areas(9218046);
  ASSERT_EQ(okuwa.count(), 2u);
  EXPECT_EQ(okuwa.entry(0).town, "大桑町");
  EXPECT_EQ(okuwa.entry(0).note, "ア、イ、ロ甲、和");
  EXPECT_EQ(okuwa.entry(1).town, "三小牛町");
  // Two different towns under one code: the shared town is empty, while each entry keeps its own
  // town and note.
  EXPECT_EQ(okuwa.shared().town, "");

  EXPECT_EQ(book.areas(9806101).shared().town, "中央アエル１階");
  EXPECT_EQ(book.areas(9806101).shared().townKana, "チュウオウアエル１カイ");
  // Areas and offices are looked up apart: 8690198 is only an office code and 1000001 only an area
  // code, so each misses in the other list.
  EXPECT_FALSE(book.areas(9999999).found());
  EXPECT_FALSE(book.areas(8690198).found());
  EXPECT_FALSE(book.offices(1000001).found());

  const BookAnswer company = book.offices(1008799);
  ASSERT_EQ(company.count(), 2u);
  EXPECT_EQ(company.shared().town, "丸の内");
  // The two offices differ in name and street, so both are left empty in the shared part, while
  // the town they share remains.
  EXPECT_EQ(company.shared().office, "");
  EXPECT_EQ(company.shared().street, "");
  EXPECT_EQ(company.entry(0).office, "株式会社　見本商事");
  EXPECT_EQ(company.entry(1).office, "株式会社　見本商事本社");
  EXPECT_EQ(company.entry(1).street, "１−１−２");
  const BookEntry hall = book.offices(8690198).shared();
  EXPECT_EQ(
      std::tie(hall.office, hall.officeKana, hall.city, hall.town, hall.street),
      std::make_tuple("長洲町役場", "ナガスマチヤクバ", "玉名郡長洲町", "大字長洲", "２７６６"));
}

TEST_F(AddressBookTest, TheStoreHoldsTheTablesUsersQuery) {
  dir_.write("ken_all.csv", cp932Fixture("ken_all.txt"));
  dir_.write("jigyosyo.csv", cp932Fixture("jigyosyo.txt"));
  open();
  // The store is written next to the lists, as quelbin.sqlite in the same directory.
  const fs::path store = dir_ / "quelbin.sqlite";
  // Row columns come back as text, so the chome flag reads as "0".
  EXPECT_THAT(queryRow(store,
                       "SELECT prefecture, city, clean_town, note, clean_town_kana, "
                       "chome FROM areas WHERE code = '9218046'"),
              ElementsAre("石川県", "金沢市", "大桑町", "ア、イ、ロ甲、和", "オオクワマチ", "0"));
  // 13 rows against the 8 distinct codes checked above: the areas table keeps more rows than there
  // are codes.
  EXPECT_THAT(queryRow(store, "SELECT count(*) FROM areas"), ElementsAre("13"));
  EXPECT_THAT(queryRow(store,
                       "SELECT office, office_kana, street FROM offices "
                       "WHERE code = '8690198'"),
              ElementsAre("長洲町役場", "ナガスマチヤクバ", "２７６６"));
  // The sources row for the area list records the file name, an empty member for a plain CSV, and
  // the byte size and SHA-256 of the encoded bytes on disk.
  EXPECT_THAT(queryRow(store,
                       "SELECT file, member, size, sha256 FROM sources "
                       "WHERE role = 'areas'"),
              ElementsAre("ken_all.csv", "", std::to_string(cp932Fixture("ken_all.txt").size()),
                          Sha256Hex(cp932Fixture("ken_all.txt"))));
  // The meta table carries the format version as text, equal to kAddressBookVersion.
  EXPECT_THAT(queryRow(store, "SELECT value FROM meta WHERE key = 'format_version'"),
              ElementsAre(std::to_string(kAddressBookVersion)));
}

TEST_F(AddressBookTest, RebuiltWhenAListChangesAndOnlyThen) {
  dir_.write("ken_all.csv", areaLine("1000001", "千代田"));
  setTime("ken_all.csv", 0);
  // The first open builds the store; the later opens with no change to the list reuse it.
  EXPECT_TRUE(open().rebuilt());
  EXPECT_FALSE(open().rebuilt());
  EXPECT_FALSE(open().rebuilt());

  // New bytes and a new time: next month's list.
  dir_.write("ken_all.csv", areaLine("1000001", "皇居"));
  setTime("ken_all.csv", 10);
  AddressBook book = open();
  EXPECT_TRUE(book.rebuilt());
  EXPECT_EQ(book.areas(1000001).shared().town, "皇居");
  EXPECT_FALSE(open().rebuilt());

  // Only the time changes: judged changed, as make would.
  setTime("ken_all.csv", 20);
  EXPECT_TRUE(open().rebuilt());

  // A newer list in the other edition, as an archive, wins.
  dir_.write("utf_ken_all.csv",
             "13101,\"100  \",\"1000001\",\"トウキョウト\",\"チヨダク\",\"チヨダ\",\"東京都\","
             "\"千代田区\",\"丸の内\",0,0,0,0,0,0\r\n");
  setTime("utf_ken_all.csv", 30);
  book = open();
  EXPECT_TRUE(book.rebuilt());
  EXPECT_EQ(book.areas(1000001).shared().town, "丸の内");
  EXPECT_FALSE(book.hasOffices());

  // An office list added, then removed.
  dir_.write("jigyosyo.csv", cp932Fixture("jigyosyo.txt"));
  book = open();
  EXPECT_TRUE(book.rebuilt());
  EXPECT_TRUE(book.hasOffices());
  fs::remove(dir_ / "jigyosyo.csv");
  book = open();
  EXPECT_TRUE(book.rebuilt());
  EXPECT_FALSE(book.hasOffices());
  EXPECT_FALSE(book.offices(8690198).found());
  EXPECT_TRUE(strayFiles().empty());
}

TEST_F(AddressBookTest, NoListsAndNoStoreIsAnEmptyBookWithNothingWritten) {
  AddressBook book = open();
  EXPECT_FALSE(book.hasAreas());
  EXPECT_FALSE(book.hasOffices());
  EXPECT_FALSE(book.areas(1000001).found());
  // With no lists and no store, opening succeeds and the directory stays empty.
  EXPECT_TRUE(dir_.names().empty());

  // An empty jigyosyo.zip lies beside the CSV of the same list; the open still succeeds and the
  // offices come from the CSV.
  dir_.write("jigyosyo.zip", "");  // an office list alone
  dir_.write("jigyosyo.csv", cp932Fixture("jigyosyo.txt"));
  book = open();
  EXPECT_FALSE(book.hasAreas());
  EXPECT_TRUE(book.hasOffices());
  EXPECT_TRUE(book.offices(8690198).found());
}

TEST_F(AddressBookTest, AStoreThatIsNotOursIsRebuiltOrRefusedButNeverDeleted) {
  // Two ways to leave a quelbin.sqlite the book did not write: bytes that are not SQLite at all,
  // and a valid SQLite file with an unrelated table.
  const std::pair<const char*, std::function<void(const fs::path&)>> cases[] = {
      {"not a database", [](const fs::path& p) { std::ofstream(p) << "not a database at all"; }},
      {"another program's database",
       [](const fs::path& p) { execSql(p, "CREATE TABLE t(x); INSERT INTO t VALUES(1);"); }},
  };
  for (const auto& [what, spoil] : cases) {
    SCOPED_TRACE(what);
    // Each case gets its own directory, so no store or list carries over from the other case.
    TempDir dir;
    const fs::path store = dir / "quelbin.sqlite";
    spoil(store);
    const std::string before = ReadFile(store);

    AddressBook book;
    NullStatusLine quiet;
    // With no list to rebuild from, the foreign store is refused, and the check below shows its
    // bytes are untouched.
    const Status refused = OpenAddressBook(book, dir.path(), quiet);
    ASSERT_FALSE(refused.ok());
    EXPECT_THAT(refused.message(), HasSubstr("quelbin.sqlite を住所録として使えません"));
    EXPECT_EQ(ReadFile(store), before);

    // Once a list exists, the same foreign store is replaced by a fresh build.
    dir.write("ken_all.csv", areaLine("1000001", "千代田"));
    const Status rebuilt = OpenAddressBook(book, dir.path(), quiet);
    ASSERT_TRUE(rebuilt.ok()) << rebuilt.message();
    EXPECT_TRUE(book.rebuilt());
    EXPECT_EQ(book.areas(1000001).shared().town, "千代田");
  }
}

TEST_F(AddressBookTest, AStoreOfAnotherVersionIsRebuilt) {
  dir_.write("ken_all.csv", areaLine("1000001", "千代田"));
  open();
  // Changing user_version alone is enough for the next open to rebuild, and the rebuilt store is
  // then reused.
  execSql(dir_ / "quelbin.sqlite", "PRAGMA user_version = 99");
  EXPECT_TRUE(open().rebuilt());
  EXPECT_FALSE(open().rebuilt());
}

TEST_F(AddressBookTest, ADamagedAnswerImageIsRebuilt) {
  dir_.write("ken_all.csv", cp932Fixture("ken_all.txt"));
  open();
  // Three damages to the stored answer data: bytes replaced by four junk bytes, the last 8 bytes
  // cut off, and all rows deleted; each must trigger a rebuild that answers Kiyosu again.
  for (const char* damage :
       {"UPDATE answers SET data = x'00010203'",
        "UPDATE answers SET data = substr(data, 1, length(data) - 8)", "DELETE FROM answers"}) {
    execSql(dir_ / "quelbin.sqlite", damage);
    const AddressBook book = open();
    EXPECT_TRUE(book.rebuilt()) << damage;
    EXPECT_EQ(book.areas(4520961).count(), 3u) << damage;
  }
}

TEST_F(AddressBookTest, AMalformedListLeavesNoStoreOrKeepsThePreviousOne) {
  dir_.write("ken_all.csv", areaLine("1000001", "千代田") + areaLine("100002", "皇居"));
  AddressBook book;
  Status s = openStatus(book);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.message(),
            "ken_all.csv の 2 行目が正しくありません（郵便番号（3 番目の項目）が 7 桁の数字"
            "ではありません）。");
  // A failed first build leaves only the list behind, with no store and no temporary file.
  EXPECT_THAT(dir_.names(), ElementsAre("ken_all.csv"));
  EXPECT_FALSE(book.hasAreas());

  dir_.write("ken_all.csv", areaLine("1000001", "千代田"));
  setTime("ken_all.csv", 0);
  ASSERT_TRUE(open().rebuilt());
  const std::string good = ReadFile(dir_ / "quelbin.sqlite");

  dir_.write("ken_all.csv", areaLine("1000001", "皇居") + "13101,\"100  \",\"1000002\"\r\n");
  setTime("ken_all.csv", 10);
  book = open();
  // The failed rebuild keeps the previous store: no rebuild, the old town, a single warning, and
  // the file byte for byte as before.
  EXPECT_FALSE(book.rebuilt());
  EXPECT_EQ(book.areas(1000001).shared().town, "千代田");
  ASSERT_EQ(warnings_.size(), 1u);
  EXPECT_THAT(warnings_[0], HasSubstr("ken_all.csv の 2 行目が正しくありません（項目が 15 個"));
  EXPECT_THAT(warnings_[0], HasSubstr("前回作った quelbin.sqlite を使います"));
  EXPECT_EQ(ReadFile(dir_ / "quelbin.sqlite"), good);
  EXPECT_TRUE(strayFiles().empty());
}

TEST_F(AddressBookTest, AnUnreadableArchiveIsNamed) {
  // A ZIP local header signature followed by text, so the archive is truncated; the error names
  // the archive and nothing is written.
  dir_.write("utf_ken_all.zip", "PK\x03\x04 cut short");
  AddressBook book;
  const Status s = openStatus(book);
  ASSERT_FALSE(s.ok());
  EXPECT_THAT(s.message(), HasSubstr("utf_ken_all.zip"));
  EXPECT_THAT(dir_.names(), ElementsAre("utf_ken_all.zip"));
}

TEST_F(AddressBookTest, AStoppedBuildLeavesNothing) {
  dir_.write("ken_all.csv", cp932Fixture("ken_all.txt"));
  AddressBook book;
  RecordingStatusLine status;
  // Asks to stop as soon as the caption mentions the writing step, so the build is cut off after
  // reading; the first caption shows the reading step of ken_all.csv.
  status.onPump = [&] { status.stop = status.caption().find("書きこみ") != std::string::npos; };
  EXPECT_TRUE(OpenAddressBook(book, dir_.path(), status).stopped());
  EXPECT_EQ(status.captions.front(), "住所録（quelbin.sqlite）作成中・・・ ken_all.csv 読みこみ");
  // After the stop only the list remains.
  EXPECT_THAT(dir_.names(), ElementsAre("ken_all.csv"));
}

TEST_F(AddressBookTest, BuildersRacingLeaveOneGoodStoreAndNoTemporaryFile) {
  dir_.write("ken_all.csv", cp932Fixture("ken_all.txt"));
  dir_.write("jigyosyo.csv", cp932Fixture("jigyosyo.txt"));
  // Four threads open the same directory at once with no store present.
  constexpr int kBuilders = 4;
  std::vector<AddressBook> books(kBuilders);
  std::vector<Status> results(kBuilders, Status::Ok());
  std::vector<std::thread> threads;
  for (int i = 0; i < kBuilders; ++i) {
    // i is captured by value and the rest by reference; each thread writes only its own slot in
    // books and results.
    threads.emplace_back([&, i] {
      NullStatusLine quiet;
      results[i] = OpenAddressBook(books[i], dir_.path(), quiet);
    });
  }
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < kBuilders; ++i) {
    EXPECT_TRUE(results[i].ok()) << results[i].message();
    EXPECT_EQ(books[i].areas(4520961).count(), 3u);
  }
  // Only the two lists and a single store remain, with no temporary file from any builder.
  EXPECT_THAT(dir_.names(), ElementsAre("jigyosyo.csv", "ken_all.csv", "quelbin.sqlite"));
  const AddressBook after = open();
  // The store left by the race matches the lists, so a later open reuses it and still answers the
  // office code.
  EXPECT_FALSE(after.rebuilt());
  EXPECT_EQ(after.offices(1008799).count(), 2u);
}

}  // namespace
}  // namespace quelbin
