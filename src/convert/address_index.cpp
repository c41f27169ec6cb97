// The address search's index: see address_index.h.
#include "convert/address_index.h"

#include <cstring>
#include <unordered_map>

#include "convert/address_text.h"
#include "data/town_name.h"

namespace quelbin {
namespace {

// The note texts and name parts below are compared byte for byte with normalised UTF-8 text.
constexpr std::string_view kNotListed = "以下に掲載がない場合";
constexpr std::string_view kUnknownFloor = "地階・階層不明";
constexpr std::string_view kFloor = "階";
constexpr std::string_view kStreet = "通";
constexpr std::string_view kComma = "、";

bool endsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// "X12階": a floor of a building, in normalised form.
bool isFloorName(std::string_view name) {
  // A digit must come just before 階: "12階" qualifies, "地階" does not.
  if (!endsWith(name, kFloor)) return false;
  name.remove_suffix(kFloor.size());
  return !name.empty() && isDigit(name.back());
}

// Reads a decimal number at `text[i]`, advancing `i`.
bool readNumber(std::string_view text, std::size_t& i, std::uint32_t& value) {
  const std::size_t start = i;
  value = 0;
  // Reads at most six digits, so the value stays below 1,000,000 and cannot overflow. A seventh
  // digit is left at i, and parseNumbers then fails on it, because no separator, unit or comma
  // matches there.
  while (i < text.size() && isDigit(text[i]) && i - start < 6) {
    value = value * 10 + static_cast<std::uint32_t>(text[i] - '0');
    ++i;
  }
  return i > start;
}

bool skip(std::string_view text, std::size_t& i, std::string_view word) {
  if (text.substr(i, word.size()) != word) return false;
  i += word.size();
  return true;
}

// A note of numbers, normalised: "1〜19丁目", "1、2丁目", "253番地以上",
// "1〜500番地". The unit named after an item counts the items before it that
// name none.
bool parseNumbers(std::string_view note, std::vector<NumberRange>& out, NumberUnit& unit) {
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
  // Each item is a number, an optional "〜"/"~"/"-" range, an optional unit and an optional 以上,
  // with 、 before the next item. "253番地以上" gives 253 to UINT32_MAX in kBlock. "1、2丁目" gives two
  // kChome ranges. "1丁目、2番地" mixes units and fails, and "1、2" fails because no unit is named.
  while (i <= note.size()) {
    NumberRange range;
    if (!readNumber(note, i, range.low)) return false;
    range.high = range.low;
    if (skip(note, i, "〜") || skip(note, i, "~") || skip(note, i, "-")) {
      // A reversed range such as "5〜3" is rejected.
      if (!readNumber(note, i, range.high) || range.high < range.low) return false;
    }
    // 番地 is tried before 番, so the whole word is consumed; matching 番 first would leave 地, and the
    // note would then fail.
    for (const auto& [word, u] : kUnits) {
      if (skip(note, i, word)) {
        if (named && u != unit) return false;
        unit = u;
        named = true;
        break;
      }
    }
    if (skip(note, i, "以上")) range.high = UINT32_MAX;
    out.push_back(range);
    if (i == note.size()) break;
    if (!skip(note, i, kComma)) return false;
  }
  return named;
}

// A town's name as the search compares it: normalised, without a leading
// 大字 or 字, which people add or leave out.
std::string townKey(std::string_view town) {
  std::string key = NormalizeAddressText(town);
  for (const std::string_view prefix : {std::string_view("大字"), std::string_view("字")}) {
    // Strips at most one prefix. The size check keeps a name that is only the prefix: "字" stays
    // "字".
    if (key.size() > prefix.size() && key.compare(0, prefix.size(), prefix) == 0) {
      key.erase(0, prefix.size());
      break;
    }
  }
  return key;
}

}  // namespace

// The key is the space bytes followed by the name, and an empty name is dropped. longest_ counts
// the name alone, which bounds how far forEachPrefix hashes.
void KeyTable::add(std::string_view space, std::string_view name, std::uint32_t id) {
  if (name.empty()) return;
  std::string key(space);
  key += name;
  pending_.push_back({std::move(key), id});
  longest_ = std::max(longest_, name.size());
}

void KeyTable::finish() {
  // The stable sort groups equal keys while keeping their ids in insertion order. The size is the
  // smallest power of two, at least 16, that reaches twice the distinct keys: 20 keys give 64. So
  // at least half the slots stay empty, and lookup's probe always reaches one.
  std::stable_sort(pending_.begin(), pending_.end(),
                   [](const Pending& a, const Pending& b) { return a.key < b.key; });
  std::size_t groups = 0;
  for (std::size_t i = 0; i < pending_.size(); ++i) {
    if (i == 0 || pending_[i].key != pending_[i - 1].key) ++groups;
  }
  std::size_t size = 16;
  while (size < groups * 2) size *= 2;
  slots_.assign(size, Slot{});
  ids_.reserve(pending_.size());
  for (std::size_t i = 0; i < pending_.size();) {
    std::size_t j = i;
    const std::uint32_t first = static_cast<std::uint32_t>(ids_.size());
    for (; j < pending_.size() && pending_[j].key == pending_[i].key; ++j) {
      // The same id once under a key, in the order they came.
      if (ids_.size() == first || ids_.back() != pending_[j].id) ids_.push_back(pending_[j].id);
    }
    // The hash runs over the joined key byte by byte. This equals hashStart(space) followed by the
    // name's bytes in find and forEachPrefix.
    std::uint64_t h = kOffset;
    for (const char c : pending_[i].key) h = hashByte(h, static_cast<unsigned char>(c));
    std::size_t at = h & (size - 1);
    while (slots_[at].idCount != 0) at = (at + 1) & (size - 1);
    Slot& slot = slots_[at];
    slot.hash = h;
    slot.key = static_cast<std::uint32_t>(keys_.size());
    slot.keySize = static_cast<std::uint32_t>(pending_[i].key.size());
    slot.ids = first;
    slot.idCount = static_cast<std::uint32_t>(ids_.size() - first);
    keys_ += pending_[i].key;
    i = j;
  }
  pending_.clear();
  pending_.shrink_to_fit();
}

// Stops at the first empty slot. Hash and length are compared first, then the stored key against
// space and name separately, so no joined string is built.
std::span<const std::uint32_t> KeyTable::lookup(std::uint64_t h, std::string_view space,
                                                std::string_view name) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = h & mask;; at = (at + 1) & mask) {
    const Slot& slot = slots_[at];
    if (slot.idCount == 0) return {};
    if (slot.hash != h || slot.keySize != space.size() + name.size()) continue;
    const char* key = keys_.data() + slot.key;
    if (std::memcmp(key, space.data(), space.size()) == 0 &&
        std::memcmp(key + space.size(), name.data(), name.size()) == 0) {
      return {ids_.data() + slot.ids, slot.idCount};
    }
  }
}

std::span<const std::uint32_t> KeyTable::find(std::string_view space, std::string_view name) const {
  // With no slots (before finish) there is nothing to find, and lookup's mask needs a nonempty
  // table.
  if (slots_.empty()) return {};
  std::uint64_t h = hashStart(space);
  for (const char c : name) h = hashByte(h, static_cast<unsigned char>(c));
  return lookup(h, space, name);
}

// "T" followed by the city id's four bytes in the machine's byte order, which may include NUL
// bytes. Every space is five bytes, and distinct ids give distinct spaces.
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

// A deque keeps earlier elements in place on push_back, so the views returned here stay valid.
std::string_view AddressIndex::keep(std::string text) {
  texts_.push_back(std::move(text));
  return texts_.back();
}

bool AddressIndex::holds(std::int32_t code) const {
  return book_.areas(code).found() || book_.offices(code).found();
}

AddressIndex::AddressIndex(const AddressBook& book, const AreaNotes* notes) : book_(book) {
  std::unordered_map<std::string_view, std::uint32_t> prefectureIds;
  std::unordered_map<std::string, std::uint32_t> cityIds;  // prefecture, NUL, city
  std::vector<NumberRange> ranges;
  std::string cityName;

  // Keyed by prefecture, NUL and city, so the same city name in two prefectures gives two cities.
  // With create false, an unknown city gives -1 instead of a new item, which the office loop uses
  // to skip it.
  auto cityOf = [&](const BookEntry& e, bool create) -> std::int64_t {
    cityName.assign(e.prefecture);
    cityName += '\0';
    cityName += e.city;
    if (const auto found = cityIds.find(cityName); found != cityIds.end()) return found->second;
    if (!create) return -1;
    auto [pref, added] =
        prefectureIds.emplace(e.prefecture, static_cast<std::uint32_t>(prefectures_.size()));
    if (added) prefectures_.push_back(e.prefecture);
    const auto id = static_cast<std::uint32_t>(cities_.size());
    CityItem city;
    city.prefecture = pref->second;
    city.name = e.city;
    city.jis = e.jis;
    cities_.push_back(std::move(city));
    cityIds.emplace(cityName, id);
    return id;
  };

  // One record of the list: the area `entry` of `code`'s answer, with the
  // record's own note.
  auto addArea = [&](std::int32_t code, std::uint32_t entry, const BookEntry& e,
                     std::string_view note) {
    const auto cityId = static_cast<std::uint32_t>(cityOf(e, true));
    CityItem& city = cities_[cityId];
    AreaItem area;
    area.code = code;
    area.entry = entry;
    area.city = cityId;
    const auto id = static_cast<std::uint32_t>(areas_.size());
    if (city.firstArea == UINT32_MAX) city.firstArea = id;
    // An area with no town goes to the city's catch-all and gets no town key. notListed becomes
    // true once any of its catch-all notes is kNotListed.
    if (e.town.empty()) {
      city.catchAll.push_back(id);
      city.notListed = city.notListed || note == kNotListed;
      areas_.push_back(area);
      return;
    }
    const std::string key = townKey(e.town);
    // The kinds are tried in order: the unknown-floor note, a floor-named town, numbers, street
    // phrases, then a part's name. An empty note leaves kNone.
    if (note == kUnknownFloor) {
      area.kind = NoteKind::kUnknownFloor;
    } else if (isFloorName(key)) {
      area.kind = NoteKind::kFloor;
      // "12F" for "12階".
      keys_.add(townSpace(cityId), key.substr(0, key.size() - kFloor.size()) + "F", id);
    } else if (!note.empty()) {
      const std::string normal = NormalizeAddressText(note);
      // ranges is reused across areas; parseNumbers clears it first.
      if (parseNumbers(normal, ranges, area.unit)) {
        area.kind = NoteKind::kNumbers;
        area.first = static_cast<std::uint32_t>(numbers_.size());
        area.count = static_cast<std::uint32_t>(ranges.size());
        numbers_.insert(numbers_.end(), ranges.begin(), ranges.end());
      } else if (normal.find(kStreet) != std::string::npos) {
        area.kind = NoteKind::kStreets;
        city.streets = true;
        area.first = static_cast<std::uint32_t>(phrases_.size());
        // The note text is kept so that the phrase views stay valid. Splitting on 、 turns "A通、B通"
        // into two phrases.
        std::string_view rest = keep(normal);
        for (;;) {
          const std::size_t comma = rest.find(kComma);
          phrases_.push_back(rest.substr(0, comma));
          if (comma == std::string_view::npos) break;
          rest.remove_prefix(comma + kComma.size());
        }
        area.count = static_cast<std::uint32_t>(phrases_.size() - area.first);
      } else {
        // A part of the town by name: 音江町（稲田）.
        area.kind = NoteKind::kPart;
        area.first = static_cast<std::uint32_t>(phrases_.size());
        area.count = 1;
        phrases_.push_back(keep(normal));
      }
    }
    // Each area with a town is keyed under its town in its city's space; floor areas also get the
    // F key above.
    keys_.add(townSpace(cityId), key, id);
    areas_.push_back(area);
  };
  if (notes != nullptr && !notes->records.empty()) {
    // Each record is matched with the first entry of its code's answer that has the same
    // prefecture, city and town. A record with no match adds nothing.
    for (const AreaNoteRecord& r : notes->records) {
      const BookAnswer answer = book.areas(r.code);
      for (std::size_t j = 0; j < answer.count(); ++j) {
        const BookEntry e = answer.entry(j);
        if (e.town == r.town && e.city == r.city && e.prefecture == r.prefecture) {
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

  // Prefectures under their names, and without 都, 府 or 県 as people often
  // write them (東京, 大阪, 京都, 神奈川).
  for (std::uint32_t id = 0; id < prefectures_.size(); ++id) {
    const std::string key = NormalizeAddressText(prefectures_[id]);
    keys_.add(kPrefectures, key, id);
    for (const std::string_view suffix : {"都", "府", "県"}) {
      // The stem must be at least six bytes. 東京 is six bytes in UTF-8, so 東京都 is also keyed as 東京.
      if (endsWith(key, suffix) && key.size() >= suffix.size() + 6) {
        keys_.add(kPrefectures, std::string_view(key).substr(0, key.size() - suffix.size()), id);
      }
    }
  }

  // Cities under their names; a town or village of a district also without
  // the district; a designated city's ward also under the city alone.
  for (std::uint32_t id = 0; id < cities_.size(); ++id) {
    const CityItem& city = cities_[id];
    keys_.add(kCities, NormalizeAddressText(city.name), id);
    const std::string_view own = MunicipalityName(city.name);
    if (own != city.name) keys_.add(kCities, NormalizeAddressText(own), id);
    // 市 is three bytes in UTF-8, so shi+3 is where it ends. The name must contain 市, have text
    // after it, end in 区, and lie outside 東京都: 横浜市中区 is also keyed as 横浜市.
    const std::size_t shi = city.name.find("市");
    if (shi != std::string_view::npos && endsWith(city.name, "区") && shi + 3 < city.name.size() &&
        prefectures_[city.prefecture] != "東京都") {
      keys_.add(kCities, NormalizeAddressText(city.name.substr(0, shi + 3)), id);
    }
  }
  // The towns are known now; each office goes under the town of the list
  // that its own town starts with, so that the search finds it where it
  // finds the town.
  keys_.finish();
  for (std::size_t i = 0; i < book.officeCodeCount(); ++i) {
    const std::int32_t code = book.officeCode(i);
    const BookAnswer answer = book.offices(code);
    for (std::size_t j = 0; j < answer.count(); ++j) {
      const BookEntry e = answer.entry(j);
      const std::int64_t cityId = cityOf(e, false);
      if (cityId < 0) continue;
      OfficeItem office;
      office.code = code;
      office.entry = static_cast<std::uint32_t>(j);
      office.city = static_cast<std::uint32_t>(cityId);
      office.name = keep(NormalizeAddressText(e.office));
      office.street = keep(NormalizeAddressText(e.street));
      const std::string town = townKey(e.town);
      std::size_t townEnd = 0;
      // Prefixes come shortest first, so townEnd ends as the longest prefix that is a town key.
      // When none is found, townEnd stays 0 and the whole town is used.
      keys_.forEachPrefix(townSpace(office.city), town, 0,
                          [&](std::size_t end, std::span<const std::uint32_t>) { townEnd = end; });
      const auto id = static_cast<std::uint32_t>(offices_.size());
      offices_.push_back(office);
      officeKeys_.add(officeSpace(office.city), townEnd > 0 ? town.substr(0, townEnd) : town, id);
    }
  }
  officeKeys_.finish();
}

}  // namespace quelbin
