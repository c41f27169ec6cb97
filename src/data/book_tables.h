// The address book store's tables: meta, sources, areas, offices (for users
// to query), answers (the answer image) and search (the address search's
// index, address_index.h), and writing them in one build.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "data/book_sources.h"

namespace quelbin {

// Writes every table into the empty store `db` in one transaction: the
// records, the lists they came from (with their SHA-256), the meta rows
// (`officesError` where it is not empty), the answer image and the search's
// index. False on a failure, which sqlite3_errmsg(db) names.
bool WriteBookTables(sqlite3* db, const AreaTable& areas, const OfficeTable& offices,
                     const BookSources& sources, std::string_view areaHash,
                     std::string_view officeHash, std::string_view officesError,
                     const std::vector<std::uint32_t>& image,
                     const std::vector<std::uint32_t>& searchImage);

}  // namespace quelbin
