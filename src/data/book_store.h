// The address book's store file, quelbin.sqlite: how it is marked as ours,
// opened (a store found in the folder is read as a file from elsewhere), and
// checked for reuse against the lists beside it; and the messages that name it.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "data/book_sources.h"
#include "data/sqlite_handles.h"

namespace quelbin {

inline constexpr std::int32_t kApplicationId = 0x5142524B;  // "QBRK": marks the store as ours

// The longest value a store read from elsewhere may hold; the real store's
// answer image is some 16 MB.
inline constexpr int kLongestValue = 64 << 20;

// Opens the store at `path` read-only, with SQLite's defences and limits on.
// Empty on failure, with `reason` saying why.
Db OpenStoreForReading(const std::filesystem::path& path, std::string& reason);

// Opens the store at `path` with `flags` (for building one); `rc` is SQLite's
// result.
Db OpenStore(const std::filesystem::path& path, int flags, int& rc);

enum class StoreKind {
  kForeign,       // not a database, or not ours: rebuild or refuse
  kOtherVersion,  // ours, of another format: rebuild or refuse
  kStale,         // ours, built from other lists: rebuild, or use it if that fails
  kCurrent,       // ours and up to date
};

// What the opened store `db` is to the lists `sources`; `reason` says why for
// a store that is not ours or of another version.
StoreKind InspectStore(sqlite3* db, const BookSources& sources, std::string& reason);

// "quelbin.sqlite: <what>: <reason>", naming the store's file.
std::string StoreError(const std::filesystem::path& path, std::string_view what,
                       std::string_view reason);

inline constexpr const char* kNoListToBuildFrom =
    "作り直すための ken_all.csv・utf_ken_all.csv・jigyosyo.csv （またはその .zip）がありません。"
    "ファイルはそのまま残してあります。";

}  // namespace quelbin
