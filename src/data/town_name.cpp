// Clean towns: see town_name.h.
#include "data/town_name.h"

#include <array>
#include <cstring>
#include <vector>

namespace quelbin {
namespace {

constexpr std::string_view kOpen = "（";
constexpr std::string_view kClose = "）";
constexpr std::string_view kNext = "の次に";
constexpr std::string_view kComes = "がくる場合";
constexpr std::string_view kNextReading = "ノツギニ";
constexpr std::string_view kWhole = "一円";
constexpr std::string_view kFloor = "階";

bool endsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// A town split at its first "（": the part before, and the contents of each
// "（…）" group after it. `closed` is false when the groups do not form a
// plain run of "（…）" to the end (a bracket left open).
struct Groups {
  std::string_view base;
  std::string_view inner;  // from after the first "（" to before the last "）"
  std::vector<std::string_view> items;
  bool closed = true;
};

Groups splitGroups(std::string_view text) {
  Groups g;
  const std::size_t open = text.find(kOpen);
  g.base = text.substr(0, open);
  if (open == std::string_view::npos) return g;
  std::string_view rest = text.substr(open);
  const std::size_t last = rest.rfind(kClose);
  g.inner = last == std::string_view::npos || last < kOpen.size()
                ? rest.substr(kOpen.size())
                : rest.substr(kOpen.size(), last - kOpen.size());
  while (!rest.empty()) {
    if (rest.substr(0, kOpen.size()) != kOpen) {
      g.closed = false;
      break;
    }
    const std::size_t close = rest.find(kClose);
    if (close == std::string_view::npos ||
        rest.substr(kOpen.size(), close - kOpen.size()).find(kOpen) != std::string_view::npos) {
      g.closed = false;
      break;
    }
    g.items.push_back(rest.substr(kOpen.size(), close - kOpen.size()));
    rest.remove_prefix(close + kClose.size());
  }
  return g;
}

// "１階", "２３階": a floor of a building that has a code per floor.
bool isFloor(std::string_view group) {
  if (!endsWith(group, kFloor) || group.size() == kFloor.size()) return false;
  group.remove_suffix(kFloor.size());
  // Full-width digits are EF BC 90 to EF BC 99.
  if (group.size() % 3 != 0) return false;
  for (std::size_t i = 0; i < group.size(); i += 3) {
    if (group[i] != '\xEF' || group[i + 1] != '\xBC' ||
        static_cast<unsigned char>(group[i + 2]) < 0x90 ||
        static_cast<unsigned char>(group[i + 2]) > 0x99) {
      return false;
    }
  }
  return true;
}

bool isBuilding(const Groups& g) {
  for (std::string_view item : g.items) {
    if (isFloor(item) || item == kUnknownFloor) return true;
  }
  return false;
}

// A building's name with every group but the unknown floor glued on:
// 名駅ミッドランドスクエア（高層棟）（１階） → 名駅ミッドランドスクエア高層棟１階.
// `town` decides which groups are glued, so the reading follows its town.
std::string_view glued(const Groups& text, const Groups& town, TextArena& arena) {
  std::size_t size = text.base.size();
  for (std::size_t i = 0; i < text.items.size(); ++i) {
    if (town.items[i] != kUnknownFloor) size += text.items[i].size();
  }
  char* out = arena.allocate(size);
  char* p = out;
  auto put = [&p](std::string_view part) {
    std::memcpy(p, part.data(), part.size());
    p += part.size();
  };
  put(text.base);
  for (std::size_t i = 0; i < text.items.size(); ++i) {
    if (town.items[i] != kUnknownFloor) put(text.items[i]);
  }
  return {out, size};
}

}  // namespace

std::string_view MunicipalityName(std::string_view city) {
  constexpr std::string_view kDistrict = "郡";
  const std::size_t at = city.find(kDistrict);
  if (at == std::string_view::npos) return city;
  const std::string_view rest = city.substr(at + kDistrict.size());
  if (endsWith(rest, "町") || endsWith(rest, "村")) return rest;
  return city;
}

CleanTown CleanTownName(std::string_view city, std::string_view town, std::string_view reading,
                        TextArena& arena) {
  if (town == kNotListed) return {{}, town, {}};
  const std::string_view own = MunicipalityName(city);

  // "Xの次に番地がくる場合": X is the municipality itself (no town of its
  // own), or one of its towns.
  if (const std::size_t next = town.find(kNext);
      next != std::string_view::npos && town.find(kComes, next) != std::string_view::npos) {
    const std::string_view place = town.substr(0, next);
    if (place == own) return {{}, town, {}};
    const std::size_t cut = reading.find(kNextReading);
    return {place, town,
            cut == std::string_view::npos ? std::string_view() : reading.substr(0, cut)};
  }

  // "直島町一円": the whole municipality; a place called 一円 is a real town.
  if (town.size() == own.size() + kWhole.size() && town.substr(0, own.size()) == own &&
      endsWith(town, kWhole)) {
    return {{}, town, {}};
  }

  const Groups townGroups = splitGroups(town);
  if (townGroups.items.empty() && townGroups.closed) return {town, {}, reading};
  const Groups readingGroups = splitGroups(reading);
  const bool sameGroups = townGroups.closed && readingGroups.closed &&
                          readingGroups.items.size() == townGroups.items.size();

  if (townGroups.closed && isBuilding(townGroups)) {
    CleanTown out;
    out.town = glued(townGroups, townGroups, arena);
    for (std::string_view item : townGroups.items) {
      if (item == kUnknownFloor) out.note = item;
    }
    if (sameGroups) {
      out.reading = glued(readingGroups, townGroups, arena);
    } else {
      out.reading = readingGroups.items.empty() ? reading : readingGroups.base;
    }
    return out;
  }

  CleanTown out{townGroups.base, townGroups.inner, {}};
  if (sameGroups || !readingGroups.items.empty() || !readingGroups.closed) {
    out.reading = readingGroups.base;
  } else {
    // Kyoto's street notes come with a reading of the town alone.
    out.reading = reading;
  }
  return out;
}

}  // namespace quelbin
