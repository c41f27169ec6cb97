// The store file: see book_store.h.
#include "data/book_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>
#include <utility>

#include "data/address_book.h"

namespace quelbin {
namespace fs = std::filesystem;

namespace {

// A store may come from elsewhere (copied alone from another machine,
// downloaded), so it is read as SQLite's own advice for database files from
// elsewhere says: read-only, in defensive mode, trusting nothing in its schema
// (no views, no triggers, no functions run for it), checking cell sizes, and
// with limits on lengths that the real store stays well within (kLongestValue).
void harden(sqlite3* db) {
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
  sqlite3_limit(db, SQLITE_LIMIT_LENGTH, kLongestValue);
  sqlite3_limit(db, SQLITE_LIMIT_SQL_LENGTH, 100000);
  sqlite3_limit(db, SQLITE_LIMIT_COLUMN, 100);
  sqlite3_limit(db, SQLITE_LIMIT_EXPR_DEPTH, 100);
  sqlite3_limit(db, SQLITE_LIMIT_COMPOUND_SELECT, 3);
  sqlite3_limit(db, SQLITE_LIMIT_VDBE_OP, 25000);
  sqlite3_limit(db, SQLITE_LIMIT_FUNCTION_ARG, 8);
  sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
  sqlite3_limit(db, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, 50);
  sqlite3_limit(db, SQLITE_LIMIT_VARIABLE_NUMBER, 10);
  sqlite3_limit(db, SQLITE_LIMIT_TRIGGER_DEPTH, 10);
  sqlite3_exec(db, "PRAGMA cell_size_check = ON; PRAGMA mmap_size = 0;", nullptr, nullptr, nullptr);
}

// True for a database in WAL mode (someone ran PRAGMA journal_mode = WAL on
// it; SQLite goes by the header's read version alone) with no -wal file
// beside it: everything committed is then in the file itself. A read-only
// connection would still create the -wal and -shm files (and fail in a
// read-only folder), so such a store is read as immutable.
bool walWithoutLog(const fs::path& path) {
  char header[20] = {};
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const ssize_t n = ::read(fd, header, sizeof header);
  ::close(fd);
  if (n != static_cast<ssize_t>(sizeof header) || std::memcmp(header, "SQLite format 3", 16) != 0 ||
      header[19] != 2) {
    return false;
  }
  struct stat st {};
  const std::string log = path.native() + "-wal";
  return ::lstat(log.c_str(), &st) != 0 && errno == ENOENT;
}

// file: URI of a path, every byte but letters, digits and "/-._~" escaped.
std::string fileUri(const fs::path& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::error_code ec;
  const fs::path whole = fs::absolute(path, ec);
  std::string uri = "file:";
  for (const char c : (ec ? path : whole).native()) {
    const auto b = static_cast<unsigned char>(c);
    if ((b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') ||
        std::strchr("/-._~", c) != nullptr) {
      uri += c;
    } else {
      uri += '%';
      uri += kHex[b >> 4];
      uri += kHex[b & 15];
    }
  }
  return uri;
}

struct SourceRow {
  std::string file, member;
  std::int64_t size = -1, mtimeNs = -1;
};

bool matches(const std::optional<SourceRow>& row, const std::optional<BookSource>& source) {
  if (!row || !source) return !row && !source;
  return row->file == source->path.filename().string() && row->member == source->member &&
         row->size == static_cast<std::int64_t>(source->size) && row->mtimeNs == source->mtimeNs;
}

int pragmaInt(sqlite3* db, const char* sql, int& value) {
  Stmt s = Prepare(db, sql);
  if (!s) return sqlite3_errcode(db);
  const int rc = sqlite3_step(s.get());
  if (rc != SQLITE_ROW) return rc == SQLITE_DONE ? SQLITE_ERROR : rc;
  value = sqlite3_column_int(s.get(), 0);
  return SQLITE_OK;
}

}  // namespace

Db OpenStoreForReading(const fs::path& path, std::string& reason) {
  std::string name = path.native();
  int flags = SQLITE_OPEN_READONLY;
  if (walWithoutLog(path)) {
    name = fileUri(path) + "?immutable=1";
    flags |= SQLITE_OPEN_URI;
  }
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(name.c_str(), &db, flags, nullptr);
  Db handle(db);
  if (rc != SQLITE_OK) {
    reason = sqlite3_errstr(rc);
    return Db();
  }
  harden(db);
  sqlite3_busy_timeout(db, 5000);
  return handle;
}

Db OpenStore(const fs::path& path, int flags, int& rc) {
  sqlite3* db = nullptr;
  rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  Db handle(db);
  if (rc == SQLITE_OK) sqlite3_busy_timeout(db, 5000);
  return handle;
}

StoreKind InspectStore(sqlite3* db, const BookSources& sources, std::string& reason) {
  int applicationId = 0;
  if (pragmaInt(db, "PRAGMA application_id", applicationId) != SQLITE_OK) {
    reason = sqlite3_errmsg(db);
    return StoreKind::kForeign;
  }
  if (applicationId != kApplicationId) {
    reason = "Quelbin の住所録ではありません";
    return StoreKind::kForeign;
  }
  int version = 0;
  if (pragmaInt(db, "PRAGMA user_version", version) != SQLITE_OK) {
    reason = sqlite3_errmsg(db);
    return StoreKind::kForeign;
  }
  if (version != kAddressBookVersion) {
    reason = version > kAddressBookVersion ? "この Quelbin より新しい版の形式です"
                                           : "形式の版が違います";
    return StoreKind::kOtherVersion;
  }
  // The tables read are plain tables, not views or virtual tables of the
  // same name.
  int tables = 0;
  if (pragmaInt(db,
                "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND "
                "name IN ('meta', 'sources', 'answers') AND sql LIKE 'CREATE TABLE %'",
                tables) != SQLITE_OK ||
      tables != 3) {
    reason = "表の形が違います";
    return StoreKind::kForeign;
  }
  Stmt s = Prepare(db, "SELECT role, file, member, size, mtime_ns FROM sources");
  if (!s) {
    reason = sqlite3_errmsg(db);
    return StoreKind::kForeign;
  }
  std::optional<SourceRow> areas, offices;
  int rc;
  while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
    SourceRow row{std::string(ColumnText(s.get(), 1)), std::string(ColumnText(s.get(), 2)),
                  sqlite3_column_int64(s.get(), 3), sqlite3_column_int64(s.get(), 4)};
    const std::string_view role = ColumnText(s.get(), 0);
    if (role == "areas") {
      areas = std::move(row);
    } else if (role == "offices") {
      offices = std::move(row);
    }
  }
  if (rc != SQLITE_DONE) {
    reason = sqlite3_errmsg(db);
    return StoreKind::kForeign;
  }
  return matches(areas, sources.areas) && matches(offices, sources.offices) ? StoreKind::kCurrent
                                                                            : StoreKind::kStale;
}

std::string StoreError(const fs::path& path, std::string_view what, std::string_view reason) {
  std::string message = path.filename().string();
  message += ": ";
  message += what;
  message += ": ";
  message += reason;
  return message;
}

}  // namespace quelbin
