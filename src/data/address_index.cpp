// The address search's index: see address_index.h.
#include "data/address_index.h"

#include <array>
#include <cstring>
#include <unordered_map>

#include "data/address_text.h"
#include "data/town_name.h"

namespace quelbin {
namespace {

// These marks are matched as byte strings, so the remove_suffix and substr arithmetic below uses
// their sizes in bytes.
constexpr std::string_view kFloor = "階";
constexpr std::string_view kStreet = "通";
constexpr std::string_view kComma = "、";

bool endsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// "X12階": a floor of a building, in normalised form.
bool isFloorName(std::string_view name) {
  // "12階" passes: the suffix goes, "12" remains and it ends in a digit. A bare "階", or a name
  // whose last character before 階 is not a digit, fails.
  if (!endsWith(name, kFloor)) return false;
  name.remove_suffix(kFloor.size());
  return !name.empty() && isDigit(name.back());
}

// Reads a decimal number at `text[i]`, advancing `i`.
bool readNumber(std::string_view text, std::size_t& i, std::uint32_t& value) {
  const std::size_t start = i;
  value = 0;
  // At most six digits are read, so `value` stays below 1,000,000 and cannot overflow. In
  // parseNumbers a seventh digit then matches no separator, unit or comma, so the note is
  // rejected.
  while (i < text.size() && isDigit(text[i]) && i - start < 6) {
    value = value * 10 + static_cast<std::uint32_t>(text[i] - '0');
    ++i;
  }
  // True only when at least one digit was read; `i` is unchanged otherwise.
  return i > start;
}

bool skip(std::string_view text, std::size_t& i, std::string_view word) {
  // substr clamps at the text's end, so a word running past it compares unequal. Callers keep `i`
  // no greater than the text's size.
  if (text.substr(i, word.size()) != word) return false;
  i += word.size();
  return true;
}

// A note of numbers, normalised: "1〜19丁目", "1、2丁目", "253番地以上",
// "1〜500番地". The unit named after an item counts the items before it that
// name none.
bool parseNumbers(std::string_view note, std::vector<NumberRange>& out, NumberUnit& unit) {
  // 番地 comes before 番, so "253番地" takes the whole unit rather than leaving 地 behind.
  constexpr std::array<std::pair<std::string_view, NumberUnit>, 5> kUnits = {{
      {"丁目", NumberUnit::kChome},
      {"番地", NumberUnit::kBlock},
      {"番", NumberUnit::kBlock},
      {"地割", NumberUnit::kBlock},
      {"号", NumberUnit::kBlock},
  }};
  out.clear();
  bool named = false;
  std::size_t i = 0;
  // Each pass reads one item: a number, an optional range end, an optional unit and an optional
  // 以上. Then comes either the note's end or a 、 before the next item. An empty note fails at its
  // first number.
  while (i <= note.size()) {
    NumberRange range;
    if (!readNumber(note, i, range.low)) return false;
    range.high = range.low;
    if (skip(note, i, "〜") || skip(note, i, "~") || skip(note, i, "-")) {
      // "1〜19丁目" gives low 1 and high 19. A reversed range such as "19〜1" rejects the whole note.
      if (!readNumber(note, i, range.high) || range.high < range.low) return false;
    }
    for (const auto& [word, u] : kUnits) {
      if (skip(note, i, word)) {
        // One unit serves every item, so a note mixing 丁目 and 番 is rejected. Items without a unit
        // share the one named later, so "1、2丁目" gives {1,1},{2,2} in chome.
        if (named && u != unit) return false;
        unit = u;
        named = true;
        break;
      }
    }
    // "253番地以上" becomes {253, UINT32_MAX}: the range has no upper end.
    if (skip(note, i, "以上")) range.high = UINT32_MAX;
    out.push_back(range);
    if (i == note.size()) break;
    if (!skip(note, i, kComma)) return false;
  }
  // Bare numbers with no unit anywhere are not read as numbers; make() then files the note as a
  // phrase. `out` keeps the items read so far even on failure.
  return named;
}

// A town's name as the search compares it: normalised, without a leading
// 大字 or 字, which people add or leave out.
std::string townKey(std::string_view town) {
  // A prefix is removed only when something follows it, so a town named just 大字 or 字 keeps its
  // name. At most one prefix is removed.
  std::string key = NormalizeAddressText(town);
  for (const std::string_view prefix : {std::string_view("大字"), std::string_view("字")}) {
    if (key.size() > prefix.size() && key.compare(0, prefix.size(), prefix) == 0) {
      key.erase(0, prefix.size());
      break;
    }
  }
  return key;
}

}  // namespace

void KeyTable::add(std::string_view space, std::string_view name, std::uint32_t id) {
  // No key is stored for an empty name.
  if (name.empty()) return;
  // The hash is 64-bit FNV-1a over the space bytes, then the name bytes. find() and forEachPrefix
  // compute the same hash incrementally, and place() and readImage() rebuild it from the stored
  // key's bytes.
  std::uint64_t h = hashStart(space);
  for (const char c : name) h = hashByte(h, static_cast<unsigned char>(c));
  // Keys are appended to keys_ unsorted and possibly repeated. finish() later replaces keys_ with
  // each distinct key once.
  const auto at = static_cast<std::uint32_t>(keys_.size());
  keys_ += space;
  keys_ += name;
  pending_.push_back({h, at, static_cast<std::uint32_t>(space.size() + name.size()), id});
  // longest_ counts name bytes only, not the space. forEachPrefix stops its walk after that many
  // bytes, since no key can be longer.
  longest_ = std::max(longest_, name.size());
}

void KeyTable::finish() {
  // Equal keys together, each key's ids in the order they came: by hash,
  // then (for the rare keys that share one) by the key's bytes, then by when
  // they came.
  const std::string_view keys = keys_;
  auto keyOf = [&](const Pending& p) { return keys.substr(p.key, p.keySize); };
  std::sort(pending_.begin(), pending_.end(), [&](const Pending& a, const Pending& b) {
    if (a.hash != b.hash) return a.hash < b.hash;
    if (const int c = keyOf(a).compare(keyOf(b)); c != 0) return c < 0;
    return a.key < b.key;
  });
  // The keys once each, in a text of their own.
  std::string compact;
  std::vector<Group> groups;
  // Each run of equal keys becomes one Group: its key is copied once into `compact`, and its ids
  // form a contiguous run in ids_.
  for (std::size_t i = 0; i < pending_.size();) {
    const Pending& first = pending_[i];
    Group g{first.hash, static_cast<std::uint32_t>(compact.size()), first.keySize,
            static_cast<std::uint32_t>(ids_.size()), 0};
    compact += keyOf(first);
    std::size_t j = i;
    for (; j < pending_.size() && pending_[j].hash == first.hash &&
           keyOf(pending_[j]) == keyOf(first);
         ++j) {
      // The same id once under a key.
      if (ids_.size() == g.ids || ids_.back() != pending_[j].id) ids_.push_back(pending_[j].id);
    }
    g.idCount = static_cast<std::uint32_t>(ids_.size() - g.ids);
    groups.push_back(g);
    i = j;
  }
  // Every Group's key offset refers to `compact`, so keys_ must be replaced before place() reads
  // keys through those offsets.
  keys_ = std::move(compact);
  pending_.clear();
  pending_.shrink_to_fit();
  place(groups);
}

void KeyTable::place(const std::vector<Group>& groups) {
  // The slot count is a power of two, at least 16 and at least twice the number of keys. The table
  // is therefore at most half full, linear probing always reaches an empty slot, and lookup's loop
  // ends. For 100 keys it grows 16, 32, 64, 128, 256.
  std::size_t size = 16;
  while (size < groups.size() * 2) size *= 2;
  slots_.assign(size, Slot{});
  // Each filter gets the smallest power of two with at least 32 bits per key, from 2^6 up to 2^30.
  // For 100 keys, 3,200 bits are needed, so `bits` is 12: 4,096 bits in 64 words, indexed by a
  // hash's top 12 bits (filterShift_ 52).
  unsigned bits = 6;
  while (bits < 30 && (std::size_t{1} << bits) < groups.size() * 32) ++bits;
  filterShift_ = 64 - bits;
  prefixes_.assign(std::size_t{1} << (bits - 6), 0);
  ends_.assign(std::size_t{1} << (bits - 6), 0);
  for (const Group& g : groups) {
    // Slots are indexed by the hash's low bits while the filters use its top bits.
    std::size_t at = g.hash & (size - 1);
    while (slots_[at].idCount != 0) at = (at + 1) & (size - 1);
    slots_[at] = Slot{g.hash, g.key, g.keySize, g.ids, g.idCount};
    const std::string_view key = std::string_view(keys_).substr(g.key, g.keySize);
    // The hash is rebuilt over space and name together. Each prefix that ends a UTF-8 character
    // (the next byte is not 10xxxxxx) sets a prefix bit, and the whole key sets an end bit: the
    // points where forEachPrefix tests.
    std::uint64_t h = kOffset;
    for (std::size_t i = 0; i < key.size(); ++i) {
      h = hashByte(h, static_cast<unsigned char>(key[i]));
      if (i + 1 == key.size() || (static_cast<unsigned char>(key[i + 1]) & 0xC0) != 0x80) {
        set(prefixes_, h);
      }
    }
    set(ends_, h);
  }
}

Ids KeyTable::lookup(std::uint64_t h, std::string_view space, std::string_view name) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = h & mask;; at = (at + 1) & mask) {
    const Slot& slot = slots_[at];
    // An idCount of zero marks an empty slot. finish() gives every group at least one id and
    // readImage() rejects zero, so reaching such a slot means the key is absent.
    if (slot.idCount == 0) return {};
    // The size check before memcmp keeps the comparison within the stored key. The key is compared
    // in two pieces because the caller holds space and name apart.
    if (slot.hash != h || slot.keySize != space.size() + name.size()) continue;
    const char* key = keys_.data() + slot.key;
    if (std::memcmp(key, space.data(), space.size()) == 0 &&
        std::memcmp(key + space.size(), name.data(), name.size()) == 0) {
      return {ids_.data() + slot.ids, slot.idCount};
    }
  }
}

Ids KeyTable::find(std::string_view space, std::string_view name) const {
  // Before finish() or readImage() there are no slots and no valid mask, so nothing is found.
  if (slots_.empty()) return {};
  std::uint64_t h = hashStart(space);
  for (const char c : name) h = hashByte(h, static_cast<unsigned char>(c));
  return lookup(h, space, name);
}

namespace {

void appendText(std::vector<std::uint32_t>& out, std::string_view text) {
  // A text is stored as its byte count, then its bytes packed into words and zero-padded: 5 bytes
  // take 1 + 2 words.
  out.push_back(static_cast<std::uint32_t>(text.size()));
  const std::size_t at = out.size();
  out.resize(at + (text.size() + 3) / 4, 0);
  if (!text.empty()) std::memcpy(out.data() + at, text.data(), text.size());
}

// Reads an image a word at a time, never past its end.
class Words {
 public:
  // at_ refers to the caller's pointer, so every read advances the caller's position too. adopt()
  // relies on this to hand that position on to readImage().
  Words(const std::uint32_t*& at, const std::uint32_t* end) : at_(at), end_(end) {}
  bool word(std::uint32_t& w) {
    if (at_ == end_) return false;
    w = *at_++;
    return true;
  }
  // `n` items of `size` words each.
  bool items(std::uint32_t& n, std::size_t size, const std::uint32_t*& first) {
    // Dividing the words left by `size`, rather than multiplying `n` by it, keeps the check from
    // overflowing when `n` is huge.
    if (!word(n) || static_cast<std::size_t>(end_ - at_) / size < n) return false;
    first = at_;
    at_ += n * size;
    return true;
  }
  bool text(std::string& out) {
    std::uint32_t bytes = 0;
    if (!word(bytes) || static_cast<std::size_t>(end_ - at_) < (std::size_t{bytes} + 3) / 4) {
      return false;
    }
    out.assign(reinterpret_cast<const char*>(at_), bytes);
    at_ += (std::size_t{bytes} + 3) / 4;
    return true;
  }

 private:
  const std::uint32_t*& at_;
  const std::uint32_t* end_;
};

// Checking first ≤ size, then count ≤ size − first, means first + count is never computed and
// cannot wrap.
bool within(std::uint64_t first, std::uint64_t count, std::uint64_t size) {
  return first <= size && count <= size - first;
}

constexpr std::uint32_t kIndexMagic = 0x49534B51;  // "QKSI"
constexpr std::uint32_t kIndexVersion = 1;

}  // namespace

void KeyTable::appendImage(std::vector<std::uint32_t>& out) const {
  // Layout: the longest name's size, the key text, the key count with four words per key (offset,
  // size, id offset, id count), then the id count and the ids. Hashes are not written; readImage()
  // recomputes them.
  out.push_back(static_cast<std::uint32_t>(longest_));
  appendText(out, keys_);
  std::vector<const Slot*> used;
  for (const Slot& slot : slots_) {
    if (slot.idCount != 0) used.push_back(&slot);
  }
  // In the order of the keys' text, so that the same table makes the same image.
  std::sort(used.begin(), used.end(), [](const Slot* a, const Slot* b) { return a->key < b->key; });
  out.push_back(static_cast<std::uint32_t>(used.size()));
  for (const Slot* slot : used) {
    out.insert(out.end(), {slot->key, slot->keySize, slot->ids, slot->idCount});
  }
  out.push_back(static_cast<std::uint32_t>(ids_.size()));
  out.insert(out.end(), ids_.begin(), ids_.end());
}

template <typename IdLimit>
bool KeyTable::readImage(const std::uint32_t*& at, const std::uint32_t* end, IdLimit&& idLimit) {
  *this = KeyTable();
  Words words(at, end);
  std::uint32_t longest = 0, groupCount = 0, idCount = 0;
  const std::uint32_t* groupWords = nullptr;
  const std::uint32_t* idWords = nullptr;
  if (!words.word(longest) || !words.text(keys_) || !words.items(groupCount, 4, groupWords) ||
      !words.items(idCount, 1, idWords)) {
    return false;
  }
  longest_ = longest;
  ids_.assign(idWords, idWords + idCount);
  std::vector<Group> groups(groupCount);
  for (std::uint32_t i = 0; i < groupCount; ++i) {
    const std::uint32_t* g = groupWords + 4 * std::size_t{i};
    Group& group = groups[i];
    group = Group{0, g[0], g[1], g[2], g[3]};
    // These checks keep every later access in range. Each key is nonempty and inside keys_. Each
    // key has ids, since an empty id list would look like a free slot to lookup. Its ids lie
    // inside ids_.
    if (group.keySize == 0 || !within(group.key, group.keySize, keys_.size()) ||
        group.idCount == 0 || !within(group.ids, group.idCount, ids_.size())) {
      return false;
    }
    const std::string_view key = std::string_view(keys_).substr(group.key, group.keySize);
    // idLimit gets the whole key, space included, and every id must be below what it returns. A
    // limit of 0 rejects the key.
    const std::uint64_t limit = idLimit(key);
    for (std::uint32_t k = 0; k < group.idCount; ++k) {
      if (ids_[group.ids + k] >= limit) return false;
    }
    group.hash = kOffset;
    for (const char c : key) group.hash = hashByte(group.hash, static_cast<unsigned char>(c));
  }
  place(groups);
  return true;
}

// The space is 'T' followed by the city id's four bytes as they lie in memory; "0000" only
// reserves their room. Town keys of different cities therefore differ within their first five
// bytes.
std::string AddressIndex::townSpace(std::uint32_t city) {
  std::string space = "T0000";
  std::memcpy(space.data() + 1, &city, 4);
  return space;
}

std::string AddressIndex::officeSpace(std::uint32_t city) {
  std::string space = townSpace(city);
  space[0] = 'O';
  return space;
}

// No view into text_ is taken here, since later appends may move its buffer. Refs stay valid, and
// makeViews() turns them into views once the text is complete.
AddressIndex::TextRef AddressIndex::keep(std::string_view text) {
  const TextRef ref{static_cast<std::uint32_t>(text_.size()),
                    static_cast<std::uint32_t>(text.size())};
  text_ += text;
  return ref;
}

// Answers from the book alone, not from the index; it is false when no book is set.
bool AddressIndex::holds(std::int32_t code) const {
  return book_ != nullptr && (book_->areas(code).found() || book_->offices(code).found());
}

void AddressIndex::clear() {
  // book_ is kept across the reset because make() and adopt() set it before calling clear().
  const AddressBook* book = book_;
  keys_ = KeyTable();
  officeKeys_ = KeyTable();
  text_.clear();
  storedPrefectures_.clear();
  storedCities_.clear();
  storedOffices_.clear();
  storedPhrases_.clear();
  prefectures_.clear();
  cities_.clear();
  catchAll_.clear();
  areas_.clear();
  offices_.clear();
  numbers_.clear();
  phrases_.clear();
  book_ = book;
}

// Must run only after text_, catchAll_ and every stored item are final, because the views point
// into text_ and catchAll_. Flag bit 1 is notListed and bit 2 is streets.
void AddressIndex::makeViews() {
  prefectures_.clear();
  for (const TextRef ref : storedPrefectures_) prefectures_.push_back(text(ref));
  phrases_.clear();
  for (const TextRef ref : storedPhrases_) phrases_.push_back(text(ref));
  cities_.clear();
  for (const StoredCity& c : storedCities_) {
    CityItem city;
    city.prefecture = c.prefecture;
    city.name = text(c.name);
    city.jis = text(c.jis);
    city.firstArea = c.firstArea;
    city.catchAll = Ids(catchAll_.data() + c.catchFirst, c.catchCount);
    city.notListed = (c.flags & 1) != 0;
    city.streets = (c.flags & 2) != 0;
    cities_.push_back(city);
  }
  offices_.clear();
  for (const StoredOffice& o : storedOffices_) {
    offices_.push_back(OfficeItem{o.code, o.entry, o.city, text(o.name), text(o.street)});
  }
}

void AddressIndex::make(const AddressBook& book, const std::vector<AreaRecord>* records) {
  book_ = &book;
  clear();
  std::unordered_map<std::string_view, std::uint32_t> prefectureIds;
  std::unordered_map<std::string, std::uint32_t> cityIds;  // prefecture, NUL, city
  std::vector<std::vector<std::uint32_t>> catchOf;
  std::vector<NumberRange> ranges;
  std::string cityName;

  // Cities of one name in different prefectures get separate ids, because the prefecture is part
  // of the key. With `create` false an unknown city gives −1, which the office loop uses to skip
  // offices of cities with no area.
  auto cityOf = [&](const BookEntry& e, bool create) -> std::int64_t {
    cityName.assign(e.prefecture);
    cityName += '\0';
    cityName += e.city;
    if (const auto found = cityIds.find(cityName); found != cityIds.end()) return found->second;
    if (!create) return -1;
    auto [pref, added] =
        prefectureIds.emplace(e.prefecture, static_cast<std::uint32_t>(storedPrefectures_.size()));
    if (added) storedPrefectures_.push_back(keep(e.prefecture));
    const auto id = static_cast<std::uint32_t>(storedCities_.size());
    storedCities_.push_back(
        StoredCity{pref->second, keep(e.city), keep(e.jis), UINT32_MAX, 0, 0, 0});
    catchOf.emplace_back();
    cityIds.emplace(cityName, id);
    return id;
  };

  // One record of the list: the area `entry` of `code`'s answer, with the
  // record's own note.
  auto addArea = [&](std::int32_t code, std::uint32_t entry, const BookEntry& e,
                     std::string_view note) {
    const auto cityId = static_cast<std::uint32_t>(cityOf(e, true));
    AreaItem area;
    area.code = code;
    area.entry = entry;
    area.city = cityId;
    const auto id = static_cast<std::uint32_t>(areas_.size());
    StoredCity& city = storedCities_[cityId];
    // firstArea becomes the city's first area in the order areas are added.
    if (city.firstArea == UINT32_MAX) city.firstArea = id;
    // An entry with no town is a city-wide catch-all. It gets no town key, only a place in the
    // city's catch-all list, and a 以下に掲載がない場合 note sets flag bit 1.
    if (e.town.empty()) {
      catchOf[cityId].push_back(id);
      if (note == kNotListed) city.flags |= 1;
      areas_.push_back(area);
      return;
    }
    const std::string key = townKey(e.town);
    if (note == kUnknownFloor) {
      area.kind = NoteKind::kUnknownFloor;
    } else if (isFloorName(key)) {
      area.kind = NoteKind::kFloor;
      // "12F" for "12階".
      keys_.add(townSpace(cityId), key.substr(0, key.size() - kFloor.size()) + "F", id);
    } else if (!note.empty()) {
      const std::string normal = NormalizeAddressText(note);
      // A normalised note such as "1、2丁目" yields two ranges in chome, stored as a run in numbers_
      // that the area points to by first and count.
      if (parseNumbers(normal, ranges, area.unit)) {
        area.kind = NoteKind::kNumbers;
        area.first = static_cast<std::uint32_t>(numbers_.size());
        area.count = static_cast<std::uint32_t>(ranges.size());
        numbers_.insert(numbers_.end(), ranges.begin(), ranges.end());
      } else {
        // Kyoto's street phrases, or a part of the town by name
        // (音江町（稲田）).
        area.kind =
            normal.find(kStreet) != std::string::npos ? NoteKind::kStreets : NoteKind::kPart;
        // A streets note is split at each 、 into several phrases. A part-of-town note is kept
        // whole as one phrase, and adopt() requires exactly one.
        if (area.kind == NoteKind::kStreets) city.flags |= 2;
        area.first = static_cast<std::uint32_t>(storedPhrases_.size());
        std::string_view rest = normal;
        for (;;) {
          const std::size_t comma =
              area.kind == NoteKind::kStreets ? rest.find(kComma) : std::string_view::npos;
          storedPhrases_.push_back(keep(rest.substr(0, comma)));
          if (comma == std::string_view::npos) break;
          rest.remove_prefix(comma + kComma.size());
        }
        area.count = static_cast<std::uint32_t>(storedPhrases_.size() - area.first);
      }
    }
    keys_.add(townSpace(cityId), key, id);
    areas_.push_back(area);
  };

  if (records != nullptr) {
    for (const AreaRecord& r : *records) {
      const BookAnswer answer = book.areas(r.code);
      for (std::size_t j = 0; j < answer.count(); ++j) {
        const BookEntry e = answer.entry(j);
        // Only the first entry of the code's answer whose town, city and prefecture match the
        // record is used. A record that matches none adds no area.
        if (e.town == r.cleanTown && e.city == r.city && e.prefecture == r.prefecture) {
          addArea(r.code, static_cast<std::uint32_t>(j), e, r.note);
          break;
        }
      }
    }
  } else {
    for (std::size_t i = 0; i < book.areaCodeCount(); ++i) {
      const std::int32_t code = book.areaCode(i);
      const BookAnswer answer = book.areas(code);
      for (std::size_t j = 0; j < answer.count(); ++j) {
        const BookEntry e = answer.entry(j);
        addArea(code, static_cast<std::uint32_t>(j), e, e.note);
      }
    }
  }
  // The per-city catch-all lists are laid end to end in catchAll_, each city keeping its start and
  // count.
  for (std::uint32_t id = 0; id < storedCities_.size(); ++id) {
    storedCities_[id].catchFirst = static_cast<std::uint32_t>(catchAll_.size());
    storedCities_[id].catchCount = static_cast<std::uint32_t>(catchOf[id].size());
    catchAll_.insert(catchAll_.end(), catchOf[id].begin(), catchOf[id].end());
  }

  // Prefectures under their names, and without 都, 府 or 県 as people often
  // write them (東京, 大阪, 京都, 神奈川).
  for (std::uint32_t id = 0; id < storedPrefectures_.size(); ++id) {
    const std::string key = NormalizeAddressText(text(storedPrefectures_[id]));
    keys_.add(kPrefectures, key, id);
    for (const std::string_view suffix : {"都", "府", "県"}) {
      // The 6-byte minimum leaves at least six bytes of name. 東京都 (9 bytes) also goes under 東京,
      // while a name that would shrink below that keeps only its full form.
      if (endsWith(key, suffix) && key.size() >= suffix.size() + 6) {
        keys_.add(kPrefectures, std::string_view(key).substr(0, key.size() - suffix.size()), id);
      }
    }
  }

  // Cities under their names; a town or village of a district also without
  // the district; a designated city's ward also under the city alone and
  // under the ward's name alone.
  for (std::uint32_t id = 0; id < storedCities_.size(); ++id) {
    const std::string_view name = text(storedCities_[id].name);
    keys_.add(kCities, NormalizeAddressText(name), id);
    const std::string_view own = MunicipalityName(name);
    if (own != name) keys_.add(kCities, NormalizeAddressText(own), id);
    // The arithmetic is in bytes, and 市 is three bytes: for 大阪市北区 the cut at shi + 3 gives 大阪市 and
    // 北区. Something must follow 市, and cities of 東京都 are left out.
    const std::size_t shi = name.find("市");
    if (shi != std::string_view::npos && endsWith(name, "区") && shi + 3 < name.size() &&
        text(storedPrefectures_[storedCities_[id].prefecture]) != "東京都") {
      keys_.add(kCities, NormalizeAddressText(name.substr(0, shi + 3)), id);
      // And the ward alone (北区梅田), beside the Tokyo ward of that name.
      keys_.add(kCities, NormalizeAddressText(name.substr(shi + 3)), id);
    }
  }
  // The towns are known now; each office goes under the town of the list
  // that its own town starts with, so that the search finds it where it
  // finds the town.
  keys_.finish();

  // keys_ was finished just before this loop because forEachPrefix needs its slots and filters.
  // Offices go into officeKeys_, a table of their own.
  for (std::size_t i = 0; i < book.officeCodeCount(); ++i) {
    const std::int32_t code = book.officeCode(i);
    const BookAnswer answer = book.offices(code);
    for (std::size_t j = 0; j < answer.count(); ++j) {
      const BookEntry e = answer.entry(j);
      const std::int64_t cityId = cityOf(e, false);
      // Offices of a city that has no area are skipped.
      if (cityId < 0) continue;
      const auto city = static_cast<std::uint32_t>(cityId);
      const std::string town = townKey(e.town);
      std::size_t townEnd = 0;
      // Calls come shortest first, so townEnd ends at the longest town key that starts the
      // office's town. With none it stays 0, and the office is keyed by its whole town.
      keys_.forEachPrefix(townSpace(city), town, 0, [&](std::size_t end, Ids) { townEnd = end; });
      const auto id = static_cast<std::uint32_t>(storedOffices_.size());
      storedOffices_.push_back(StoredOffice{code, static_cast<std::uint32_t>(j), city,
                                            keep(NormalizeAddressText(e.office)),
                                            keep(NormalizeAddressText(e.street))});
      officeKeys_.add(officeSpace(city), townEnd > 0 ? town.substr(0, townEnd) : town, id);
    }
  }
  officeKeys_.finish();
  makeViews();
}

std::vector<std::uint32_t> AddressIndex::image() const {
  // Section order: magic, version, text, prefectures, cities, catch-alls, areas, offices, number
  // ranges, phrases, then both key tables. adopt() reads them in this order.
  std::vector<std::uint32_t> out = {kIndexMagic, kIndexVersion};
  appendText(out, text_);
  auto refs = [&](const std::vector<TextRef>& items) {
    out.push_back(static_cast<std::uint32_t>(items.size()));
    for (const TextRef& r : items) out.insert(out.end(), {r.at, r.size});
  };
  refs(storedPrefectures_);
  out.push_back(static_cast<std::uint32_t>(storedCities_.size()));
  for (const StoredCity& c : storedCities_) {
    out.insert(out.end(), {c.prefecture, c.name.at, c.name.size, c.jis.at, c.jis.size, c.firstArea,
                           c.catchFirst, c.catchCount, c.flags});
  }
  out.push_back(static_cast<std::uint32_t>(catchAll_.size()));
  out.insert(out.end(), catchAll_.begin(), catchAll_.end());
  out.push_back(static_cast<std::uint32_t>(areas_.size()));
  // The note kind goes in the low byte of an area's fourth word and the unit above it; adopt()
  // splits the word the same way.
  for (const AreaItem& a : areas_) {
    out.insert(out.end(),
               {static_cast<std::uint32_t>(a.code), a.entry, a.city,
                static_cast<std::uint32_t>(a.kind) | static_cast<std::uint32_t>(a.unit) << 8,
                a.first, a.count});
  }
  out.push_back(static_cast<std::uint32_t>(storedOffices_.size()));
  for (const StoredOffice& o : storedOffices_) {
    out.insert(out.end(), {static_cast<std::uint32_t>(o.code), o.entry, o.city, o.name.at,
                           o.name.size, o.street.at, o.street.size});
  }
  out.push_back(static_cast<std::uint32_t>(numbers_.size()));
  for (const NumberRange& n : numbers_) out.insert(out.end(), {n.low, n.high});
  refs(storedPhrases_);
  keys_.appendImage(out);
  officeKeys_.appendImage(out);
  return out;
}

Status AddressIndex::adopt(const AddressBook& book, const std::vector<std::uint32_t>& image) {
  book_ = &book;
  clear();
  const std::uint32_t* at = image.data();
  const std::uint32_t* const end = image.data() + image.size();
  Words words(at, end);
  // On any failure the index is emptied and book_ nulled, so a half-read image is never used.
  auto fail = [this](std::string_view what) {
    book_ = nullptr;
    clear();
    return Status::Error("住所の索引が壊れています（" + std::string(what) + "）");
  };
  std::uint32_t magic = 0, version = 0;
  if (!words.word(magic) || magic != kIndexMagic || !words.word(version) ||
      version != kIndexVersion) {
    return fail("印がちがいます");
  }
  if (!words.text(text_)) return fail("文字の大きさ");
  auto ref = [&](std::uint32_t a, std::uint32_t n, TextRef& r) {
    r = TextRef{a, n};
    return within(a, n, text_.size());
  };
  auto refs = [&](std::vector<TextRef>& items) {
    std::uint32_t n = 0;
    const std::uint32_t* w = nullptr;
    if (!words.items(n, 2, w)) return false;
    items.resize(n);
    for (std::uint32_t i = 0; i < n; ++i) {
      if (!ref(w[2 * i], w[2 * i + 1], items[i])) return false;
    }
    return true;
  };
  if (!refs(storedPrefectures_)) return fail("都道府県");

  std::uint32_t n = 0;
  const std::uint32_t* w = nullptr;
  // The cities' words are only located here. Their checks wait until the catch-all and area counts
  // are read, since firstArea and the catch-all runs are checked against them.
  if (!words.items(n, 9, w)) return fail("市区町村の数");
  storedCities_.resize(n);
  std::uint32_t catchCount = 0;
  const std::uint32_t* catchWords = nullptr;
  std::uint32_t areaCount = 0;
  const std::uint32_t* areaWords = nullptr;
  const std::uint32_t* cityWords = w;
  if (!words.items(catchCount, 1, catchWords) || !words.items(areaCount, 6, areaWords)) {
    return fail("地域の数");
  }
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint32_t* c = cityWords + 9 * std::size_t{i};
    StoredCity& city = storedCities_[i];
    city.prefecture = c[0];
    city.firstArea = c[5];
    city.catchFirst = c[6];
    city.catchCount = c[7];
    city.flags = c[8];
    if (city.prefecture >= storedPrefectures_.size() || !ref(c[1], c[2], city.name) ||
        !ref(c[3], c[4], city.jis) || city.firstArea >= areaCount ||
        !within(city.catchFirst, city.catchCount, catchCount) || city.flags > 3) {
      return fail("市区町村");
    }
  }
  catchAll_.assign(catchWords, catchWords + catchCount);
  // Each catch-all id must name an existing area.
  for (const std::uint32_t id : catchAll_) {
    if (id >= areaCount) return fail("市区町村の地域");
  }

  std::uint32_t officeCount = 0, numberCount = 0;
  const std::uint32_t* officeWords = nullptr;
  const std::uint32_t* numberWords = nullptr;
  if (!words.items(officeCount, 7, officeWords) || !words.items(numberCount, 2, numberWords) ||
      !refs(storedPhrases_)) {
    return fail("事業所と備考の数");
  }
  numbers_.resize(numberCount);
  for (std::uint32_t i = 0; i < numberCount; ++i) {
    numbers_[i] = NumberRange{numberWords[2 * i], numberWords[2 * i + 1]};
    // A reversed range is rejected, as parseNumbers rejects one when the index is made.
    if (numbers_[i].low > numbers_[i].high) return fail("番号の範囲");
  }
  areas_.resize(areaCount);
  for (std::uint32_t i = 0; i < areaCount; ++i) {
    const std::uint32_t* a = areaWords + 6 * std::size_t{i};
    AreaItem& area = areas_[i];
    area.code = static_cast<std::int32_t>(a[0]);
    area.entry = a[1];
    area.city = a[2];
    const std::uint32_t kind = a[3] & 0xFF, unit = a[3] >> 8;
    area.first = a[4];
    area.count = a[5];
    if (kind > static_cast<std::uint32_t>(NoteKind::kUnknownFloor) ||
        unit > static_cast<std::uint32_t>(NumberUnit::kBlock) || area.city >= n) {
      return fail("地域");
    }
    area.kind = static_cast<NoteKind>(kind);
    area.unit = static_cast<NumberUnit>(unit);
    const bool numbered = area.kind == NoteKind::kNumbers;
    const bool phrased = area.kind == NoteKind::kStreets || area.kind == NoteKind::kPart;
    // The run an area refers to must fit its kind. Number ranges lie inside numbers_. Phrases lie
    // inside the stored phrases, at least one and exactly one for kPart. The other kinds have no
    // run.
    if ((numbered && !within(area.first, area.count, numberCount)) ||
        (phrased && (area.count == 0 || !within(area.first, area.count, storedPhrases_.size()))) ||
        (!numbered && !phrased && area.count != 0) ||
        (area.kind == NoteKind::kPart && area.count != 1)) {
      return fail("地域の備考");
    }
    const BookAnswer answer = book.areas(area.code);
    // Each area must name an existing entry of its code's answer in this book, because the index
    // refers to answers by code and entry.
    if (!answer || area.entry >= answer.count()) return fail("地域の郵便番号");
  }
  storedOffices_.resize(officeCount);
  for (std::uint32_t i = 0; i < officeCount; ++i) {
    const std::uint32_t* o = officeWords + 7 * std::size_t{i};
    StoredOffice& office = storedOffices_[i];
    office.code = static_cast<std::int32_t>(o[0]);
    office.entry = o[1];
    office.city = o[2];
    if (office.city >= n || !ref(o[3], o[4], office.name) || !ref(o[5], o[6], office.street)) {
      return fail("事業所");
    }
    const BookAnswer answer = book.offices(office.code);
    if (!answer || office.entry >= answer.count()) return fail("事業所の郵便番号");
  }

  // Each key's ids are of the kind its space names: prefectures, cities, the
  // areas or offices of a city that exists.
  const auto spaceCity = [&](std::string_view key) {
    std::uint32_t city = 0;
    std::memcpy(&city, key.data() + 1, 4);
    return city;
  };
  const auto limit = [&](std::string_view key) -> std::uint64_t {
    // key[0] is in range because readImage() rejects empty keys. A town key needs more than its
    // five space bytes and a city below `n`. Any other space gives 0, so its ids fail the check.
    if (key[0] == kPrefectures[0]) return storedPrefectures_.size();
    if (key[0] == kCities[0]) return n;
    if (key[0] == 'T' && key.size() > 5 && spaceCity(key) < n) return areaCount;
    return 0;
  };
  const auto officeLimit = [&](std::string_view key) -> std::uint64_t {
    return key[0] == 'O' && key.size() > 5 && spaceCity(key) < n ? officeCount : 0;
  };
  if (!keys_.readImage(at, end, limit) || !officeKeys_.readImage(at, end, officeLimit)) {
    return fail("索引の見出し");
  }
  // Words left after the second key table mean the image does not have the expected form.
  if (at != end) return fail("余分な語");
  // Views are made only once every check has passed and the stored items and text are final.
  makeViews();
  return Status::Ok();
}

}  // namespace quelbin
