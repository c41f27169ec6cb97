// The address search's index as the store keeps it: an image that reads
// back into the same index, and one that is damaged in any of the ways its
// checks look for is refused (the store is a file from elsewhere) and leaves
// the index empty.
#include "data/address_index.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "data/address_book.h"
#include "fixtures.h"
#include "platform/cp932.h"
#include "recording_status_line.h"
#include "temp_dir.h"

namespace quelbin {
namespace {

namespace fs = std::filesystem;
using Words = std::vector<std::uint32_t>;

// Where each part of an image starts: what the index's reader walks, walked
// here to aim the damage.
struct Layout {
  // Offsets of the parts' count words: each part is one count word followed by that many items of
  // a fixed number of words.
  std::size_t prefectures, cities, catchAll, areas, offices, numbers, phrases, keys, officeKeys;
  std::size_t cityCount, areaCount, officeCount, numberCount;
  std::size_t keyGroups, keyIds;  // of the first table

  // The walk mirrors the index's reader: skip the two header words, then hop from each count word
  // over its items, so a wrong item size here would aim every later damage at the wrong words.
  explicit Layout(const Words& w) {
    std::size_t at = 2;
    // The text's byte count packed four bytes to a word and rounded up: 10 bytes take (10 + 3) / 4
    // = 3 words, so the part spans 4.
    at += 1 + (w[at] + 3) / 4;  // the text
    prefectures = at;
    at += 1 + 2 * w[at];
    cities = at;
    cityCount = w[at];
    // Cities take 9 words each, areas 6, offices 7, and numbers, phrases and prefectures 2.
    at += 1 + 9 * w[at];
    catchAll = at;
    at += 1 + w[at];
    areas = at;
    areaCount = w[at];
    at += 1 + 6 * w[at];
    offices = at;
    officeCount = w[at];
    at += 1 + 7 * w[at];
    numbers = at;
    numberCount = w[at];
    at += 1 + 2 * w[at];
    phrases = at;
    at += 1 + 2 * w[at];
    keys = at;
    // The keys part opens with one extra word before its own text length, so its text is skipped
    // one word later than the first text.
    at += 1;                    // the longest name
    at += 1 + (w[at] + 3) / 4;  // the keys' text
    keyGroups = at;
    at += 1 + 4 * w[at];
    keyIds = at;
    at += 1 + w[at];
    // Whatever follows the key ids, up to the image's end, is the office keys.
    officeKeys = at;
  }
  // Word `field` of item `i` of the part starting at `part` (items of `size` words).
  static std::size_t item(std::size_t part, std::size_t size, std::size_t i, std::size_t field) {
    // Skips the part's count word: with the cities at 100, word 5 of city 0 is 100 + 1 + 9 * 0 + 5
    // = 106.
    return part + 1 + size * i + field;
  }
};

class AddressIndexTest : public ::testing::Test {
 protected:
  // The book and its stored index are built once for the suite; every test copies the kept image
  // rather than rebuilding it.
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    dir_->write("utf_ken_all.csv",
                ReadFile(fs::path(QUELBIN_TEST_DATA) / "address" / "utf_ken_all.csv"));
    // The office list is written in CP932 and the area list as read.
    dir_->write("JIGYOSYO.CSV",
                EncodeCp932(ReadFile(fs::path(QUELBIN_TEST_DATA) / "address" / "jigyosyo.txt")));
    book_ = new AddressBook;
    NullStatusLine quiet;
    ASSERT_TRUE(OpenAddressBook(*book_, dir_->path(), quiet).ok());
    AddressIndex index;
    ASSERT_TRUE(LoadAddressIndex(*book_, index).ok());
    // The pristine image that each damage starts from and each round trip is compared with.
    image_ = new Words(index.image());
  }
  static void TearDownTestSuite() {
    delete image_;
    delete book_;
    delete dir_;
  }

  static TempDir* dir_;
  static AddressBook* book_;
  static Words* image_;
};

TempDir* AddressIndexTest::dir_ = nullptr;
AddressBook* AddressIndexTest::book_ = nullptr;
Words* AddressIndexTest::image_ = nullptr;

TEST_F(AddressIndexTest, TheImageReadsBackIntoTheSameIndex) {
  const Layout at(*image_);
  // The damages write into item 0 of the areas, offices and numbers, so each must hold at least
  // one item.
  ASSERT_GT(at.areaCount, 0u);
  ASSERT_GT(at.officeCount, 0u);
  ASSERT_GT(at.numberCount, 0u);
  AddressIndex index;
  ASSERT_TRUE(index.adopt(*book_, *image_).ok());
  // Adopting and writing back must give the same words, not just an accepted image.
  EXPECT_EQ(index.image(), *image_);
  // Made again from the book alone (no records), it is an index too.
  AddressIndex fromAnswers;
  fromAnswers.make(*book_);
  EXPECT_GT(fromAnswers.cityCount(), 0u);
}

TEST_F(AddressIndexTest, EveryCheckRefusesItsDamageAndLeavesTheIndexEmpty) {
  using Damage = std::function<void(Words&, const Layout&)>;
  const auto word = [](std::size_t part, std::size_t size, std::size_t i, std::size_t field) {
    return Layout::item(part, size, i, field);
  };
  const struct {
    const char* what;
    Damage damage;
  } kDamages[] = {
      {"not ours", [](Words& w, const Layout&) { w[0] ^= 1; }},
      {"another version", [](Words& w, const Layout&) { w[1] += 1; }},
      {"cut short", [](Words& w, const Layout&) { w.pop_back(); }},
      {"a word too many", [](Words& w, const Layout&) { w.push_back(0); }},
      {"text longer than the image", [](Words& w, const Layout&) { w[2] = 0xFFFFFFF0u; }},
      {"a prefecture's name past the text",
       [](Words& w, const Layout& l) { w[l.prefectures + 2] = 0xFFFFFF; }},
      {"more cities than words", [](Words& w, const Layout& l) { w[l.cities] = 0x7FFFFFFF; }},
      {"a city's prefecture", [&](Words& w, const Layout& l) { w[word(l.cities, 9, 0, 0)] = 999; }},
      {"a city's first area",
       [&](Words& w, const Layout& l) {
         // The area count is one past the last area index, the smallest index that must be
         // refused.
         w[word(l.cities, 9, 0, 5)] = static_cast<std::uint32_t>(l.areaCount);
       }},
      {"a city's catch-all run",
       [&](Words& w, const Layout& l) { w[word(l.cities, 9, 0, 7)] = 0xFFFF; }},
      {"a city's flags", [&](Words& w, const Layout& l) { w[word(l.cities, 9, 0, 8)] = 4; }},
      {"a catch-all area",
       [](Words& w, const Layout& l) {
         w[l.catchAll + 1] = static_cast<std::uint32_t>(l.areaCount);
       }},
      {"an area's code not in the book",
       [&](Words& w, const Layout& l) { w[word(l.areas, 6, 0, 0)] = 9999999; }},
      {"an area's entry past its answer",
       [&](Words& w, const Layout& l) { w[word(l.areas, 6, 0, 1)] = 99; }},
      {"an area's city",
       [&](Words& w, const Layout& l) {
         w[word(l.areas, 6, 0, 2)] = static_cast<std::uint32_t>(l.cityCount);
       }},
      {"an area's kind", [&](Words& w, const Layout& l) { w[word(l.areas, 6, 0, 3)] = 9; }},
      {"an area's unit", [&](Words& w, const Layout& l) { w[word(l.areas, 6, 0, 3)] |= 5u << 8; }},
      {"a note's numbers past the ranges",
       [&](Words& w, const Layout& l) {
         for (std::size_t i = 0; i < l.areaCount; ++i) {
           // Only a kind-1 area has a count into the numbers in word 5; one past the number count
           // must be refused.
           if ((w[word(l.areas, 6, i, 3)] & 0xFF) == 1) {
             w[word(l.areas, 6, i, 5)] = static_cast<std::uint32_t>(l.numberCount) + 1;
             return;
           }
         }
       }},
      {"a count where the note has none",
       [&](Words& w, const Layout& l) {
         for (std::size_t i = 0; i < l.areaCount; ++i) {
           // A kind-0 area has no numbers, so any count in word 5 is refused. If no area of the
           // kind exists the image stays as it was, and the check after the damage fails the case.
           if ((w[word(l.areas, 6, i, 3)] & 0xFF) == 0) {
             w[word(l.areas, 6, i, 5)] = 1;
             return;
           }
         }
       }},
      {"an office's code not in the book",
       [&](Words& w, const Layout& l) { w[word(l.offices, 7, 0, 0)] = 1; }},
      {"an office's name past the text",
       [&](Words& w, const Layout& l) { w[word(l.offices, 7, 0, 4)] = 0xFFFFFF; }},
      {"a range upside down",
       [&](Words& w, const Layout& l) {
         // The first word of a range made one more than its second, so the low end lies above the
         // high end.
         w[word(l.numbers, 2, 0, 0)] = w[word(l.numbers, 2, 0, 1)] + 1;
       }},
      {"a phrase past the text",
       [&](Words& w, const Layout& l) { w[word(l.phrases, 2, 0, 0)] = 0xFFFFFF; }},
      {"a key past the keys' text",
       [&](Words& w, const Layout& l) { w[word(l.keyGroups, 4, 0, 1)] = 0xFFFFFF; }},
      {"a key's ids past the ids",
       [&](Words& w, const Layout& l) { w[word(l.keyGroups, 4, 0, 3)] = 0xFFFFFF; }},
      {"a key's id past its space", [](Words& w, const Layout& l) { w[l.keyIds + 1] = 0xFFFFFF; }},
      {"an office key's id past the offices", [](Words& w, const Layout&) { w.back() = 0xFFFFFF; }},
  };
  for (const auto& d : kDamages) {
    SCOPED_TRACE(d.what);
    // A fresh copy for each damage, so no damage is tested on top of another.
    Words image = *image_;
    // The layout comes from the pristine image, since a damage like a dropped word or a huge count
    // would throw the walk off.
    d.damage(image, Layout(*image_));
    // Proves the damage changed something, so an accepted copy of the good image cannot pass as a
    // refusal.
    ASSERT_NE(image, *image_);
    AddressIndex index;
    const Status adopted = index.adopt(*book_, image);
    EXPECT_FALSE(adopted.ok());
    EXPECT_NE(adopted.message().find("住所の索引が壊れています"), std::string::npos)
        << adopted.message();
    // A refused image must leave nothing behind: no cities, and not even the book's first area
    // code held.
    EXPECT_EQ(index.cityCount(), 0u);
    EXPECT_FALSE(index.holds(book_->areaCode(0)));
  }
}

}  // namespace
}  // namespace quelbin
