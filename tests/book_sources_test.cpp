// Reading the postal service's lists for the address book: which file is
// used, archives read in place, split records merged, readings widened, and
// the faults that stop a build.
#include "data/book_sources.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures.h"
#include "platform/cp932.h"
#include "temp_dir.h"
#include "zip_writer.h"

namespace quelbin {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// The fixtures' area list in the split edition as it lies on disk: code page
// 932 with CR LF.
std::string kenAllBytes() {
  // The fixture is kept as UTF-8 with LF; a CR is put before each LF and the result is encoded to
  // code page 932, the form the split edition has on disk.
  std::string text = ReadFile(fs::path(QUELBIN_TEST_DATA) / "book" / "ken_all.txt");
  std::string crlf;
  for (char c : text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return EncodeCp932(crlf);
}

// The UTF-8 edition's fixture is used byte for byte, with no conversion.
std::string utfKenAllBytes() {
  return ReadFile(fs::path(QUELBIN_TEST_DATA) / "book" / "utf_ken_all.csv");
}

// member stays empty unless given; the bad-archive cases give ken_all.csv as the entry to look for
// inside the file.
BookSource sourceAt(const fs::path& path, SourceEdition edition, std::string member = {}) {
  BookSource s;
  s.edition = edition;
  s.path = path;
  s.member = std::move(member);
  return s;
}

// Half-width katakana, ASCII digits and punctuation become full width. A half-width voicing mark
// folds into the kana before it when a voiced form exists (ｶﾞ to ガ, ｳﾞ to ヴ), the half-width space
// becomes an ideographic space, and text already in full width is unchanged.
TEST(WidenReadingTest, HalfWidthAndAsciiBecomeFullWidth) {
  const std::pair<const char*, const char*> cases[] = {
      {"ｶﾞｯｺｳ", "ガッコウ"},
      {"ﾊﾟﾋﾟﾌﾟﾍﾟﾎﾟ", "パピプペポ"},
      {"ﾂﾞﾃﾞﾄﾞﾊﾞﾎﾞ", "ヅデドバボ"},
      {"ｳﾞｨ", "ヴィ"},
      {"ｱﾞ", "ア゛"},  // no voiced form: the mark stays beside it
      {"ﾁｭｳｵｳｱｴﾙ(1ｶｲ)", "チュウオウアエル（１カイ）"},
      {"5363-7-8ﾊﾞﾝﾁ", "５３６３−７−８バンチ"},
      {"ｵｵｴ(2ﾁｮｳﾒ<651､662ﾊﾞﾝﾁ>ｲｶﾞｲ)", "オオエ（２チョウメ＜６５１、６６２バンチ＞イガイ）"},
      {"(ｶﾌﾞ) ﾐﾎﾝ.ｺｰﾎﾟ", "（カブ）　ミホン．コーポ"},
      {"トウキョウト", "トウキョウト"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(WidenReading(in), out) << in;
}

// The fullwidth hyphen-minus becomes the minus sign and the fullwidth tilde becomes the wave dash;
// a name with neither comes back as given.
TEST(NormalizeNameTest, WaveDashAndMinusAsTheUtf8EditionWritesThem) {
  EXPECT_EQ(NormalizeName("川下（５３６３－７～８番地）"), "川下（５３６３−７〜８番地）");
  EXPECT_EQ(NormalizeName("千代田"), "千代田");
}

class BookSourcesTest : public ::testing::Test {
 protected:
  // Sets a file's modification time to an hour ago plus `minutes`, so every time set lies in the
  // past and more minutes mean a newer file.
  void setTime(const std::string& name, int minutes) {
    fs::last_write_time(dir_ / name, fs::file_time_type::clock::now() - std::chrono::hours(1) +
                                         std::chrono::minutes(minutes));
  }
  TempDir dir_;
};

// Reads the same thirteen records from both editions into two tables. hash is filled by each read,
// so it is checked before the second read overwrites it.
TEST_F(BookSourcesTest, BothEditionsGiveTheSameRecords) {
  dir_.write("KEN_ALL.CSV", kenAllBytes());
  dir_.write("utf_ken_all.csv", utfKenAllBytes());
  AreaTable split, whole;
  std::string hash;
  std::vector<std::string> warnings;
  const BookWarnings warn = [&](const std::string& w) { warnings.push_back(w); };
  ASSERT_TRUE(
      ReadAreaSource(sourceAt(dir_ / "KEN_ALL.CSV", SourceEdition::kKenAll), split, hash, warn)
          .ok());
  EXPECT_EQ(hash, Sha256Hex(kenAllBytes()));
  ASSERT_TRUE(ReadAreaSource(sourceAt(dir_ / "utf_ken_all.csv", SourceEdition::kUtfKenAll), whole,
                             hash, warn)
                  .ok());
  EXPECT_TRUE(warnings.empty());

  ASSERT_EQ(split.records.size(), 13u);
  ASSERT_EQ(whole.records.size(), 13u);
  for (std::size_t i = 0; i < whole.records.size(); ++i) {
    const AreaRecord& a = split.records[i];
    const AreaRecord& b = whole.records[i];
    // line is left out of the comparison because the split edition's merged records take two
    // lines, as okuwa below shows.
    EXPECT_TRUE(a.code == b.code && a.codeText == b.codeText && a.jis == b.jis &&
                a.oldCode == b.oldCode && a.prefectureKana == b.prefectureKana &&
                a.cityKana == b.cityKana && a.townKana == b.townKana &&
                a.prefecture == b.prefecture && a.city == b.city && a.town == b.town &&
                a.cleanTown == b.cleanTown && a.note == b.note &&
                a.cleanTownKana == b.cleanTownKana && a.flags == b.flags)
        << "record " << i << ": " << a.town << " " << a.townKana << " against " << b.town << " "
        << b.townKana;
  }

  // A record split over two lines, and one whose continuation repeats the
  // first line's reading (which adds nothing).
  const AreaRecord& okuwa = split.records[6];
  EXPECT_EQ(okuwa.town, "大桑町（ア、イ、ロ甲、和）");
  EXPECT_EQ(okuwa.townKana, "オオクワマチ（ア、イ、ロコウ、ワ）");
  EXPECT_EQ(okuwa.cleanTown, "大桑町");
  EXPECT_EQ(okuwa.line, 7);
  EXPECT_EQ(split.records[7].line, 9);
  // The continuation adds to the name, but its reading repeats the first line's, so the reading
  // stays イッチョウメ only once.
  EXPECT_EQ(split.records[8].townKana, "イッチョウメ");
  EXPECT_EQ(split.records[8].town, "一町目（大宮通椹木町下る、丸太町通大宮東入）");
  EXPECT_EQ(split.records[12].town, "川下（５３６３−７〜８番地）");
}

// The first line opens a parenthesis that the next line, which has another code, never closes, and
// the last line opens one at the end of the text. Each is kept as one record with a warning naming
// its line, and cleanTown still drops the part in parentheses.
TEST_F(BookSourcesTest, AnUnclosedRecordIsKeptAsItIsWithAWarning) {
  const std::string text =
      "01224,\"066  \",\"0660005\",\"ﾎｯｶｲﾄﾞｳ\",\"ﾁﾄｾｼ\",\"ｷｮｳﾜ(88-2､\",\"北海道\",\"千歳市\","
      "\"協和（８８－２、\",1,0,0,0,0,0\r\n"
      "01224,\"066  \",\"0660006\",\"ﾎｯｶｲﾄﾞｳ\",\"ﾁﾄｾｼ\",\"ｷｮｳﾜ\",\"北海道\",\"千歳市\","
      "\"協和\",0,0,0,0,0,0\r\n"
      "01224,\"066  \",\"0660007\",\"ﾎｯｶｲﾄﾞｳ\",\"ﾁﾄｾｼ\",\"ﾗｽﾄ(\",\"北海道\",\"千歳市\","
      "\"最後（\",0,0,0,0,0,0\r\n";
  AreaTable table;
  std::vector<std::string> warnings;
  ASSERT_TRUE(
      ParseAreaText(text, SourceEdition::kKenAll, "ken_all.csv", table, [&](const std::string& w) {
        warnings.push_back(w);
      }).ok());
  ASSERT_EQ(table.records.size(), 3u);
  EXPECT_EQ(table.records[0].town, "協和（８８−２、");
  EXPECT_EQ(table.records[0].cleanTown, "協和");
  EXPECT_EQ(table.records[1].town, "協和");
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_THAT(warnings[0], HasSubstr("ken_all.csv の 1 行目"));
  EXPECT_THAT(warnings[1], HasSubstr("ken_all.csv の 3 行目"));
}

TEST_F(BookSourcesTest, MalformedLinesStopWithFileAndLine) {
  const std::string good =
      "13101,\"100  \",\"1000001\",\"ﾄｳｷｮｳﾄ\",\"ﾁﾖﾀﾞｸ\",\"ﾁﾖﾀﾞ\",\"東京都\",\"千代田区\","
      "\"千代田\",0,0,0,0,0,0\r\n";
  // The four faults are fourteen fields, a six-digit code, a letter O inside the code, and a
  // non-number in the twelfth field.
  const std::pair<std::string, const char*> cases[] = {
      {"13101,\"100  \",\"1000001\",\"ﾄｳｷｮｳﾄ\",\"ﾁﾖﾀﾞｸ\",\"ﾁﾖﾀﾞ\",\"東京都\",\"千代田区\","
       "\"千代田\",0,0,0,0,0\r\n",
       "項目が 15 個ではありません"},
      {"13101,\"100  \",\"100001\",\"ﾄｳｷｮｳﾄ\",\"ﾁﾖﾀﾞｸ\",\"ﾁﾖﾀﾞ\",\"東京都\",\"千代田区\","
       "\"千代田\",0,0,0,0,0,0\r\n",
       "7 桁の数字ではありません"},
      {"13101,\"100  \",\"10000O1\",\"ﾄｳｷｮｳﾄ\",\"ﾁﾖﾀﾞｸ\",\"ﾁﾖﾀﾞ\",\"東京都\",\"千代田区\","
       "\"千代田\",0,0,0,0,0,0\r\n",
       "7 桁の数字ではありません"},
      {"13101,\"100  \",\"1000001\",\"ﾄｳｷｮｳﾄ\",\"ﾁﾖﾀﾞｸ\",\"ﾁﾖﾀﾞ\",\"東京都\",\"千代田区\","
       "\"千代田\",0,0,x,0,0,0\r\n",
       "12 番目の項目が"},
  };
  for (const auto& [bad, reason] : cases) {
    for (SourceEdition edition : {SourceEdition::kKenAll, SourceEdition::kUtfKenAll}) {
      AreaTable table;
      const Status s = ParseAreaText(good + bad + good, edition, "ken_all.csv", table, {});
      ASSERT_FALSE(s.ok()) << bad;
      EXPECT_THAT(s.message(), HasSubstr("ken_all.csv の 2 行目が正しくありません"));
      EXPECT_THAT(s.message(), HasSubstr(reason));
      EXPECT_TRUE(table.records.empty());
    }
  }
}

TEST_F(BookSourcesTest, OfficesHaveWideReadingsAndTheirOwnFieldCount) {
  dir_.write("JIGYOSYO.CSV",
             EncodeCp932(ReadFile(fs::path(QUELBIN_TEST_DATA) / "book" / "jigyosyo.txt")));
  OfficeTable table;
  std::string hash;
  ASSERT_TRUE(
      ReadOfficeSource(sourceAt(dir_ / "JIGYOSYO.CSV", SourceEdition::kJigyosyo), table, hash)
          .ok());
  ASSERT_EQ(table.records.size(), 3u);
  const OfficeRecord& r = table.records[1];
  EXPECT_EQ(r.code, 1008799);
  EXPECT_EQ(r.officeKana, "（カブ）　ミホンショウジ");
  EXPECT_EQ(r.office, "株式会社　見本商事");
  EXPECT_EQ(r.street, "１−１−１");
  EXPECT_EQ(r.multiple, 1);
  EXPECT_EQ(r.line, 2);

  const Status s = ParseOfficeText(
      "43368,\"ﾅｶﾞｽﾏﾁﾔｸﾊﾞ\",\"長洲町役場\",\"熊本県\",\"玉名郡長洲町\",\"大字長洲\",\"２７６６\","
      "\"8690198\",\"86901\",\"長洲\",0,0\r\n",
      "jigyosyo.csv", table);
  EXPECT_THAT(s.message(), HasSubstr("jigyosyo.csv の 1 行目が正しくありません（項目が 13 個"));
}

// Only names and times matter here, since each file holds just x. A UTF_KEN_ALL.ZIP five minutes
// newer beats KEN_ALL.CSV, and a newer ken_all.csv beats utf_ken_all.csv. On equal times the UTF-8
// edition wins over the split one, and a plain file wins over an archive of the same edition.
// Names match in any case.
TEST_F(BookSourcesTest, TheNewestAreaListWinsTiesGoToUtfThenThePlainFile) {
  struct Case {
    std::vector<std::pair<std::string, int>> files;  // name, minutes
    const char* chosen;
  };
  const Case cases[] = {
      {{{"ken_all.zip", 0}}, "ken_all.zip"},
      {{{"KEN_ALL.CSV", 0}, {"UTF_KEN_ALL.ZIP", 5}}, "UTF_KEN_ALL.ZIP"},
      {{{"ken_all.csv", 5}, {"utf_ken_all.csv", 0}}, "ken_all.csv"},
      {{{"ken_all.csv", 0}, {"utf_ken_all.zip", 0}}, "utf_ken_all.zip"},
      {{{"utf_ken_all.zip", 0}, {"utf_ken_all.csv", 0}}, "utf_ken_all.csv"},
      {{{"ken_all.zip", 0}, {"ken_all.csv", 0}}, "ken_all.csv"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    for (const auto& [name, minutes] : c.files) {
      dir.write(name, "x");
      fs::last_write_time(dir / name, fs::file_time_type::clock::now() - std::chrono::hours(1) +
                                          std::chrono::minutes(minutes));
    }
    const BookSources found = FindBookSources(dir.path());
    ASSERT_TRUE(found.areas) << c.chosen;
    EXPECT_EQ(found.areas->path.filename(), c.chosen);
    // archive() must be true exactly when the chosen name has .zip or .ZIP; no office list is
    // written, so none is found.
    const bool zip = std::string_view(c.chosen).find(".zip") != std::string_view::npos ||
                     std::string_view(c.chosen).find(".ZIP") != std::string_view::npos;
    EXPECT_EQ(found.areas->archive(), zip) << c.chosen;
    EXPECT_FALSE(found.offices);
  }

  // With an office archive alone, the member to read is the lower-case jigyosyo.csv, and the
  // display name joins the archive and the member.
  TempDir offices;
  offices.write("JIGYOSYO.ZIP", "x");
  const BookSources found = FindBookSources(offices.path());
  EXPECT_FALSE(found.areas);
  ASSERT_TRUE(found.offices);
  EXPECT_EQ(found.offices->member, "jigyosyo.csv");
  EXPECT_EQ(found.offices->displayName(), "JIGYOSYO.ZIP 内の jigyosyo.csv");
}

// The archive's other entry is skipped, and KEN_ALL.CSV is matched to the member though its case
// differs. The bytes are the entry's, but the hash is of the whole archive file.
TEST_F(BookSourcesTest, AnArchiveIsReadInPlaceWithItsMemberInAnyCase) {
  ASSERT_TRUE(
      WriteZip(dir_ / "ken_all.zip", {{"readme.txt", "hello"}, {"KEN_ALL.CSV", kenAllBytes()}}));
  const BookSources found = FindBookSources(dir_.path());
  ASSERT_TRUE(found.areas);
  std::string bytes, hash;
  ASSERT_TRUE(ReadBookSource(*found.areas, bytes, hash).ok());
  EXPECT_EQ(bytes, kenAllBytes());
  EXPECT_EQ(hash, Sha256Hex(ReadFile(dir_ / "ken_all.zip")));

  AreaTable table;
  ASSERT_TRUE(ReadAreaSource(*found.areas, table, hash, {}).ok());
  EXPECT_EQ(table.records.size(), 13u);
}

// whole.zip serves only as the bytes for cut.zip, which keeps its first half.
TEST_F(BookSourcesTest, BadArchivesAreNamedInTheMessage) {
  ASSERT_TRUE(
      WriteZip(dir_ / "whole.zip", {{"KEN_ALL.CSV", std::string(200000, 'a') + kenAllBytes()}}));
  const std::string whole = ReadFile(dir_ / "whole.zip");
  ASSERT_TRUE(WriteZip(dir_ / "other.zip", {{"readme.txt", "hello"}}));
  dir_.write("text.zip", "this is not an archive at all\r\n");
  dir_.write("cut.zip", whole.substr(0, whole.size() / 2));
  // A deflated member whose header claims 3.7 GB, in 55 bytes (found by
  // fuzzing): refused without room made for the claim.
  dir_.write(
      "claim.zip",
      std::string("\x50\x4b\x03\x04\x14\x00\x00\x00\x08\x00\x70\x1f\x8d\x5d\x84\xfa\xe2\x4f\xd4\x00"
                  "\x00\x00\x01\x00\x00\xde\x0b\x00\x00\x00\x4b\x45\x4e\x5f\x41\x4c\x4c\x2e\x43\x53"
                  "\x56\x33\x30\x34\x33\x50\x50\x00\x00\xfc\xff\xf6\x00\x00\x00",
                  55));

  // other.zip lacks the member, text.zip is not an archive, cut.zip is truncated, and missing.zip
  // does not exist; each message must at least name its file.
  const std::pair<const char*, const char*> cases[] = {
      {"other.zip", "other.zip に ken_all.csv がありません。"},
      {"text.zip", "text.zip"},
      {"cut.zip", "cut.zip"},
      {"claim.zip", "claim.zip の KEN_ALL.CSV を読みこめません"},
      {"missing.zip", "missing.zip: 開けません"},
  };
  for (const auto& [name, message] : cases) {
    std::string bytes, hash;
    const Status s =
        ReadBookSource(sourceAt(dir_ / name, SourceEdition::kKenAll, "ken_all.csv"), bytes, hash);
    ASSERT_FALSE(s.ok()) << name;
    EXPECT_THAT(s.message(), HasSubstr(message));
    // A capacity under 1 << 30 (1,073,741,824 bytes) in every case shows that no buffer was sized
    // from a header's claimed length before the read failed.
    EXPECT_LT(bytes.capacity(), std::size_t{1} << 30) << name;
  }
}

}  // namespace
}  // namespace quelbin
