// The address book on the postal service's May 2026 lists, when they lie
// beside the clone: both editions of the area list give the same records,
// and the store built from all three answers with the known counts.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "data/address_book.h"
#include "data/book_sources.h"
#include "data/startup.h"
#include "fixtures.h"
#include "platform/archive_file.h"
#include "recording_status_line.h"
#include "temp_dir.h"

namespace quelbin {
namespace {

namespace fs = std::filesystem;

// Every test is skipped when RealDataDir() gives an empty path; otherwise real_ is the folder that
// holds the real lists.
class AddressBookRealTest : public ::testing::Test {
 protected:
  void SetUp() override {
    real_ = RealDataDir();
    if (real_.empty()) {
      GTEST_SKIP() << "the postal service's files are not beside the clone (" << QUELBIN_REAL_DATA
                   << ")";
    }
  }

  // The book of a scratch directory holding links to the given real files.
  AddressBook open(const TempDir& dir, std::initializer_list<const char*> names) {
    // The lists are linked, not copied, so each test sees them under their own names without
    // duplicating them. EXPECT is used below because gtest's ASSERT works only in functions that
    // return void.
    for (const char* name : names) fs::create_symlink(real_ / name, dir / name);
    AddressBook book;
    NullStatusLine quiet;
    const Status opened = OpenAddressBook(book, dir.path(), quiet);
    EXPECT_TRUE(opened.ok()) << opened.message();
    return book;
  }

  // A source that names a real file directly, with the edition the caller says it is.
  BookSource plain(const char* name, SourceEdition edition) const {
    BookSource source;
    source.edition = edition;
    source.path = real_ / name;
    return source;
  }

  fs::path real_;
};

TEST_F(AddressBookRealTest, BothEditionsGiveIdenticalAreaRecords) {
  AreaTable split, whole;
  std::string hash;
  std::vector<std::string> warnings;
  const BookWarnings warn = [&](const std::string& w) { warnings.push_back(w); };
  // hash is written by each read. Only the value left by the first read, the Shift-JIS edition, is
  // checked against its known SHA-256.
  ASSERT_TRUE(ReadAreaSource(plain("KEN_ALL.CSV", SourceEdition::kKenAll), split, hash, warn).ok());
  EXPECT_EQ(hash, "74487fd2855aa534640f4ec5691ca7fe7832279a0929ff559586e96d612c67b1");
  ASSERT_TRUE(
      ReadAreaSource(plain("utf_ken_all.csv", SourceEdition::kUtfKenAll), whole, hash, warn).ok());
  // front() is evaluated only when the expectation fails, that is, only when warnings is not
  // empty.
  EXPECT_TRUE(warnings.empty()) << warnings.front();

  // Both editions give the same number of records. They are compared field by field in order, and
  // ASSERT stops at the first record that differs so that only one is reported.
  ASSERT_EQ(split.records.size(), 124511u);
  ASSERT_EQ(whole.records.size(), 124511u);
  for (std::size_t i = 0; i < whole.records.size(); ++i) {
    const AreaRecord& a = split.records[i];
    const AreaRecord& b = whole.records[i];
    ASSERT_TRUE(a.codeText == b.codeText && a.jis == b.jis && a.oldCode == b.oldCode &&
                a.prefectureKana == b.prefectureKana && a.cityKana == b.cityKana &&
                a.townKana == b.townKana && a.prefecture == b.prefecture && a.city == b.city &&
                a.town == b.town && a.cleanTown == b.cleanTown && a.note == b.note &&
                a.cleanTownKana == b.cleanTownKana && a.flags == b.flags)
        << "record " << i << " (" << b.codeText << "): " << a.town << " / " << a.townKana
        << " against " << b.town << " / " << b.townKana;
  }

  // After cleaning, no town keeps the full-width brackets or the listed note phrases, and no town
  // reading keeps the bracket or the listed kana phrase.
  for (const AreaRecord& r : whole.records) {
    for (std::string_view bad : {"（", "）", "以下に掲載", "がくる場合"}) {
      EXPECT_EQ(r.cleanTown.find(bad), std::string_view::npos) << r.codeText << " " << r.town;
    }
    for (std::string_view bad : {"（", "ノツギニ"}) {
      EXPECT_EQ(r.cleanTownKana.find(bad), std::string_view::npos) << r.codeText << " " << r.town;
    }
  }
}

TEST_F(AddressBookRealTest, ArchivesHoldTheSameListsAsThePlainFiles) {
  for (auto [archive, member, sha] :
       {std::tuple{"ken_all.zip", "ken_all.csv",
                   "74487fd2855aa534640f4ec5691ca7fe7832279a0929ff559586e96d612c67b1"},
        std::tuple{"utf_ken_all.zip", "utf_ken_all.csv",
                   "352edb6dc0955de6f3ae83ee5afd0a277de8c4d1afcd94d8d662a95d130ff1c3"},
        std::tuple{"jigyosyo.zip", "jigyosyo.csv",
                   "ffb0d8035163c100b0ec09ad538c3b6323c1e50d1d9a9470b8d12a7bff9754a7"}}) {
    std::string bytes;
    // Each archive's member, read through the archive reader, must hash to the same SHA-256 as its
    // plain file.
    const Status read = ReadArchiveMember(real_ / archive, member, bytes);
    ASSERT_TRUE(read.ok()) << read.message();
    EXPECT_EQ(Sha256Hex(bytes), sha) << archive;
  }
}

TEST_F(AddressBookRealTest, TheStoreAnswersWithTheKnownCounts) {
  TempDir dir;
  const AddressBook book = open(dir, {"utf_ken_all.zip", "jigyosyo.zip"});
  ASSERT_TRUE(book.hasAreas());
  ASSERT_TRUE(book.hasOffices());

  // Of the 120680 area codes, 119413 answer one entry and the other 1267 answer more; 104 office
  // codes are shared by more than one office.
  ASSERT_EQ(book.areaCodeCount(), 120680u);
  std::size_t single = 0;
  for (std::size_t i = 0; i < book.areaCodeCount(); ++i) {
    single += book.areas(book.areaCode(i)).count() == 1;
  }
  EXPECT_EQ(single, 119413u);
  EXPECT_EQ(book.areaCodeCount() - single, 1267u);

  std::size_t sharedOffices = 0;
  for (std::size_t i = 0; i < book.officeCodeCount(); ++i) {
    sharedOffices += book.offices(book.officeCode(i)).count() > 1;
  }
  EXPECT_EQ(sharedOffices, 104u);

  // As these cases show, shared() holds what the entries have in common. The 66 entries of 4520961
  // differ in town, so its shared town is empty, and 4980000 spans two prefectures, so its
  // prefecture and city are both empty.
  const BookAnswer kiyosu = book.areas(4520961);
  ASSERT_TRUE(kiyosu.found());
  EXPECT_EQ(kiyosu.count(), 66u);
  EXPECT_EQ(kiyosu.shared().prefecture, "愛知県");
  EXPECT_EQ(kiyosu.shared().city, "清須市");
  EXPECT_EQ(kiyosu.shared().town, "");
  EXPECT_EQ(kiyosu.entry(0).town, "春日明河原");
  EXPECT_EQ(kiyosu.entry(0).townKana, "ハルヒアケガワラ");

  const BookEntry twoPrefectures = book.areas(4980000).shared();
  EXPECT_EQ(twoPrefectures.prefecture, "");
  EXPECT_EQ(twoPrefectures.city, "");

  const BookAnswer chiyoda = book.areas(1000001);
  EXPECT_EQ(chiyoda.count(), 1u);
  EXPECT_EQ(chiyoda.shared().prefecture, "東京都");
  EXPECT_EQ(chiyoda.shared().city, "千代田区");
  EXPECT_EQ(chiyoda.shared().town, "千代田");
  EXPECT_EQ(chiyoda.shared().townKana, "チヨダ");
  EXPECT_EQ(chiyoda.entry(0).town, "千代田");

  // Each of these codes answers a single town that has no reading.
  for (auto [code, town] : {std::pair{5810027, "八尾木"}, std::pair{6730012, "和坂"}}) {
    const BookAnswer a = book.areas(code);
    EXPECT_EQ(a.count(), 1u) << code;
    EXPECT_EQ(a.shared().town, town) << code;
    EXPECT_EQ(a.shared().townKana, "") << code;
  }

  const BookAnswer merged = book.areas(9218046);
  ASSERT_EQ(merged.count(), 2u);
  EXPECT_EQ(merged.entry(0).town, "大桑町");
  EXPECT_EQ(merged.entry(1).town, "三小牛町");

  EXPECT_EQ(book.areas(7613110).shared().town, "");
  EXPECT_EQ(book.areas(5220317).shared().town, "一円");
  EXPECT_EQ(book.areas(9806101).shared().town, "中央アエル１階");
  // 8690198 is not an area code; it answers only as an office code, the town hall below.
  EXPECT_FALSE(book.areas(8690198).found());

  const BookAnswer townHall = book.offices(8690198);
  ASSERT_TRUE(townHall.found());
  EXPECT_EQ(townHall.shared().office, "長洲町役場");
  EXPECT_EQ(townHall.shared().officeKana, "ナガスマチヤクバ");
  EXPECT_EQ(townHall.shared().street, "２７６６");
}

// The first open builds the store from all three lists. A second OpenAddressBook on the same
// folder loads it without rebuilding, and the last of 4520961's 66 entries (index 65) reads the
// same from both.
TEST_F(AddressBookRealTest, AllThreeFilesBuildOnceAndThenLoad) {
  TempDir dir;
  const AddressBook built = open(dir, {"KEN_ALL.CSV", "utf_ken_all.csv", "JIGYOSYO.CSV"});
  EXPECT_TRUE(built.rebuilt());
  AddressBook loaded;
  NullStatusLine quiet;
  ASSERT_TRUE(OpenAddressBook(loaded, dir.path(), quiet).ok());
  EXPECT_FALSE(loaded.rebuilt());
  ASSERT_EQ(loaded.areaCodeCount(), built.areaCodeCount());
  EXPECT_EQ(loaded.areas(4520961).entry(65).town, built.areas(4520961).entry(65).town);
}

TEST_F(AddressBookRealTest, TheWindowImportsKenAllZipIntoTheKnownZipDat) {
  TempDir dir;
  fs::create_symlink(real_ / "ken_all.zip", dir / "ken_all.zip");
  ZipList list;
  NullStatusLine quiet;
  // Loading from ken_all.zip alone must reach kReady and write a zip.dat whose SHA-256 is the
  // known one.
  ASSERT_EQ(LoadPostalData(list, dir.path(), quiet).kind, StartupOutcome::Kind::kReady);
  EXPECT_EQ(Sha256Hex(ReadFile(dir / "zip.dat")),
            "ea51f70a0128467cc6e38fa3295495e966dc75f52735dd65a44bd56eed3a7093");
}

}  // namespace
}  // namespace quelbin
