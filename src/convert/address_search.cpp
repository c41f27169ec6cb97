// The address search: see address_search.h.
#include "convert/address_search.h"

#include <algorithm>
#include <array>

namespace quelbin {
namespace {

constexpr std::array<std::string_view, 9> kMatchNames = {
    "unique", "range", "street", "floor", "office", "catch-all", "ambiguous", "city", "none"};
constexpr std::array<std::string_view, 4> kVerdictNames = {"agree", "disagree", "not-in-list",
                                                           "no-match"};

// What ends a Kyoto street phrase, normalised (上がる is 上ケる): the town's
// name follows it.
constexpr std::array<std::string_view, 12> kPhraseEnds = {"上る",   "下る",   "上ル",   "下ル",
                                                          "上ケる", "下ケる", "上ガル", "下ガル",
                                                          "入る",   "入ル",   "入",     "丁目"};
// The most bytes of a ward's name before its 区.
constexpr std::size_t kLongestWard = 4 * 3;

// How many characters may stand between a street phrase's end and the town.
constexpr int kAfterPhrase = 6;

// The most bytes a street phrase takes.
constexpr std::size_t kLongestPhrase = 40 * 3;

// What people write before a town and the list leaves out.
constexpr std::array<std::string_view, 2> kTownPrefixes = {"大字", "字"};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The numbers that follow a town: "8丁目3-2" is chome 8 and block 3;
// "2-27-19", "2番地", "2" a first number that is the chome or the block,
// whichever the list's note counts.
struct Numbers {
  std::uint32_t chome = 0, block = 0;
  bool hasChome = false, hasBlock = false;
};

std::size_t readNumber(std::string_view text, std::size_t i, std::uint32_t& value) {
  value = 0;
  const std::size_t start = i;
  while (i < text.size() && isDigit(text[i]) && i - start < 6) {
    value = value * 10 + static_cast<std::uint32_t>(text[i] - '0');
    ++i;
  }
  return i - start;
}

Numbers readNumbers(std::string_view rest) {
  Numbers n;
  std::uint32_t first = 0;
  std::size_t i = readNumber(rest, 0, first);
  if (i == 0) return n;
  const std::string_view after = rest.substr(i);
  if (after.starts_with("丁目") || after.starts_with("丁")) {
    n.chome = first;
    n.hasChome = true;
    i += after.starts_with("丁目") ? 6 : 3;
    if (i < rest.size() && rest[i] == '-') ++i;
    std::uint32_t block = 0;
    if (readNumber(rest, i, block) > 0) {
      n.block = block;
      n.hasBlock = true;
    }
    return n;
  }
  if (after.empty() || after[0] == '-' || after.starts_with("番") || after.starts_with("の")) {
    n.chome = n.block = first;
    n.hasChome = n.hasBlock = true;
  }
  return n;
}

// Where the address itself starts: after what people write before it, as
// "日本", "〒" and the code ("〒100-0001 東京都…"), and a comma.
std::size_t addressStart(std::string_view text) {
  std::size_t i = 0;
  for (const std::string_view head : {"日本国", "日本"}) {
    if (text.starts_with(head)) {
      i = head.size();
      break;
    }
  }
  while (text.substr(i).starts_with(",") || text.substr(i).starts_with("、")) {
    i += text[i] == ',' ? 1 : 3;
  }
  if (text.substr(i).starts_with("〒")) i += 3;
  std::size_t digits = 0, j = i;
  while (j < text.size() && (isDigit(text[j]) || (text[j] == '-' && digits == 3))) {
    if (isDigit(text[j])) ++digits;
    ++j;
  }
  if (digits == 7) i = j;
  while (text.substr(i).starts_with(",") || text.substr(i).starts_with("、")) {
    i += text[i] == ',' ? 1 : 3;
  }
  return i;
}

// True when `rest` starts with a block or house number ("123", "1-2",
// "3番地", "2丁目") rather than a name that holds a number (四条通 is 4条通).
bool isHouseNumber(std::string_view rest) {
  std::size_t i = 0;
  while (i < rest.size() && isDigit(rest[i])) ++i;
  if (i == 0) return false;
  const std::string_view after = rest.substr(i);
  return after.empty() || after[0] == '-' || after.starts_with("番") || after.starts_with("号") ||
         after.starts_with("の") || after.starts_with("丁");
}

}  // namespace

void CanonicalPhrase(std::string_view phrase, std::string& out) {
  // Longer spellings first.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kVerbs = {{
      {"上ケる", "上る"},  // 上がる, normalised
      {"上ガル", "上る"},
      {"下ケる", "下る"},  // 下がる
      {"下ガル", "下る"},
      {"上ル", "上る"},
      {"下ル", "下る"},
      {"入ル", "入"},
      {"入る", "入"},
  }};
  out.clear();
  while (!phrase.empty()) {
    bool replaced = false;
    for (const auto& [from, to] : kVerbs) {
      if (phrase.starts_with(from)) {
        out += to;
        phrase.remove_prefix(from.size());
        replaced = true;
        break;
      }
    }
    if (!replaced) {
      out += phrase.front();
      phrase.remove_prefix(1);
    }
  }
}

namespace {

bool inRanges(Run<NumberRange> ranges, std::uint32_t value) {
  for (const NumberRange& r : ranges) {
    if (value >= r.low && value <= r.high) return true;
  }
  return false;
}

}  // namespace

std::string_view MatchName(MatchKind kind) { return kMatchNames[static_cast<std::size_t>(kind)]; }

std::string_view VerdictName(Verdict verdict) {
  return kVerdictNames[static_cast<std::size_t>(verdict)];
}

const AddressMatch& AddressSearch::find(std::string_view address) {
  match_.kind = MatchKind::kNone;
  match_.codes.clear();
  match_.areas.clear();
  match_.cities.clear();
  match_.office = -1;
  match_.rest = 0;
  best_.clear();
  bestEnd_ = 0;
  bestCityEnd_ = 0;
  partEnd_ = 0;

  NormalizeAddressText(address.substr(0, kLongestAddress), text_);
  const std::string_view text = text_.text;
  const KeyTable& keys = index_.keys();

  // The prefecture, written or left out; then every city key that follows.
  auto cities = [&](std::int64_t prefecture, std::size_t from) {
    keys.forEachPrefix(AddressIndex::kCities, text, from, [&](std::size_t end, Ids ids) {
      for (const std::uint32_t id : ids) {
        if (prefecture >= 0 && index_.city(id).prefecture != prefecture) continue;
        readCity(id, end);
      }
    });
  };
  const std::size_t start = addressStart(text);
  keys.forEachPrefix(AddressIndex::kPrefectures, text, start, [&](std::size_t end, Ids ids) {
    for (const std::uint32_t id : ids) cities(id, end);
  });
  cities(-1, start);

  if (best_.empty()) {
    match_.rest = 0;
    return match_;
  }
  // Readings that name a town come before those that end at the city.
  const bool anyTown = std::any_of(best_.begin(), best_.end(),
                                   [](const Reading& r) { return r.townEnd > r.townStart; });
  if (anyTown) {
    std::erase_if(best_, [](const Reading& r) { return r.townEnd == r.townStart; });
  }
  for (const Reading& reading : best_) decide(reading);
  match_.rest = text_.from[std::max(bestEnd_, partEnd_)];
  finishCodes();
  return match_;
}

void AddressSearch::readCity(std::uint32_t city, std::size_t cityEnd) {
  const std::string_view text = text_.text;
  const std::string space = AddressIndex::townSpace(city);
  Reading best;
  best.city = city;
  best.cityEnd = best.phrase = best.townStart = best.townEnd = cityEnd;
  auto towns = [&](std::size_t from, std::size_t phrase) {
    index_.keys().forEachPrefix(space, text, from, [&](std::size_t end, Ids ids) {
      if (end <= best.townEnd) return;
      best.phrase = phrase;
      best.townStart = from;
      best.townEnd = end;
      best.towns = ids;
    });
  };
  towns(cityEnd, cityEnd);
  for (const std::string_view prefix : kTownPrefixes) {
    if (text.substr(cityEnd).starts_with(prefix)) {
      towns(cityEnd + prefix.size(), cityEnd + prefix.size());
      break;
    }
  }
  // A ward the list no longer names (浜松市中区, before the wards were
  // redrawn), read past when no town follows the city: the town decides.
  if (best.townEnd == cityEnd) {
    const std::size_t ward = text.substr(cityEnd, kLongestWard).find("区");
    if (ward != std::string_view::npos && ward > 0) towns(cityEnd + ward + 3, cityEnd + ward + 3);
  }
  // Kyoto: "烏丸通四条上る" and the like before the town's name.
  if (index_.city(city).streets) {
    // Street names hold numbers (七条, 四条): the phrase is looked for in
    // as much text as a phrase may take.
    const std::string_view head = text.substr(0, cityEnd + kLongestPhrase);
    for (const std::string_view end : kPhraseEnds) {
      for (std::size_t at = head.find(end, cityEnd); at != std::string_view::npos;
           at = head.find(end, at + end.size())) {
        // The town follows the phrase, or a few characters after it
        // (御前通今出川上る２筋目北町).
        std::size_t from = at + end.size();
        for (int k = 0; k <= kAfterPhrase && from < text.size(); ++k) {
          towns(from, cityEnd);
          do {
            ++from;
          } while (from < text.size() && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80);
        }
      }
    }
  }
  consider(best);
}

void AddressSearch::consider(const Reading& reading) {
  // The reading that reads furthest; of those, the one that read the city
  // furthest: a designated city's ward written out wins over the city
  // alone, whose town may be found after the ward's name.
  const std::size_t end = reading.townEnd;
  if (end < bestEnd_) return;
  if (end > bestEnd_ || reading.cityEnd > bestCityEnd_) {
    best_.clear();
    bestEnd_ = end;
    bestCityEnd_ = reading.cityEnd;
  } else if (reading.cityEnd < bestCityEnd_) {
    return;
  }
  best_.push_back(reading);
}

void AddressSearch::decide(const Reading& reading) {
  const CityItem& city = index_.city(reading.city);
  MatchKind kind = MatchKind::kNone;
  if (reading.townEnd > reading.townStart) {
    decideTown(reading, kind);
    // A business with its own code, named after its town's address.
    findOffice(reading);
    if (match_.office >= 0) kind = MatchKind::kOffice;
  } else {
    const std::string_view rest = std::string_view(text_.text).substr(reading.cityEnd);
    // Nothing after the city, or a number where the town should be: the
    // city alone is known.
    if (rest.empty() || city.catchAll.empty() || (city.notListed && isHouseNumber(rest)) ||
        rest[0] == '-') {
      kind = MatchKind::kCity;
      match_.cities.push_back(reading.city);
    } else {
      kind = MatchKind::kCatchAll;
      match_.areas.insert(match_.areas.end(), city.catchAll.begin(), city.catchAll.end());
    }
  }
  // Several readings: only their agreement makes the match more than ambiguous.
  if (match_.kind == MatchKind::kNone) {
    match_.kind = kind;
  } else if (match_.kind != kind) {
    match_.kind = MatchKind::kAmbiguous;
  }
}

void AddressSearch::decideTown(const Reading& reading, MatchKind& kind) {
  const std::string_view text = text_.text;
  const std::string_view rest = text.substr(reading.townEnd);
  group_.assign(reading.towns.begin(), reading.towns.end());
  picked_.clear();

  auto codesOf = [&](const std::vector<std::uint32_t>& ids) {
    std::int32_t code = -1;
    for (const std::uint32_t id : ids) {
      const std::int32_t c = index_.area(id).code;
      if (code >= 0 && c != code) return std::size_t{2};
      code = c;
    }
    return ids.empty() ? std::size_t{0} : std::size_t{1};
  };
  auto finish = [&](const std::vector<std::uint32_t>& ids, MatchKind decided) {
    match_.areas.insert(match_.areas.end(), ids.begin(), ids.end());
    kind = codesOf(ids) == 1 ? decided : MatchKind::kAmbiguous;
  };

  // A part of the town named after it: 音江町（稲田） for "音江町稲田5" or
  // "音江町字稲田5".
  std::size_t longest = 0;
  std::size_t skipped = 0;
  for (const std::string_view prefix : kTownPrefixes) {
    if (rest.starts_with(prefix)) {
      skipped = prefix.size();
      break;
    }
  }
  const std::string_view named = rest.substr(skipped);
  for (const std::uint32_t id : group_) {
    const AreaItem& area = index_.area(id);
    if (area.kind != NoteKind::kPart) continue;
    const std::string_view part = index_.phrases(area).front();
    if (part.size() < longest || !named.starts_with(part)) continue;
    if (part.size() > longest) picked_.clear();
    longest = part.size();
    picked_.push_back(id);
  }
  if (!picked_.empty()) partEnd_ = std::max(partEnd_, reading.townEnd + skipped + longest);

  if (codesOf(group_) == 1) {
    const NoteKind note = index_.area(group_.front()).kind;
    return finish(group_, note == NoteKind::kFloor ? MatchKind::kFloor : MatchKind::kUnique);
  }
  if (!picked_.empty()) return finish(picked_, MatchKind::kUnique);

  // Kyoto's towns of one name, told apart by the street phrase written
  // before the town or after it.
  const bool streets = std::any_of(group_.begin(), group_.end(), [&](std::uint32_t id) {
    return index_.area(id).kind == NoteKind::kStreets;
  });
  if (streets) {
    // Compared with the verbs spelled one way (上ル, 上がる: 上る).
    CanonicalPhrase(text.substr(reading.phrase, reading.townStart - reading.phrase), before_);
    CanonicalPhrase(rest, after_);
    const std::string_view before = before_;
    const std::string_view after = after_;
    for (const bool exact : {true, false}) {
      for (const std::uint32_t id : group_) {
        for (const std::string_view listed : index_.phrases(index_.area(id))) {
          CanonicalPhrase(listed, phrase_);
          const std::string_view phrase = phrase_;
          const bool hit = before.empty()
                               ? after.starts_with(phrase)
                               : (exact ? before == phrase
                                        : phrase.find(before) != std::string_view::npos ||
                                              before.find(phrase) != std::string_view::npos);
          if (hit) {
            picked_.push_back(id);
            break;
          }
        }
      }
      if (!picked_.empty() || before.empty()) break;
    }
    if (!picked_.empty()) return finish(picked_, MatchKind::kStreet);
    return finish(group_, MatchKind::kAmbiguous);
  }

  // Chome or block ranges in the notes.
  const bool numbered = std::any_of(group_.begin(), group_.end(), [&](std::uint32_t id) {
    return index_.area(id).kind == NoteKind::kNumbers;
  });
  if (numbered) {
    const Numbers n = readNumbers(rest);
    if (n.hasChome || n.hasBlock) {
      for (const std::uint32_t id : group_) {
        const AreaItem& area = index_.area(id);
        if (area.kind != NoteKind::kNumbers) continue;
        const bool chome = area.unit == NumberUnit::kChome;
        if (chome ? n.hasChome && inRanges(index_.ranges(area), n.chome)
                  : n.hasBlock && inRanges(index_.ranges(area), n.block)) {
          picked_.push_back(id);
        }
      }
      if (picked_.empty()) {
        // Outside every range: the town's areas without one.
        for (const std::uint32_t id : group_) {
          const NoteKind note = index_.area(id).kind;
          if (note == NoteKind::kNone || note == NoteKind::kPart) picked_.push_back(id);
        }
      }
      if (!picked_.empty()) return finish(picked_, MatchKind::kRange);
    }
  }
  finish(group_, MatchKind::kAmbiguous);
}

void AddressSearch::findOffice(const Reading& reading) {
  const std::string_view text = text_.text;
  const std::string_view town = text.substr(reading.townStart, reading.townEnd - reading.townStart);
  const Ids ids = index_.officeKeys().find(AddressIndex::officeSpace(reading.city), town);
  if (ids.empty()) return;
  const std::string_view rest = text.substr(reading.townEnd);
  // Worth a look only where more than numbers follows.
  if (std::all_of(rest.begin(), rest.end(), [](char c) { return isDigit(c) || c == '-'; })) {
    return;
  }
  std::size_t longest = 0;
  bool street = false;
  std::int64_t found = -1;
  bool several = false;
  for (const std::uint32_t id : ids) {
    const OfficeItem& office = index_.office(id);
    // A name of two characters or more, found in what follows the town.
    if (office.name.size() < 6 || office.name.size() < longest) continue;
    const std::size_t at = rest.find(office.name);
    if (at == std::string_view::npos) continue;
    const bool sameStreet = !office.street.empty() && rest.starts_with(office.street);
    if (office.name.size() > longest || (sameStreet && !street)) {
      longest = office.name.size();
      street = sameStreet;
      found = id;
      several = false;
    } else if (sameStreet == street &&
               index_.office(static_cast<std::uint32_t>(found)).code != office.code) {
      several = true;
    }
  }
  if (found >= 0 && !several) match_.office = found;
}

void AddressSearch::finishCodes() {
  std::vector<std::int32_t>& codes = match_.codes;
  if (match_.office >= 0) {
    codes.push_back(index_.office(static_cast<std::uint32_t>(match_.office)).code);
    return;
  }
  // In the list's order.
  std::sort(match_.areas.begin(), match_.areas.end());
  match_.areas.erase(std::unique(match_.areas.begin(), match_.areas.end()), match_.areas.end());
  for (const std::uint32_t id : match_.areas) {
    const std::int32_t code = index_.area(id).code;
    if (std::find(codes.begin(), codes.end(), code) == codes.end()) codes.push_back(code);
  }
  if (match_.kind != MatchKind::kCity && match_.kind != MatchKind::kNone && codes.size() > 1) {
    match_.kind = MatchKind::kAmbiguous;
  }
  if (match_.kind == MatchKind::kCity) {
    std::sort(match_.cities.begin(), match_.cities.end());
    match_.cities.erase(std::unique(match_.cities.begin(), match_.cities.end()),
                        match_.cities.end());
  }
}

Verdict AddressSearch::check(const AddressMatch& match, std::int32_t given) const {
  if (given < 0 || !index_.holds(given)) return Verdict::kNotInList;
  if (match.kind == MatchKind::kNone) return Verdict::kNoMatch;
  if (std::find(match.codes.begin(), match.codes.end(), given) != match.codes.end()) {
    return Verdict::kAgree;
  }
  const AddressBook& book = index_.book();
  if (match.kind == MatchKind::kOffice) {
    // An office's area code agrees too.
    for (const std::uint32_t id : match.areas) {
      if (index_.area(id).code == given) return Verdict::kAgree;
    }
  }
  if (match.kind == MatchKind::kCity) {
    // Any code of the city.
    for (const BookAnswer answer : {book.areas(given), book.offices(given)}) {
      for (std::size_t i = 0; i < answer.count(); ++i) {
        const std::string_view jis = answer.entry(i).jis;
        for (const std::uint32_t city : match.cities) {
          if (index_.city(city).jis == jis) return Verdict::kAgree;
        }
      }
    }
  }
  return Verdict::kDisagree;
}

BookEntry AddressSearch::shared(const AddressMatch& match) const {
  const AddressBook& book = index_.book();
  if (match.office >= 0) {
    const OfficeItem& office = index_.office(static_cast<std::uint32_t>(match.office));
    return book.offices(office.code).entry(office.entry);
  }
  BookEntry out;
  bool first = true;
  auto meet = [&](const BookEntry& e) {
    if (first) {
      out = e;
      first = false;
      return;
    }
    auto keep = [](std::string_view& a, std::string_view b) {
      if (a != b) a = {};
    };
    keep(out.prefecture, e.prefecture);
    keep(out.city, e.city);
    keep(out.town, e.town);
    keep(out.note, e.note);
    keep(out.prefectureKana, e.prefectureKana);
    keep(out.cityKana, e.cityKana);
    keep(out.townKana, e.townKana);
    keep(out.jis, e.jis);
    keep(out.office, e.office);
    keep(out.officeKana, e.officeKana);
    keep(out.street, e.street);
  };
  if (match.kind == MatchKind::kCity) {
    for (const std::uint32_t id : match.cities) {
      const AreaItem& area = index_.area(index_.city(id).firstArea);
      BookEntry e = book.areas(area.code).entry(area.entry);
      e.town = e.townKana = e.note = {};
      meet(e);
    }
    return out;
  }
  for (const std::uint32_t id : match.areas) {
    const AreaItem& area = index_.area(id);
    meet(book.areas(area.code).entry(area.entry));
  }
  return out;
}

}  // namespace quelbin
