// Comparing two months of the lists: see list_changes.h.
#include "data/list_changes.h"

#include <algorithm>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "platform/numbers.h"

namespace quelbin {
namespace {

// Put between the shown texts of a code's entries in CodeChange::before and after: areas first,
// then offices, as joinShown builds them.
constexpr std::string_view kJoin = "／";
// It also ends the place part of a successor key, so findSuccessors can cut the place back out
// with rfind.
constexpr char kFieldSeparator = '\x1F';  // between the parts of a compared name

// Appends WidenReading's output (one width for every character) with the
// full-width forms folded: see ComparableText.
void appendFolded(std::string& out, std::string_view wide) {
  // The lead byte alone gives the sequence length (0xE0 to 0xEF means three bytes), and the length
  // is clamped so that a sequence cut short at the end is copied as it is rather than read past
  // the end.
  for (std::size_t i = 0; i < wide.size();) {
    const auto b = static_cast<unsigned char>(wide[i]);
    std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    length = std::min(length, wide.size() - i);
    // Only three-byte sequences are folded: all the code points below lie between U+2010 and
    // U+FF5E.
    if (length == 3) {
      const char32_t cp = (char32_t{b} & 0x0F) << 12 |
                          (static_cast<char32_t>(static_cast<unsigned char>(wide[i + 1])) & 0x3F)
                              << 6 |
                          (static_cast<char32_t>(static_cast<unsigned char>(wide[i + 2])) & 0x3F);
      // Zero means "copy unchanged"; every fold gives a printable ASCII byte, so zero never stands
      // for a real result.
      char folded = 0;
      // Full-width "！" to "｝" map to ASCII 0x21 to 0x7D by one offset: U+FF21 minus 0xFEE0 is
      // 0x41, "A". U+FF5E is left to the tilde case below.
      if (cp >= 0xFF01 && cp <= 0xFF5D) {
        folded = static_cast<char>(cp - 0xFEE0);  // U+FF0D becomes "-" here
      } else if (cp == 0x3000) {
        folded = ' ';
      } else if (cp == 0x301C || cp == 0xFF5E || cp == 0x223C) {
        folded = '~';
      } else if ((cp >= 0x2010 && cp <= 0x2015) || cp == 0x2212 || cp == 0xFE63) {
        folded = '-';
      }
      if (folded != 0) {
        out += folded;
        i += 3;
        continue;
      }
    }
    out.append(wide.substr(i, length));
    i += length;
  }
}

// The comparable form of several fields, kept apart by kFieldSeparator.
template <typename... Fields>
std::string comparable(Fields... fields) {
  // The fields are joined first and folded as one text, so comparable("東京都", "港区") folds "東京都",
  // the separator and "港区" in one call to ComparableText.
  std::string joined;
  bool first = true;
  for (const std::string_view field : {std::string_view(fields)...}) {
    if (!first) joined += kFieldSeparator;
    first = false;
    joined += field;
  }
  return ComparableText(joined);
}

// The records of one month, a code at a time: (code, office?, record index)
// packed so that a plain sort orders them by code, areas before offices,
// each in list order.
using Item = std::uint64_t;
// An Item holds the code from bit 33 up, the office flag in bit 32 and the record index in the low
// 32 bits. Code 1000001, area, index 5 packs to (1000001 << 33) | 5, and sorting the numbers
// orders by code, then area before office, then index.
std::int32_t codeOf(Item item) { return static_cast<std::int32_t>(item >> 33); }
bool isOffice(Item item) { return (item >> 32 & 1) != 0; }
std::size_t indexOf(Item item) { return static_cast<std::size_t>(item & 0xFFFFFFFFu); }

// The flags choose which lists are read, and a list is only dereferenced when its flag is set;
// CompareLists sets a flag only when both months hold that list.
std::vector<Item> itemsOf(const MonthLists& month, bool areas, bool offices) {
  std::vector<Item> items;
  const auto add = [&](std::int32_t code, bool office, std::size_t index) {
    items.push_back(static_cast<Item>(static_cast<std::uint32_t>(code)) << 33 |
                    static_cast<Item>(office) << 32 | static_cast<Item>(index));
  };
  if (areas) {
    const auto& records = month.areas->records;
    items.reserve(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) add(records[i].code, false, i);
  }
  if (offices) {
    const auto& records = month.offices->records;
    items.reserve(items.size() + records.size());
    for (std::size_t i = 0; i < records.size(); ++i) add(records[i].code, true, i);
  }
  std::sort(items.begin(), items.end());
  return items;
}

// One code's items in one month.
struct Range {
  const MonthLists* month = nullptr;
  const Item* begin = nullptr;
  const Item* end = nullptr;
  bool empty() const { return begin == end; }
  const AreaRecord& area(Item item) const { return month->areas->records[indexOf(item)]; }
  const OfficeRecord& office(Item item) const { return month->offices->records[indexOf(item)]; }
};

bool sameRecord(const AreaRecord& a, const AreaRecord& b) {
  return a.jis == b.jis && a.prefecture == b.prefecture && a.city == b.city && a.town == b.town &&
         a.prefectureKana == b.prefectureKana && a.cityKana == b.cityKana &&
         a.townKana == b.townKana;
}

bool sameRecord(const OfficeRecord& a, const OfficeRecord& b) {
  return a.jis == b.jis && a.office == b.office && a.officeKana == b.officeKana &&
         a.prefecture == b.prefecture && a.city == b.city && a.town == b.town &&
         a.street == b.street;
}

// True when both months list the code's records exactly alike.
bool sameAsListed(const Range& a, const Range& b) {
  // Both ranges are in list order, so the same records listed in another order fail here and are
  // settled later by the set comparison.
  if (a.end - a.begin != b.end - b.begin) return false;
  for (const Item *x = a.begin, *y = b.begin; x != a.end; ++x, ++y) {
    if (isOffice(*x) != isOffice(*y)) return false;
    if (isOffice(*x) ? !sameRecord(a.office(*x), b.office(*y))
                     : !sameRecord(a.area(*x), b.area(*y))) {
      return false;
    }
  }
  return true;
}

// An area or office in its comparable form, and as the list writes it.
struct Entry {
  // `shown` takes no part in equality or order, so two entries that differ only in how the list
  // writes them count as the same.
  std::string jis, name, reading;
  std::string shown;
  bool operator==(const Entry& o) const {
    return jis == o.jis && name == o.name && reading == o.reading;
  }
  bool operator<(const Entry& o) const {
    return std::tie(jis, name, reading) < std::tie(o.jis, o.name, o.reading);
  }
};

// The code's distinct areas and offices, each in list order.
struct Entries {
  std::vector<Entry> areas, offices;
};

// The search is linear, so a code with k entries costs about k squared comparisons; the first of
// equal entries keeps its `shown` text.
void addDistinct(std::vector<Entry>& entries, Entry entry) {
  if (std::find(entries.begin(), entries.end(), entry) == entries.end()) {
    entries.push_back(std::move(entry));
  }
}

// An area compares by its folded prefecture, city and town, and reads by their folded kana. An
// office compares by its name with its whole address, but reads by its office kana alone.
Entries entriesOf(const Range& range) {
  Entries out;
  for (const Item* it = range.begin; it != range.end; ++it) {
    if (!isOffice(*it)) {
      const AreaRecord& r = range.area(*it);
      addDistinct(out.areas,
                  Entry{std::string(r.jis), comparable(r.prefecture, r.city, r.town),
                        comparable(r.prefectureKana, r.cityKana, r.townKana),
                        std::string(r.prefecture) + std::string(r.city) + std::string(r.town)});
    } else {
      const OfficeRecord& r = range.office(*it);
      addDistinct(
          out.offices,
          Entry{std::string(r.jis), comparable(r.office, r.prefecture, r.city, r.town, r.street),
                ComparableText(r.officeKana),
                std::string(r.office) + "（" + std::string(r.prefecture) + std::string(r.city) +
                    std::string(r.town) + std::string(r.street) + "）"});
    }
  }
  return out;
}

// Taken by value, so sorting leaves the callers' list order, which joinShown relies on, untouched.
// The entries are already distinct, so equal sorted vectors mean equal sets.
bool sameSet(std::vector<Entry> a, std::vector<Entry> b) {
  if (a.size() != b.size()) return false;
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  return a == b;
}

// How a code's areas changed, the sets being different: see ChangeDetail.
ChangeDetail areasDetail(const std::vector<Entry>& before, const std::vector<Entry>& after) {
  const auto byCount = [&] {
    if (after.size() == before.size()) return ChangeDetail::kAreasReplaced;
    return after.size() > before.size() ? ChangeDetail::kAreasAdded : ChangeDetail::kAreasRemoved;
  };
  // Different counts mean areas were added or removed, whatever else changed.
  if (before.size() != after.size()) return byCount();
  // Each area of the earlier month without an equal one in the later is
  // paired with an unpaired one of the same name, else of the same reading.
  std::vector<bool> paired(after.size(), false);
  // `left` gathers the earlier areas without an exact match; pairBy clears each one it pairs by
  // setting it to null.
  std::vector<const Entry*> left;
  for (const Entry& e : before) {
    const auto same = std::find(after.begin(), after.end(), e);
    if (same != after.end() && !paired[static_cast<std::size_t>(same - after.begin())]) {
      paired[static_cast<std::size_t>(same - after.begin())] = true;
    } else {
      left.push_back(&e);
    }
  }
  // A pairing also needs the same jis. Only later areas not yet paired may be used, so each later
  // area takes one partner.
  const auto pairBy = [&](auto sameKey) {
    std::size_t count = 0;
    for (auto& e : left) {
      if (e == nullptr) continue;
      for (std::size_t k = 0; k < after.size(); ++k) {
        if (!paired[k] && after[k].jis == e->jis && sameKey(*e, after[k])) {
          paired[k] = true;
          e = nullptr;
          ++count;
          break;
        }
      }
    }
    return count;
  };
  // Same name means the reading differs, so this counts reading changes; the second pass counts
  // name changes. Example: X/p becoming Y/p leaves readings 0 and names 1, so the result is
  // kRenamed.
  const std::size_t readings =
      pairBy([](const Entry& a, const Entry& b) { return a.name == b.name; });
  const std::size_t names =
      pairBy([](const Entry& a, const Entry& b) { return a.reading == b.reading; });
  // An area left unpaired by all three passes makes the change a replacement.
  if (std::any_of(left.begin(), left.end(), [](const Entry* e) { return e != nullptr; })) {
    return byCount();
  }
  // kRenamed only when names alone changed; any reading change, even together with name changes,
  // gives kReadingChanged.
  return names > 0 && readings == 0 ? ChangeDetail::kRenamed : ChangeDetail::kReadingChanged;
}

std::string joinShown(const Entries& entries) {
  std::string out;
  for (const auto* list : {&entries.areas, &entries.offices}) {
    for (const Entry& e : *list) {
      if (!out.empty()) out += kJoin;
      out += e.shown;
    }
  }
  return out;
}

// The prefecture and city that every record of the range shares.
void setShared(CodeChange& change, const Range& range) {
  bool first = true;
  std::string_view prefecture, city;
  for (const Item* it = range.begin; it != range.end; ++it) {
    const std::string_view p =
        isOffice(*it) ? range.office(*it).prefecture : range.area(*it).prefecture;
    const std::string_view c = isOffice(*it) ? range.office(*it).city : range.area(*it).city;
    if (first) {
      prefecture = p;
      city = c;
      first = false;
    }
    if (p != prefecture) prefecture = {};
    if (c != city) city = {};
  }
  change.prefecture = prefecture;
  change.city = city;
  if (!prefecture.empty()) {
    const std::string_view jis =
        isOffice(*range.begin) ? range.office(*range.begin).jis : range.area(*range.begin).jis;
    // The prefecture number is the first two digits of the first record's jis, "13101" giving 13,
    // and is set only when all records share one prefecture.
    if (jis.size() >= 2 && jis[0] >= '0' && jis[0] <= '9' && jis[1] >= '0' && jis[1] <= '9') {
      change.prefectureNumber = (jis[0] - '0') * 10 + (jis[1] - '0');
    }
  }
}

// The key a removed code's area or office is looked for by in the later
// month: its place (prefecture and city) and its clean town or office name.
std::string placeKey(bool office, std::string_view prefecture, std::string_view city) {
  // The "O" or "A" prefix keeps an office from being taken as the successor of an area, and the
  // other way round.
  return (office ? "O" : "A") + comparable(prefecture, city);
}

// Areas are matched by their clean town name and offices by their office name.
std::string_view nameOf(const AreaRecord& r) { return r.cleanTown; }
std::string_view nameOf(const OfficeRecord& r) { return r.office; }

// Finds the successors of the removed codes among `items` of `after`.
void findSuccessors(std::vector<CodeChange>& changes,
                    const std::vector<std::vector<std::string>>& keysOfRemoved,
                    const std::vector<std::size_t>& removed, const MonthLists& after, bool areas,
                    bool offices) {
  // `places` lets whole runs of records from unwanted places be skipped. `holders` is filled with
  // every wanted key beforehand, so find, not operator[], adds codes only under those keys.
  std::unordered_set<std::string> places;
  std::unordered_map<std::string, std::vector<std::int32_t>> holders;
  for (const auto& keys : keysOfRemoved) {
    for (const std::string& key : keys) {
      places.insert(key.substr(0, key.rfind(kFieldSeparator)));
      holders.emplace(key, std::vector<std::int32_t>());
    }
  }
  // Neighbouring records mostly share their place: its key is made once.
  const auto scan = [&](const auto& records, bool office) {
    std::string_view lastPrefecture, lastCity;
    bool wanted = false;
    std::string place;
    for (const auto& r : records) {
      // An empty `place` marks the first record, so its key is built even when its fields are
      // empty.
      if (place.empty() || r.prefecture != lastPrefecture || r.city != lastCity) {
        lastPrefecture = r.prefecture;
        lastCity = r.city;
        place = placeKey(office, r.prefecture, r.city);
        wanted = places.count(place) != 0;
      }
      if (!wanted) continue;
      const auto found = holders.find(place + kFieldSeparator + ComparableText(nameOf(r)));
      if (found != holders.end()) found->second.push_back(r.code);
    }
  };
  if (areas) scan(after.areas->records, false);
  if (offices) scan(after.offices->records, true);
  for (std::size_t k = 0; k < removed.size(); ++k) {
    CodeChange& change = changes[removed[k]];
    for (const std::string& key : keysOfRemoved[k]) {
      // Every key was put into holders above, so operator[] adds nothing new here.
      const auto& codes = holders[key];
      change.successors.insert(change.successors.end(), codes.begin(), codes.end());
    }
    // A code can hold several records that match the same key or different keys, so duplicates are
    // removed after sorting.
    std::sort(change.successors.begin(), change.successors.end());
    change.successors.erase(std::unique(change.successors.begin(), change.successors.end()),
                            change.successors.end());
    change.detail = change.successors.empty() ? ChangeDetail::kGone : ChangeDetail::kMoved;
  }
}

// The keys that a removed code's successors are found by.
std::vector<std::string> removedKeys(const Range& range) {
  std::vector<std::string> keys;
  for (const Item* it = range.begin; it != range.end; ++it) {
    const bool office = isOffice(*it);
    const std::string_view prefecture =
        office ? range.office(*it).prefecture : range.area(*it).prefecture;
    const std::string_view city = office ? range.office(*it).city : range.area(*it).city;
    const std::string_view name = office ? nameOf(range.office(*it)) : nameOf(range.area(*it));
    std::string key = placeKey(office, prefecture, city) + kFieldSeparator + ComparableText(name);
    // Each distinct place and name is kept once, in the order of the code's records.
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(std::move(key));
  }
  return keys;
}

}  // namespace

Status ReadMonthLists(const BookSources& sources, MonthLists& month, const BookWarnings& warn) {
  // The reset drops lists from an earlier read. When a read fails, the lists read before it are
  // kept and the month is left partly filled.
  month = MonthLists();
  // Both readers are given the same sha256 string; its value is not used here.
  std::string sha256;
  if (sources.areas) {
    month.areas.emplace();
    if (Status read = ReadAreaSource(*sources.areas, *month.areas, sha256, warn); !read.ok()) {
      return read;
    }
  }
  if (sources.offices) {
    month.offices.emplace();
    if (Status read = ReadOfficeSource(*sources.offices, *month.offices, sha256); !read.ok()) {
      return read;
    }
  }
  return Status::Ok();
}

std::string ComparableText(std::string_view text) {
  const std::string wide = WidenReading(text);
  std::string out;
  out.reserve(wide.size());
  appendFolded(out, wide);
  return out;
}

std::string_view ChangeKindName(ChangeKind kind) {
  switch (kind) {
    case ChangeKind::kAdded:
      return "added";
    case ChangeKind::kRemoved:
      return "removed";
    case ChangeKind::kChanged:
      return "changed";
  }
  // A value that is not one of the listed kinds gives an empty name; the two functions below do
  // the same.
  return {};
}

std::string_view ChangeDetailName(ChangeDetail detail) {
  switch (detail) {
    case ChangeDetail::kNone:
      return {};
    case ChangeDetail::kAreasReplaced:
      return "areas-replaced";
    case ChangeDetail::kAreasAdded:
      return "areas-added";
    case ChangeDetail::kAreasRemoved:
      return "areas-removed";
    case ChangeDetail::kRenamed:
      return "renamed";
    case ChangeDetail::kReadingChanged:
      return "reading-changed";
    case ChangeDetail::kOfficeChanged:
      return "office-changed";
    case ChangeDetail::kMoved:
      return "moved";
    case ChangeDetail::kGone:
      return "gone";
  }
  return {};
}

std::string_view CodeStatusName(CodeStatus status) {
  switch (status) {
    case CodeStatus::kUnknown:
      return "unknown";
    case CodeStatus::kUnchanged:
      return "unchanged";
    case CodeStatus::kRenamed:
      return "renamed";
    case CodeStatus::kChanged:
      return "changed";
    case CodeStatus::kRemoved:
      return "removed";
    case CodeStatus::kNew:
      return "new";
  }
  return {};
}

const CodeChange* ListChanges::find(std::int32_t code) const {
  // This binary search needs changes_ sorted by code. CompareLists walks the codes in rising order
  // and appends changes in that order, so that holds.
  const auto it = std::lower_bound(changes_.begin(), changes_.end(), code,
                                   [](const CodeChange& c, std::int32_t k) { return c.code < k; });
  return it != changes_.end() && it->code == code ? &*it : nullptr;
}

CodeStatus ListChanges::status(std::int32_t code) const {
  if (const CodeChange* change = find(code)) {
    switch (change->kind) {
      case ChangeKind::kAdded:
        return CodeStatus::kNew;
      case ChangeKind::kRemoved:
        return CodeStatus::kRemoved;
      case ChangeKind::kChanged:
        // A change of name or reading shows as kRenamed; a change of areas, offices or place shows
        // as kChanged.
        return change->detail == ChangeDetail::kRenamed ||
                       change->detail == ChangeDetail::kReadingChanged
                   ? CodeStatus::kRenamed
                   : CodeStatus::kChanged;
    }
  }
  // codes_ holds every code seen in either month, so a code skipped as unchanged, or as differing
  // in written form alone, is kUnchanged; a code seen in neither month is kUnknown.
  return std::binary_search(codes_.begin(), codes_.end(), code) ? CodeStatus::kUnchanged
                                                                : CodeStatus::kUnknown;
}

ListChanges CompareLists(const MonthLists& before, const MonthLists& after) {
  ListChanges out;
  // A list is compared only when both months hold it; otherwise its records are not walked in
  // either month.
  out.areasCompared_ = before.areas && after.areas;
  out.officesCompared_ = before.offices && after.offices;
  const std::vector<Item> was = itemsOf(before, out.areasCompared_, out.officesCompared_);
  const std::vector<Item> now = itemsOf(after, out.areasCompared_, out.officesCompared_);

  std::vector<std::size_t> removed;  // their places in out.changes_
  std::vector<std::vector<std::string>> keysOfRemoved;
  const Item* b = was.data();
  const Item* a = now.data();
  const Item* const bEnd = b + was.size();
  const Item* const aEnd = a + now.size();
  const auto rangeOf = [](const MonthLists& month, const Item*& at, const Item* end,
                          std::int32_t code) {
    Range range{&month, at, at};
    while (range.end != end && codeOf(*range.end) == code) ++range.end;
    at = range.end;
    return range;
  };
  while (b != bEnd || a != aEnd) {
    // This is a merge over the two sorted vectors: each pass takes the smaller code at the two
    // heads, and a month without that code gives an empty range.
    const std::int32_t code = b == bEnd   ? codeOf(*a)
                              : a == aEnd ? codeOf(*b)
                                          : std::min(codeOf(*a), codeOf(*b));
    // rangeOf moves its pointer past every Item of the code, which is what moves the loop forward.
    const Range earlier = rangeOf(before, b, bEnd, code);
    const Range later = rangeOf(after, a, aEnd, code);
    out.codes_.push_back(code);
    if (!earlier.empty() && !later.empty() && sameAsListed(earlier, later)) continue;

    CodeChange change;
    change.code = code;
    const Entries then = entriesOf(earlier);
    const Entries next = entriesOf(later);
    if (earlier.empty()) {
      change.kind = ChangeKind::kAdded;
    } else if (later.empty()) {
      change.kind = ChangeKind::kRemoved;
      // Taken before push_back, the current size is the index the new change will have.
      removed.push_back(out.changes_.size());
      keysOfRemoved.push_back(removedKeys(earlier));
    } else if (!sameSet(then.areas, next.areas)) {
      // Changed areas are reported before offices are checked, so a code whose areas and offices
      // both changed reads as an area change.
      change.detail = areasDetail(then.areas, next.areas);
    } else if (!sameSet(then.offices, next.offices)) {
      change.detail = ChangeDetail::kOfficeChanged;
    } else {
      continue;  // written differently in form alone
    }
    change.before = joinShown(then);
    change.after = joinShown(next);
    // The later month's records give the place when there are any; otherwise, for a removed code,
    // the earlier month's do.
    setShared(change, later.empty() ? earlier : later);
    out.changes_.push_back(std::move(change));
  }
  // Successors are looked for only once every change exists, because the lookup writes into
  // changes_ through the indices collected in `removed`.
  if (!removed.empty()) {
    findSuccessors(out.changes_, keysOfRemoved, removed, after, out.areasCompared_,
                   out.officesCompared_);
  }
  return out;
}

void AppendSuccessors(std::string& out, const std::vector<std::int32_t>& codes) {
  for (std::size_t i = 0; i < codes.size(); ++i) {
    // Codes are joined by single spaces, each written in its hyphenated form.
    if (i > 0) out += ' ';
    AppendHyphenatedCode(out, codes[i]);
  }
}

}  // namespace quelbin
