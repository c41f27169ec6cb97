// The clean town of an area record: the town as the postal list publishes it
// freed from the list's own remarks ("以下に掲載がない場合", "（次のビルを
//除く）", "Xの次に番地がくる場合"), the remark kept as the note, and the
// reading that goes with the clean town.
#pragma once

#include <string_view>

#include "data/text_arena.h"

namespace quelbin {

// Two notes that CleanTownName keeps and the address index reads: the
// record stands for every town of its city that the list does not name, or
// for the floors of a building that are not known.
inline constexpr std::string_view kNotListed = "以下に掲載がない場合";
inline constexpr std::string_view kUnknownFloor = "地階・階層不明";

struct CleanTown {
  std::string_view town;     // empty where the record names no town of its own
  std::string_view note;     // the remark taken off, or empty
  std::string_view reading;  // the clean town's reading
};

// The municipality's own name: the city without a leading district
// ("猿島郡境町" → "境町") where the rest ends in 町 or 村, else the city.
std::string_view MunicipalityName(std::string_view city);

// Cleans one record's town. The views point into `town`, `reading` or, where
// parts are joined (a building's floor), into `arena`.
CleanTown CleanTownName(std::string_view city, std::string_view town, std::string_view reading,
                        TextArena& arena);

}  // namespace quelbin
