// The index that the address search reads: every prefecture, city, town and
// office of the address book under its names in normalised form
// (address_text.h), with what each record's note says about the area (the
// chome or block numbers it covers, Kyoto's street phrases, a building's
// floor, a part of the town by name).
//
// It is made once, when the store is built, from the answers and the list's
// records in the list's order, and kept in the store as an image of 32-bit
// words (the table `search`); a start reads the image back, checking every
// count, offset and id as it does the answer image's, so that a start of the
// search stays fast. It refers to the answers by code and entry, so it lives
// no longer than the book it was made for. A change to what the image holds
// or how is a change of the store: kAddressBookVersion goes up with it, so
// that stores of the old form are rebuilt.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/address_book.h"
#include "data/book_sources.h"
#include "platform/status.h"

namespace quelbin {

// A run of items of one of the index's arrays.
template <typename T>
class Run {
 public:
  Run() = default;
  Run(const T* data, std::size_t size) : data_(data), size_(size) {}
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const T& front() const { return data_[0]; }
  const T& operator[](std::size_t i) const { return data_[i]; }

 private:
  const T* data_ = nullptr;
  std::size_t size_ = 0;
};
using Ids = Run<std::uint32_t>;

// A table from keys (a namespace of a few bytes, then a normalised name) to
// lists of ids, read a prefix at a time: the search walks a text and asks, at
// each character's end, whether the text so far is a key.
class KeyTable {
 public:
  void add(std::string_view space, std::string_view name, std::uint32_t id);
  // Lays out the table; add() may not be called after it.
  void finish();

  // The ids under space + name; empty when none.
  Ids find(std::string_view space, std::string_view name) const;

  // Calls f(end, ids) for each prefix text[from, end) that is a key under
  // `space`, shortest first, `end` at a character's end.
  template <typename F>
  void forEachPrefix(std::string_view space, std::string_view text, std::size_t from, F&& f) const {
    if (slots_.empty() || from > text.size()) return;
    std::uint64_t h = hashStart(space);
    const std::size_t last = std::min(text.size(), from + longest_);
    for (std::size_t i = from; i < last; ++i) {
      h = hashByte(h, static_cast<unsigned char>(text[i]));
      // A character ends where the next byte is not a continuation byte.
      if (i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) continue;
      // No key goes on from here: the walk ends. The table is probed only
      // where a key may end.
      if (!test(prefixes_, h)) return;
      if (!test(ends_, h)) continue;
      const Ids ids = lookup(h, space, text.substr(from, i + 1 - from));
      if (!ids.empty()) f(i + 1, ids);
    }
  }

  // The table as words (its keys and their ids), and back: `idLimit(key)`
  // says how many ids the key's space has, for the checks.
  void appendImage(std::vector<std::uint32_t>& out) const;
  template <typename IdLimit>
  bool readImage(const std::uint32_t*& at, const std::uint32_t* end, IdLimit&& idLimit);

 private:
  static constexpr std::uint64_t kOffset = 14695981039346656037ULL;
  static constexpr std::uint64_t kPrime = 1099511628211ULL;
  static std::uint64_t hashByte(std::uint64_t h, unsigned char b) { return (h ^ b) * kPrime; }
  static std::uint64_t hashStart(std::string_view space) {
    std::uint64_t h = kOffset;
    for (const char c : space) h = hashByte(h, static_cast<unsigned char>(c));
    return h;
  }
  Ids lookup(std::uint64_t h, std::string_view space, std::string_view name) const;

  // Two filters of a bit per hash (its top bits), so that a walk seldom
  // probes the table itself, which is far larger than the caches: the hash
  // of every key's start that ends a character, and of every key.
  // Each has 32 bits per key or more (a few prefixes a key).
  bool test(const std::vector<std::uint64_t>& bits, std::uint64_t h) const {
    const std::uint64_t at = h >> filterShift_;
    return (bits[at >> 6] >> (at & 63) & 1) != 0;
  }
  void set(std::vector<std::uint64_t>& bits, std::uint64_t h) const {
    const std::uint64_t at = h >> filterShift_;
    bits[at >> 6] |= std::uint64_t{1} << (at & 63);
  }
  unsigned filterShift_ = 64 - 6;
  // Lays out the slots for `groups` keys whose ids are in place.
  struct Group {
    std::uint64_t hash;
    std::uint32_t key, keySize, ids, idCount;
  };
  void place(const std::vector<Group>& groups);

  struct Slot {
    std::uint64_t hash = 0;
    std::uint32_t key = 0, keySize = 0;  // in keys_
    std::uint32_t ids = 0, idCount = 0;  // in ids_; idCount 0: empty slot
  };
  struct Pending {
    std::uint64_t hash;
    std::uint32_t key, keySize;  // in keys_
    std::uint32_t id;
  };
  std::vector<Pending> pending_;
  std::vector<Slot> slots_;
  std::vector<std::uint64_t> prefixes_, ends_;
  std::string keys_;
  std::vector<std::uint32_t> ids_;
  std::size_t longest_ = 0;  // bytes of the longest name
};

// What an area's note says about the part of its town that it covers.
enum class NoteKind : std::uint8_t {
  kNone,          // no note, or one that says nothing the search reads
  kNumbers,       // chome, block or lot numbers (ranges())
  kStreets,       // Kyoto's street phrases (phrases())
  kPart,          // a part of the town by name (one phrase)
  kFloor,         // a floor of a building with a code per floor
  kUnknownFloor,  // a building's basement and unknown floors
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
  std::string_view name;    // normalised
  std::string_view street;  // normalised
};

struct CityItem {
  std::uint32_t prefecture = 0;
  std::string_view name;  // the list's
  std::string_view jis;
  std::uint32_t firstArea = UINT32_MAX;
  Ids catchAll;            // areas with no town of their own
  bool notListed = false;  // its catch-all is "以下に掲載がない場合"
  bool streets = false;    // some of its towns are told apart by street
};

struct NumberRange {
  std::uint32_t low = 0, high = 0;
};

class AddressIndex {
 public:
  AddressIndex() = default;
  AddressIndex(const AddressIndex&) = delete;
  AddressIndex& operator=(const AddressIndex&) = delete;

  // Makes the index of `book`: from `records` (the area list's, in its
  // order), each record an area with its own note; without them, from the
  // answers, whose notes are those that a town's records share.
  void make(const AddressBook& book, const std::vector<AreaRecord>* records = nullptr);

  // The index as the store keeps it, and back: adopt() checks every count,
  // offset and id against the image and `book` before use, and leaves the
  // index empty on a failure.
  std::vector<std::uint32_t> image() const;
  Status adopt(const AddressBook& book, const std::vector<std::uint32_t>& image);

  const AddressBook& book() const { return *book_; }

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
  Run<NumberRange> ranges(const AreaItem& a) const { return {numbers_.data() + a.first, a.count}; }
  Run<std::string_view> phrases(const AreaItem& a) const {
    return {phrases_.data() + a.first, a.count};
  }
  // True when `code` is a code of the book (an area's or an office's).
  bool holds(std::int32_t code) const;

 private:
  struct TextRef {
    std::uint32_t at = 0, size = 0;
  };
  TextRef keep(std::string_view text);
  std::string_view text(TextRef ref) const {
    return std::string_view(text_).substr(ref.at, ref.size);
  }
  // Views of the kept text, once it stops growing.
  void makeViews();
  void clear();

  const AddressBook* book_ = nullptr;
  KeyTable keys_;
  KeyTable officeKeys_;
  std::string text_;  // every name the items below refer to

  // Each item as stored (text by reference), and with its views.
  struct StoredCity {
    std::uint32_t prefecture;
    TextRef name, jis;
    std::uint32_t firstArea, catchFirst, catchCount, flags;
  };
  struct StoredOffice {
    std::int32_t code;
    std::uint32_t entry, city;
    TextRef name, street;
  };
  std::vector<TextRef> storedPrefectures_;
  std::vector<StoredCity> storedCities_;
  std::vector<StoredOffice> storedOffices_;
  std::vector<TextRef> storedPhrases_;

  std::vector<std::string_view> prefectures_;
  std::vector<CityItem> cities_;
  std::vector<std::uint32_t> catchAll_;
  std::vector<AreaItem> areas_;
  std::vector<OfficeItem> offices_;
  std::vector<NumberRange> numbers_;
  std::vector<std::string_view> phrases_;
};

// Reads the index that the store of `book` keeps (as LoadAddressBook reads
// the store) into `index`.
Status LoadAddressIndex(const AddressBook& book, AddressIndex& index);

}  // namespace quelbin
