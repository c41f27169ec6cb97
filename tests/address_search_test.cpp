// The address search on a small fixture copied from the May 2026 area list:
// each kind of match (and the readings that lead to it: the prefecture, the
// district or the ward left out, old and variant forms, widths and spaces),
// what the rest keeps, and the check of a given code with its suggestion.
#include "convert/address_search.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "convert/address_rows.h"
#include "data/address_book.h"
#include "data/address_index.h"
#include "fixtures.h"
#include "platform/cp932.h"
#include "platform/numbers.h"
#include "recording_status_line.h"
#include "temp_dir.h"

namespace quelbin {
namespace {

namespace fs = std::filesystem;

std::string fixture(const char* name) {
  return ReadFile(fs::path(QUELBIN_TEST_DATA) / "address" / name);
}

std::string codesText(const std::vector<std::int32_t>& codes) {
  std::string out;
  for (const std::int32_t code : codes) {
    if (!out.empty()) out += ' ';
    AppendHyphenatedCode(out, code);
  }
  return out;
}

// One book of the fixture lists for the whole suite, and the index its store
// keeps (each record's own note), as --address reads it.
class AddressSearchTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    dir_->write("utf_ken_all.csv", fixture("utf_ken_all.csv"));
    dir_->write("JIGYOSYO.CSV", Cp932WithCrLf(fixture("jigyosyo.txt")));
    book_ = new AddressBook;
    NullStatusLine quiet;
    const Status opened = OpenAddressBook(*book_, dir_->path(), quiet);
    ASSERT_TRUE(opened.ok()) << opened.message();
    index_ = new AddressIndex;
    const Status loaded = LoadAddressIndex(*book_, *index_);
    ASSERT_TRUE(loaded.ok()) << loaded.message();
  }
  static void TearDownTestSuite() {
    delete index_;
    delete book_;
    delete dir_;
  }

  // The row of `address` in TSV with the given columns, its code checked
  // against `given` when there is one.
  std::string row(std::vector<BookColumn> columns, std::string_view address,
                  std::optional<std::string_view> given = std::nullopt) {
    AddressRows rows(search_, AnswerRow(std::move(columns), OutputFormat::kTsv, false), {}, "\n");
    std::string out;
    EXPECT_TRUE(rows.append(out, address, given));
    return out;
  }

  static TempDir* dir_;
  static AddressBook* book_;
  static AddressIndex* index_;
  AddressSearch search_{*index_};
};

TempDir* AddressSearchTest::dir_ = nullptr;
AddressBook* AddressSearchTest::book_ = nullptr;
AddressIndex* AddressSearchTest::index_ = nullptr;

TEST_F(AddressSearchTest, EachKindOfMatch) {
  const struct {
    std::string address;
    const char* match;
    const char* codes;  // the candidates, in the list's order
    std::string rest;
  } cases[] = {
      // unique: the town has one code.
      {"茨城県猿島郡境町稲尾123", "unique", "306-0407", "123"},
      // range: the chome decides, in kanji, digits or with a hyphen.
      {"北海道札幌市中央区大通西五丁目", "range", "060-0042", "五丁目"},
      {"北海道札幌市中央区大通西20丁目3", "range", "064-0820", "20丁目3"},
      {"札幌市中央区大通西５－３", "range", "060-0042", "５－３"},
      {"札幌市中央区大通西5-3-2", "range", "060-0042", "5-3-2"},
      {"札幌市中央区大通西28丁目", "range", "064-0820", "28丁目"},
      // A town of several codes with nothing after it: every code.
      {"札幌市中央区大通西", "ambiguous", "060-0042 064-0820", ""},
      // street: the phrase before the town tells towns of one name apart.
      {"京都府京都市下京区高倉通綾小路下る竹屋町", "street", "600-8093", ""},
      // The verb spelled otherwise than the list spells it.
      {"京都市下京区高倉通綾小路下ル竹屋町", "street", "600-8093", ""},
      {"京都市下京区高倉通綾小路下がる竹屋町5", "street", "600-8093", "5"},
      {"京都市下京区若宮通七条上る竹屋町", "street", "600-8319", ""},
      {"京都市下京区竹屋町", "ambiguous", "600-8093 600-8319", ""},
      // One 竹屋町 in each of the other wards.
      {"京都市中京区竹屋町", "unique", "604-0823", ""},
      {"京都市上京区竹屋町", "unique", "602-0067", ""},
      // floor: a building with a code per floor.
      {"宮城県仙台市青葉区中央アエル12階", "floor", "980-6112", ""},
      {"仙台市青葉区中央アエル 12F", "floor", "980-6112", ""},
      {"仙台市青葉区 中央アエル １２ 階", "floor", "980-6112", ""},
      {"仙台市青葉区中央アエル地階", "unique", "980-6190", "地階"},
      // The building without its floor: its code for unknown floors.
      {"仙台市青葉区中央アエル", "unique", "980-6190", ""},
      // office: a business with its own code, its name after the street.
      {"東京都千代田区霞が関3丁目2-2 会計検査院", "office", "100-8941", "3丁目2-2 会計検査院"},
      {"千代田区霞が関３－２－２会計検査院", "office", "100-8941", "３－２－２会計検査院"},
      // catch-all: text after the city that names no town of the list.
      {"北海道札幌市中央区北1条西2丁目", "catch-all", "060-0000", "北1条西2丁目"},
      {"京都市下京区烏丸通仏光寺下る大政所町", "catch-all", "600-0000", "烏丸通仏光寺下る大政所町"},
      // city: nothing after the city.
      {"東京都千代田区", "city", "", ""},
      {"府中市", "city", "", ""},
      // none.
      {"", "none", "", ""},
      {"    ", "none", "", "    "},
      {"1000013", "none", "", "1000013"},
      {std::string("\xFF\xFE\x00\x01\x80", 5), "none", "", std::string("\xFF\xFE\x00\x01\x80", 5)},
      {"北海道", "none", "", "北海道"},
      // The prefecture left out where the city decides it, or written
      // without its suffix.
      {"猿島郡境町稲尾", "unique", "306-0407", ""},
      {"府中市朝日町1-2", "unique", "183-0003", "1-2"},
      {"東京府中市朝日町", "unique", "183-0003", ""},
      {"東京都府中市片町", "unique", "183-0021", ""},
      {"広島県府中市荒谷町", "unique", "726-0031", ""},
      {"東京千代田区霞が関", "unique", "100-0013", ""},
      // The district left out; a designated city's ward left out.
      {"茨城県境町稲尾5", "unique", "306-0407", "5"},
      {"江差町桧岱", "unique", "043-0035", ""},
      {"札幌市大通西5丁目", "range", "060-0042", "5丁目"},
      // A ward the list does not name (one of before the wards were redrawn):
      // the town decides.
      {"札幌市旧中区大通西5丁目", "range", "060-0042", "5丁目"},
      // The ward alone, without its city.
      {"中央区大通西5丁目", "range", "060-0042", "5丁目"},
      {"仙台市中央アエル3階", "floor", "980-6103", ""},
      // 大字 and 字 added.
      {"茨城県猿島郡境町大字稲尾123", "unique", "306-0407", "123"},
      {"猿島郡境町字一ノ谷", "unique", "306-0422", ""},
      // ケ, ヶ, が, and old forms of the list's characters.
      {"東京都千代田区霞ヶ関1-2-1", "unique", "100-0013", "1-2-1"},
      {"東京都千代田区霞ケ関1-2-1", "unique", "100-0013", "1-2-1"},
      {"猿島郡境町桐ヶ作", "unique", "306-0424", ""},
      {"猿島郡境町桐が作", "unique", "306-0424", ""},
      {"北海道桧山郡江差町檜岱", "unique", "043-0035", ""},
      // Full width and spaces anywhere.
      {"北海道　札幌市　中央区　大通西　５丁目", "range", "060-0042", "５丁目"},
      {"ホッカイドウ", "none", "", "ホッカイドウ"},
      // A building and room after the number: the rest keeps them as written.
      {"東京都千代田区霞が関１－２－３　霞が関ハイツ　１０１号室", "unique", "100-0013",
       "１－２－３　霞が関ハイツ　１０１号室"},
      // A part of the town by name; a code that covers several records.
      {"北海道深川市音江町稲田5", "unique", "074-1276", "5"},
      {"深川市音江町菊丘123", "unique", "074-1162", "123"},
      {"深川市音江町音江", "unique", "074-1273", ""},
      {"深川市音江町2丁目", "range", "074-1273", "2丁目"},
      {"深川市音江町", "ambiguous",
       "074-1273 074-1276 078-0152 074-1162 074-1164 074-1272 074-1161 074-1275 074-1274 "
       "074-1271 074-1163",
       ""},
  };
  for (const auto& c : cases) {
    const AddressMatch& m = search_.find(c.address);
    EXPECT_EQ(MatchName(m.kind), c.match) << c.address;
    EXPECT_EQ(codesText(m.codes), c.codes) << c.address;
    const std::string_view address = c.address;
    EXPECT_EQ(address.substr(std::min(m.rest, address.size())), c.rest) << c.address;
    // The code is decided exactly when one candidate remains and the match
    // says how.
    const bool decided = m.codes.size() == 1 && m.kind != MatchKind::kAmbiguous;
    EXPECT_EQ(m.code() >= 0, decided) << c.address;
  }
}

// What the row shows of a match: the names all candidates share, and for a
// city its code of the local government.
TEST_F(AddressSearchTest, RowsShowWhatTheCandidatesShare) {
  const std::vector<BookColumn> columns = {BookColumn::kCode,       BookColumn::kCandidateCodes,
                                           BookColumn::kCodeCount,  BookColumn::kMatch,
                                           BookColumn::kPrefecture, BookColumn::kCity,
                                           BookColumn::kTown,       BookColumn::kJis,
                                           BookColumn::kOffice,     BookColumn::kRest};
  const struct {
    const char* address;
    const char* row;
  } cases[] = {
      {"札幌市大通西5丁目3",
       "060-0042\t060-0042\t1\trange\t北海道\t札幌市中央区\t大通西\t01101\t\t5丁目3\n"},
      {"京都市下京区竹屋町",
       "\t600-8093 600-8319\t2\tambiguous\t京都府\t京都市下京区\t竹屋町\t26106\t\t\n"},
      {"東京都府中市", "\t\t0\tcity\t東京都\t府中市\t\t13206\t\t\n"},
      {"府中市", "\t\t0\tcity\t\t府中市\t\t\t\t\n"},
      {"千代田区霞が関3-2-2 会計検査院",
       "100-8941\t100-8941\t1\toffice\t東京都\t千代田区\t霞が関\t13101\t会計検査院\t3-2-2 "
       "会計検査院\n"},
      {"どこか", "\t\t0\tnone\t\t\t\t\t\tどこか\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(row(columns, c.address), c.row) << c.address;
}

// A given code against the address: agree, disagree, not in the lists (or
// not a code), or nothing to check against; and the code suggested when the
// verdict is not agree and the address decides one.
TEST_F(AddressSearchTest, CheckAndSuggestion) {
  const std::vector<BookColumn> columns = {BookColumn::kMatch, BookColumn::kVerdict,
                                           BookColumn::kSuggested};
  const struct {
    const char* address;
    const char* given;
    const char* row;
  } cases[] = {
      {"札幌市中央区大通西5丁目", "060-0042", "range\tagree\t\n"},
      {"札幌市中央区大通西5丁目", "0600042", "range\tagree\t\n"},
      {"札幌市中央区大通西5丁目", "〒０６０－００４２", "range\tagree\t\n"},
      {"札幌市中央区大通西5丁目", "064-0820", "range\tdisagree\t060-0042\n"},
      {"札幌市中央区大通西5丁目", "999-9999", "range\tnot-in-list\t060-0042\n"},
      {"札幌市中央区大通西5丁目", "札幌", "range\tnot-in-list\t060-0042\n"},
      {"札幌市中央区大通西5丁目", "", "range\tnot-in-list\t060-0042\n"},
      // Several candidates: each agrees, and none is suggested.
      {"京都市下京区竹屋町", "600-8319", "ambiguous\tagree\t\n"},
      {"京都市下京区竹屋町", "604-0823", "ambiguous\tdisagree\t\n"},
      // The address not found: a code of the lists cannot be checked.
      {"どこか", "060-0042", "none\tno-match\t\n"},
      {"どこか", "123-4567", "none\tnot-in-list\t\n"},
      // A city alone: any code of that city agrees, not one of another
      // city of the same name.
      {"東京都府中市", "183-0021", "city\tagree\t\n"},
      {"東京都府中市", "183-0000", "city\tagree\t\n"},
      {"東京都府中市", "726-0031", "city\tdisagree\t\n"},
      {"札幌市中央区", "060-8545", "city\tagree\t\n"},
      // An office: its own code, or its area's.
      {"千代田区霞が関3-2-2 会計検査院", "100-8941", "office\tagree\t\n"},
      {"千代田区霞が関3-2-2 会計検査院", "100-0013", "office\tagree\t\n"},
      {"千代田区霞が関3-2-2 会計検査院", "060-0042", "office\tdisagree\t100-8941\n"},
      // The catch-all code of the city, and a code of the list for an
      // address written with it.
      {"札幌市中央区北1条西2丁目", "060-0000", "catch-all\tagree\t\n"},
      {"札幌市中央区北1条西2丁目", "060-0042", "catch-all\tdisagree\t060-0000\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(row(columns, c.address, std::string_view(c.given)), c.row)
        << c.address << " / " << c.given;
  }
}

// An office in a town whose code its chome decides: the office's own code.
TEST_F(AddressSearchTest, OfficeInATownOfSeveralCodes) {
  const AddressMatch& m = search_.find("札幌市中央区大通西5丁目11-1 株式会社電通北海道");
  EXPECT_EQ(MatchName(m.kind), "office");
  EXPECT_EQ(codesText(m.codes), "060-8545");
}

// A Kyoto address whose street is a numbered one (四条通) and whose town the
// list lacks: the city's code for places not listed.
TEST_F(AddressSearchTest, NumberedStreetBeforeATownNotListed) {
  const AddressMatch& m = search_.find("京都市下京区四条通烏丸東入長刀鉾町");
  EXPECT_EQ(MatchName(m.kind), "catch-all");
  EXPECT_EQ(codesText(m.codes), "600-0000");
}

// Without each record's own note the index reads the notes that a code's
// records share: what a code alone decides is still found.
TEST_F(AddressSearchTest, WithoutTheRecordsNotes) {
  AddressIndex shared;
  shared.make(*book_);
  AddressSearch search(shared);
  const struct {
    const char* address;
    const char* codes;
  } cases[] = {
      {"札幌市中央区大通西5丁目", "060-0042"},
      {"京都市下京区高倉通綾小路下る竹屋町", "600-8093"},
      {"仙台市青葉区中央アエル12階", "980-6112"},
      {"茨城県猿島郡境町稲尾", "306-0407"},
      {"北海道深川市音江町稲田5", "074-1276"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(codesText(search.find(c.address).codes), c.codes) << c.address;
  }
}

// Addresses longer than the search reads, and every prefix of a long one
// (cut inside a character too): no crash, and the rest is a tail of the input.
TEST_F(AddressSearchTest, LongAndCutInput) {
  std::string long_address = "札幌市中央区大通西5丁目";
  while (long_address.size() < 3 * AddressSearch::kLongestAddress) long_address += "ビル";
  const AddressMatch& m = search_.find(long_address);
  EXPECT_EQ(codesText(m.codes), "060-0042");
  EXPECT_LE(m.rest, long_address.size());
  const std::string address = "京都府京都市下京区高倉通綾小路下る竹屋町1番地";
  for (std::size_t n = 0; n <= address.size(); ++n) {
    const AddressMatch& cut = search_.find(std::string_view(address).substr(0, n));
    EXPECT_LE(cut.rest, n);
  }
}

}  // namespace
}  // namespace quelbin
