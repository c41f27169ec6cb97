// What changed between two months' lists: the comparable form of names,
// how each kind of change is told, the successors of removed codes, what a
// code is to its keeper, and the two editions of one month told apart in
// nothing.
#include "data/list_changes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "change_months.h"
#include "fixtures.h"
#include "temp_dir.h"

namespace quelbin {
namespace {

namespace fs = std::filesystem;

TEST(ComparableTextTest, FormsOfOneNameBecomeOne) {
  const std::pair<const char*, const char*> same[] = {
      {"島内（１～９８１９番地）", "島内（１〜９８１９番地）"},  // U+FF5E, U+301C
      {"島内（１∼９番地）", "島内（１~９番地）"},                // U+223C, ASCII
      {"５３６３－７", "５３６３−７"},                           // U+FF0D, U+2212
      {"５３６３‐７", "5363-7"},                                 // U+2010, ASCII
      {"ＡＢＣビル　１階", "ABCビル 1階"},
      {"ｻﾂﾅｲﾁｮｳ", "サツナイチョウ"},  // half-width katakana, voiced marks composed
  };
  // ComparableText must map each pair to one string. The pairs cover tildes and wave dashes,
  // hyphens and minus signs, full-width Latin letters, digits and space, and half-width katakana.
  for (const auto& [a, b] : same) EXPECT_EQ(ComparableText(a), ComparableText(b)) << a;
  const std::pair<const char*, const char*> different[] = {
      {"壬生桧町", "壬生檜町"},
      {"二タ", "二夕"},                 // katakana タ, kanji 夕
      {"サウスタワー", "サウスタワ-"},  // the prolonged sound mark is a letter
  };
  // Different kanji, a katakana letter against a look-alike kanji, and a prolonged sound mark
  // against a hyphen must stay distinct, so look-alike folding would break this.
  for (const auto& [a, b] : different) EXPECT_NE(ComparableText(a), ComparableText(b)) << a;
}

// A month of the UTF-8 area list alone, from its lines.
MonthLists areaMonth(std::string text) {
  MonthLists month;
  // Only the area list is emplaced; offices is left unset in every month this helper builds.
  month.areas.emplace();
  // The local string is moved into the month's text store, and parsing works on the returned view
  // of that stored copy.
  const std::string_view kept = month.areas->texts.adopt(std::move(text));
  EXPECT_TRUE(ParseAreaText(kept, SourceEdition::kUtfKenAll, "test", *month.areas, {}).ok());
  return month;
}

// A line of the UTF-8 area list for 123-4567.
std::string area(std::string_view jis, std::string_view town, std::string_view reading) {
  // Every line carries the code 1234567, so concatenated lines build one code's several areas.
  // Only the JIS field, town and reading vary.
  return std::string(jis) + R"(,"123  ","1234567","トウキョウト","チヨダク",")" +
         std::string(reading) + R"(","東京都","千代田区",")" + std::string(town) +
         "\",0,0,0,0,0,0\n";
}

// The cases fix the precedence. A different number of areas gives added or removed even when
// another area was also renamed. With equal counts, an area whose name and reading both differ, or
// a different local government code, gives replaced. A new reading outranks a new name, and a
// change of order or of character form alone changes nothing.
TEST(ListChangesTest, HowTheAreasOfACodeChangedIsTheFirstThatApplies) {
  const std::string a = area("13101", "千代田", "チヨダ");
  const std::string b = area("13101", "丸の内", "マルノウチ");
  const struct {
    const char* name;
    std::string before, after;
    ChangeDetail detail;  // kNone: no change
  } cases[] = {
      {"the same", a + b, a + b, ChangeDetail::kNone},
      {"another order", a + b, b + a, ChangeDetail::kNone},
      {"another form", area("13101", "島内（１～２番地）", "シマウチ"),
       area("13101", "島内（１〜２番地）", "シマウチ"), ChangeDetail::kNone},
      {"a new name, the same reading", a, area("13101", "千代多", "チヨダ"),
       ChangeDetail::kRenamed},
      {"a new reading", a + b, a + area("13101", "丸の内", "マルノウチチョウ"),
       ChangeDetail::kReadingChanged},
      {"one renamed, one read anew", a + b,
       area("13101", "千代多", "チヨダ") + area("13101", "丸の内", "マルノウチチョウ"),
       ChangeDetail::kReadingChanged},
      {"name and reading new", a, area("13101", "晴海", "ハルミ"), ChangeDetail::kAreasReplaced},
      {"another local government", a, area("13102", "千代田", "チヨダ"),
       ChangeDetail::kAreasReplaced},
      {"one more", a, a + b, ChangeDetail::kAreasAdded},
      {"one more, the other renamed", a, area("13101", "千代多", "チヨダ") + b,
       ChangeDetail::kAreasAdded},
      {"one fewer", a + b, b, ChangeDetail::kAreasRemoved},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case compares one code alone, so the result is either no entry or a single changed
    // entry.
    const ListChanges changes = CompareLists(areaMonth(c.before), areaMonth(c.after));
    if (c.detail == ChangeDetail::kNone) {
      EXPECT_TRUE(changes.changes().empty());
      // With no change the code is still present in both months, so its status is unchanged rather
      // than unknown.
      EXPECT_EQ(changes.status(1234567), CodeStatus::kUnchanged);
      continue;
    }
    ASSERT_EQ(changes.changes().size(), 1u);
    EXPECT_EQ(changes.changes()[0].kind, ChangeKind::kChanged);
    // Details are compared by their names, so a mismatch prints readable text.
    EXPECT_EQ(ChangeDetailName(changes.changes()[0].detail), ChangeDetailName(c.detail));
  }
}

class ChangeMonthsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Writes a before and an after folder under dir_. Each folder's sources are found and read
    // into a MonthLists, so every test starts with both months parsed.
    ASSERT_TRUE(WriteChangeMonths(dir_));
    ASSERT_TRUE(ReadMonthLists(FindBookSources(dir_ / "before"), before_, {}).ok());
    ASSERT_TRUE(ReadMonthLists(FindBookSources(dir_ / "after"), after_, {}).ok());
  }
  TempDir dir_;
  MonthLists before_, after_;
};

TEST_F(ChangeMonthsTest, EveryKindOfChangeOnceAndNothingElse) {
  const ListChanges changes = CompareLists(before_, after_);
  EXPECT_TRUE(changes.areasCompared());
  EXPECT_TRUE(changes.officesCompared());
  const struct {
    std::int32_t code;
    ChangeKind kind;
    ChangeDetail detail;
    std::vector<std::int32_t> successors;
  } expected[] = {
      {38577, ChangeKind::kRemoved, ChangeDetail::kGone, {}},
      {481595, ChangeKind::kChanged, ChangeDetail::kOfficeChanged, {}},
      {591374, ChangeKind::kChanged, ChangeDetail::kAreasReplaced, {}},
      {608646, ChangeKind::kAdded, ChangeDetail::kNone, {}},
      {620912, ChangeKind::kChanged, ChangeDetail::kReadingChanged, {}},
      {648518, ChangeKind::kRemoved, ChangeDetail::kMoved, {608646}},  // the same office
      {691336, ChangeKind::kChanged, ChangeDetail::kAreasRemoved, {}},
      {3900851, ChangeKind::kChanged, ChangeDetail::kAreasReplaced, {}},
      {3998251, ChangeKind::kRemoved, ChangeDetail::kMoved, {3900851}},  // 島内, its note aside
      {6048844, ChangeKind::kChanged, ChangeDetail::kRenamed, {}},
      {7540073, ChangeKind::kAdded, ChangeDetail::kNone, {}},
      {7540074, ChangeKind::kAdded, ChangeDetail::kNone, {}},
      {7540099, ChangeKind::kRemoved, ChangeDetail::kMoved, {7540073, 7540074}},
      {8700149, ChangeKind::kRemoved, ChangeDetail::kGone, {}},
      {8740822, ChangeKind::kChanged, ChangeDetail::kAreasAdded, {}},
      {9811241, ChangeKind::kRemoved, ChangeDetail::kMoved, {9820041}},
      {9820041, ChangeKind::kAdded, ChangeDetail::kNone, {}},
  };
  // The expected entries are in ascending code order, and the count must match exactly, so an
  // extra change fails here before any field is checked.
  ASSERT_EQ(changes.changes().size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const CodeChange& c = changes.changes()[i];
    SCOPED_TRACE(c.code);
    EXPECT_EQ(c.code, expected[i].code);
    EXPECT_EQ(c.kind, expected[i].kind);
    EXPECT_EQ(ChangeDetailName(c.detail), ChangeDetailName(expected[i].detail));
    EXPECT_EQ(c.successors, expected[i].successors);
  }
  // Split over two lines in the earlier month, with ～ and －, one line of
  // 〜 and − in the later: no change. Nor for the unchanged ones.
  for (const std::int32_t same : {613774, 640000, 1000001, 8690198}) {
    // Codes are plain integers, so 613774 is 061-3774 with its leading zero dropped.
    EXPECT_EQ(changes.find(same), nullptr) << same;
  }

  // find returns a pointer. The dereference relies on this code being among the expected changes
  // above.
  const CodeChange& grown = *changes.find(8740822);
  EXPECT_EQ(grown.before, "大分県別府市観海寺");
  // Several areas of one code are joined with ／, each written as prefecture, city and town.
  EXPECT_EQ(grown.after, "大分県別府市観海寺／大分県別府市観海寺町");
  EXPECT_EQ(grown.prefecture, "大分県");
  EXPECT_EQ(grown.city, "別府市");
  EXPECT_EQ(grown.prefectureNumber, 44);
  const CodeChange& office = *changes.find(481595);
  EXPECT_EQ(office.before, "ニセコ町役場（北海道虻田郡ニセコ町字富士見４７番地）");
  EXPECT_EQ(office.after, "ニセコ町役場（北海道虻田郡ニセコ町字富士見５５番地）");
  std::string successors;
  // Successors are written in hyphenated form, separated by one space.
  AppendSuccessors(successors, changes.find(7540099)->successors);
  EXPECT_EQ(successors, "754-0073 754-0074");
}

TEST_F(ChangeMonthsTest, EachCodeIsWhatItBecame) {
  const ListChanges changes = CompareLists(before_, after_);
  // A new reading counts as renamed, just as a new name does. Added or replaced areas and a
  // changed office count as changed. Codes found in neither month give unknown.
  const std::pair<std::int32_t, CodeStatus> cases[] = {
      {1000001, CodeStatus::kUnchanged}, {613774, CodeStatus::kUnchanged},
      {8690198, CodeStatus::kUnchanged},                                  // a business code
      {6048844, CodeStatus::kRenamed},   {620912, CodeStatus::kRenamed},  // a new reading
      {591374, CodeStatus::kChanged},    {8740822, CodeStatus::kChanged},
      {481595, CodeStatus::kChanged},    {9811241, CodeStatus::kRemoved},
      {8700149, CodeStatus::kRemoved},   {9820041, CodeStatus::kNew},
      {9999999, CodeStatus::kUnknown},   {0, CodeStatus::kUnknown},
  };
  for (const auto& [code, status] : cases) {
    EXPECT_EQ(CodeStatusName(changes.status(code)), CodeStatusName(status)) << code;
  }
  // Every code of either month, once.
  EXPECT_EQ(changes.codes().size(), 21u);
  EXPECT_TRUE(std::is_sorted(changes.codes().begin(), changes.codes().end()));
}

TEST_F(ChangeMonthsTest, AKindOfListThatOneMonthLacksIsNotCompared) {
  // With the later month's office list dropped, areas are still compared but offices are not.
  after_.offices.reset();
  const ListChanges changes = CompareLists(before_, after_);
  EXPECT_TRUE(changes.areasCompared());
  EXPECT_FALSE(changes.officesCompared());
  // The business code was present in both months, yet it gets unknown rather than unchanged once
  // offices are not compared.
  EXPECT_EQ(changes.find(38577), nullptr);  // not removed: not compared
  EXPECT_EQ(changes.status(8690198), CodeStatus::kUnknown);
  // Of the 17 expected changes, the 4 from the office list (gone, office-changed, added and moved)
  // drop out, leaving 13.
  EXPECT_EQ(changes.changes().size(), 13u);
}

// The fixtures of the address book hold one month in both editions.
TEST(ListChangesEditionsTest, TheTwoEditionsOfOneMonthDifferInNothing) {
  TempDir dir;
  fs::create_directory(dir / "split");
  fs::create_directory(dir / "whole");
  const fs::path book = fs::path(QUELBIN_TEST_DATA) / "book";
  // The split folder gets the area list in its shipped form through AsShipped, while the whole
  // folder gets the UTF-8 file unchanged.
  dir.write("split/KEN_ALL.CSV", AsShipped(ReadFile(book / "ken_all.txt")));
  dir.write("whole/utf_ken_all.csv", ReadFile(book / "utf_ken_all.csv"));
  MonthLists split, whole;
  ASSERT_TRUE(ReadMonthLists(FindBookSources(dir / "split"), split, {}).ok());
  ASSERT_TRUE(ReadMonthLists(FindBookSources(dir / "whole"), whole, {}).ok());
  const ListChanges changes = CompareLists(split, whole);
  EXPECT_TRUE(changes.changes().empty());
  // No changes, yet codes is not empty, so both lists were really read rather than both coming out
  // empty.
  EXPECT_FALSE(changes.codes().empty());
}

}  // namespace
}  // namespace quelbin
