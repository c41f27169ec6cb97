// The index that the address search reads: every prefecture, city, town and
// office of the address book under its names in normalised form
// (address_text.h), with what the list's notes say about each area (the
// chome or block numbers it covers, Kyoto's street phrases, a building's
// floor). Made from an opened AddressBook in one pass over its answers; it
// holds views into the book, so it lives no longer than the book.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/address_book.h"

namespace quelbin {

// A table from keys (a namespace of a few bytes, then a normalised name) to
// lists of ids, read a prefix at a time: the search walks a text and asks, at
// each character's end, whether the text so far is a key.
class KeyTable {
 public:
  void add(std::string_view space, std::string_view name, std::uint32_t id);
  // Lays out the table; add() may not be called after it.
  void finish();

  // The ids under space + name; empty when none.
  std::span<const std::uint32_t> find(std::string_view space, std::string_view name) const;

  // Calls f(end, ids) for each prefix text[from, end) that is a key under
  // `space`, shortest first, `end` at a character's end.
  template <typename F>
  void forEachPrefix(std::string_view space, std::string_view text, std::size_t from, F&& f) const {
    if (slots_.empty()) return;
    std::uint64_t h = hashStart(space);
    const std::size_t last = std::min(text.size(), from + longest_);
    for (std::size_t i = from; i < last; ++i) {
      h = hashByte(h, static_cast<unsigned char>(text[i]));
      // A character ends where the next byte is not a continuation byte.
      if (i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) continue;
      const std::span<const std::uint32_t> ids = lookup(h, space, text.substr(from, i + 1 - from));
      if (!ids.empty()) f(i + 1, ids);
    }
  }

  std::size_t longest() const { return longest_; }

 private:
  static constexpr std::uint64_t kOffset = 14695981039346656037ULL;
  static constexpr std::uint64_t kPrime = 1099511628211ULL;
  static std::uint64_t hashByte(std::uint64_t h, unsigned char b) { return (h ^ b) * kPrime; }
  static std::uint64_t hashStart(std::string_view space) {
    std::uint64_t h = kOffset;
    for (const char c : space) h = hashByte(h, static_cast<unsigned char>(c));
    return h;
  }
  std::span<const std::uint32_t> lookup(std::uint64_t h, std::string_view space,
                                        std::string_view name) const;

  struct Slot {
    std::uint64_t hash = 0;
    std::uint32_t key = 0, keySize = 0;  // in keys_
    std::uint32_t ids = 0, idCount = 0;  // in ids_; idCount 0: empty slot
  };
  struct Pending {
    std::string key;
    std::uint32_t id;
  };
  std::vector<Pending> pending_;
  std::vector<Slot> slots_;
  std::string keys_;
  std::vector<std::uint32_t> ids_;
  std::size_t longest_ = 0;  // bytes of the longest name
};

// What an area's note says about the part of its town that it covers.
enum class NoteKind : std::uint8_t {
  kNone,         // no note, or one that says nothing the search reads
  kNumbers,      // chome, block or lot numbers (numbers_ of the index)
  kStreets,      // Kyoto's street phrases (phrases_ of the index)
  kPart,         // a part of the town by name (one phrase)
  kFloor,        // a floor of a building with a code per floor
  kUnknownFloor  // a building's basement and unknown floors
};

// The unit that a note's numbers count.
enum class NumberUnit : std::uint8_t { kChome, kBlock };

struct AreaItem {
  std::int32_t code = 0;
  std::uint32_t entry = 0;  // in the code's answer
  std::uint32_t city = 0;
  NoteKind kind = NoteKind::kNone;
  NumberUnit unit = NumberUnit::kChome;
  std::uint32_t first = 0, count = 0;  // its ranges, or its phrases
};

struct OfficeItem {
  std::int32_t code = 0;
  std::uint32_t entry = 0;
  std::uint32_t city = 0;
  std::string_view name;    // normalised, in the index's text
  std::string_view street;  // normalised
};

struct CityItem {
  std::uint32_t prefecture = 0;
  std::string_view name;  // the list's
  std::string_view jis;
  std::uint32_t firstArea = UINT32_MAX;
  std::vector<std::uint32_t> catchAll;  // areas with no town of their own
  bool notListed = false;               // its catch-all is "以下に掲載がない場合"
  bool streets = false;                 // some of its towns are told apart by street
};

struct NumberRange {
  std::uint32_t low = 0, high = 0;
};

class AddressIndex {
 public:
  // With `notes` (ReadAreaNotes), each record of the list is an area with
  // its own note, in the list's order; without, each area of the answers,
  // whose notes are those that the records of a town share.
  explicit AddressIndex(const AddressBook& book, const AreaNotes* notes = nullptr);
  AddressIndex(const AddressIndex&) = delete;
  AddressIndex& operator=(const AddressIndex&) = delete;

  const AddressBook& book() const { return book_; }

  // Key spaces: prefectures, cities, and per city its towns and offices.
  static constexpr std::string_view kPrefectures = "P";
  static constexpr std::string_view kCities = "C";
  const KeyTable& keys() const { return keys_; }
  const KeyTable& officeKeys() const { return officeKeys_; }
  // The space of a city's towns ("T" and its id) or offices ("O" and its id).
  static std::string townSpace(std::uint32_t city);
  static std::string officeSpace(std::uint32_t city);

  std::string_view prefecture(std::uint32_t id) const { return prefectures_[id]; }
  const CityItem& city(std::uint32_t id) const { return cities_[id]; }
  std::size_t cityCount() const { return cities_.size(); }
  const AreaItem& area(std::uint32_t id) const { return areas_[id]; }
  const OfficeItem& office(std::uint32_t id) const { return offices_[id]; }
  std::span<const NumberRange> ranges(const AreaItem& a) const {
    return {numbers_.data() + a.first, a.count};
  }
  std::span<const std::string_view> phrases(const AreaItem& a) const {
    return {phrases_.data() + a.first, a.count};
  }
  // True when `code` is a code of the book (an area's or an office's).
  bool holds(std::int32_t code) const;

 private:
  std::string_view keep(std::string text);

  const AddressBook& book_;
  KeyTable keys_;
  KeyTable officeKeys_;
  std::vector<std::string_view> prefectures_;
  std::vector<CityItem> cities_;
  std::vector<AreaItem> areas_;
  std::vector<OfficeItem> offices_;
  std::vector<NumberRange> numbers_;
  std::vector<std::string_view> phrases_;
  std::deque<std::string> texts_;  // what the views above point into
};

}  // namespace quelbin
