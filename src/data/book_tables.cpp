// The store's tables: see book_tables.h.
#include "data/book_tables.h"

#include <ctime>
#include <string>

#include "data/address_book.h"
#include "data/book_store.h"
#include "data/sqlite_handles.h"

namespace quelbin {

namespace {

constexpr const char* kSchema = R"sql(
PRAGMA journal_mode = OFF;
PRAGMA synchronous = OFF;
PRAGMA page_size = 65536;
BEGIN;
CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT);
CREATE TABLE sources(role TEXT PRIMARY KEY, file TEXT NOT NULL, member TEXT NOT NULL,
                     size INTEGER NOT NULL, mtime_ns INTEGER NOT NULL, sha256 TEXT NOT NULL);
CREATE TABLE areas(code TEXT NOT NULL, prefecture TEXT, city TEXT, town TEXT,
                   clean_town TEXT, note TEXT,
                   prefecture_kana TEXT, city_kana TEXT, town_kana TEXT, clean_town_kana TEXT,
                   jis TEXT, old_code TEXT,
                   partial_town INTEGER, koaza_banchi INTEGER, chome INTEGER,
                   multi_town INTEGER, updated INTEGER, change_reason INTEGER,
                   line INTEGER);
CREATE TABLE offices(code TEXT NOT NULL, office TEXT, office_kana TEXT,
                     prefecture TEXT, city TEXT, town TEXT, street TEXT,
                     jis TEXT, old_code TEXT, post_office TEXT,
                     kind INTEGER, multiple INTEGER, change INTEGER, line INTEGER);
CREATE TABLE answers(id INTEGER PRIMARY KEY, data BLOB NOT NULL);
CREATE TABLE search(id INTEGER PRIMARY KEY, data BLOB NOT NULL);
)sql";

// Run after all rows are inserted, so each index is built once from the loaded rows rather than
// updated on every insert.
constexpr const char* kIndexes = R"sql(
CREATE INDEX areas_code ON areas(code);
CREATE INDEX offices_code ON offices(code);
)sql";

// A thin wrapper over a connection it does not own. Each method prepares its own statement and
// returns false at the first failing SQLite call, leaving the message in sqlite3_errmsg.
class StoreWriter {
 public:
  explicit StoreWriter(sqlite3* db) : db_(db) {}

  bool exec(const char* sql) {
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
  }

  // One prepared insert is reused for every record: bind, step, reset. The 19 placeholders follow
  // the areas table's column order: 12 texts, the six flags, then line.
  bool areas(const AreaTable& table) {
    Stmt s = Prepare(db_, "INSERT INTO areas VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    if (!s) return false;
    for (const AreaRecord& r : table.records) {
      // This order follows the schema, not the struct: town before cleanTown, names before
      // readings, jis and oldCode last.
      const std::string_view texts[] = {
          r.codeText,       r.prefecture, r.city,     r.town,          r.cleanTown, r.note,
          r.prefectureKana, r.cityKana,   r.townKana, r.cleanTownKana, r.jis,       r.oldCode};
      int column = 1;
      for (std::string_view t : texts) BindText(s.get(), column++, t);
      // The six flags fill columns 13 to 18 (partial_town to change_reason), which leaves column
      // at 19 for line.
      for (std::uint8_t flag : r.flags) sqlite3_bind_int(s.get(), column++, flag);
      sqlite3_bind_int64(s.get(), column, r.line);
      if (sqlite3_step(s.get()) != SQLITE_DONE) return false;
      sqlite3_reset(s.get());
    }
    return true;
  }

  // There are 14 columns, as in the offices table: ten texts, then kind, multiple and change, then
  // line.
  bool offices(const OfficeTable& table) {
    Stmt s = Prepare(db_, "INSERT INTO offices VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    if (!s) return false;
    for (const OfficeRecord& r : table.records) {
      const std::string_view texts[] = {r.codeText, r.office,    r.officeKana, r.prefecture,
                                        r.city,     r.town,      r.street,     r.jis,
                                        r.oldCode,  r.postOffice};
      int column = 1;
      for (std::string_view t : texts) BindText(s.get(), column++, t);
      sqlite3_bind_int(s.get(), column++, r.kind);
      sqlite3_bind_int(s.get(), column++, r.multiple);
      sqlite3_bind_int(s.get(), column++, r.change);
      sqlite3_bind_int64(s.get(), column, r.line);
      if (sqlite3_step(s.get()) != SQLITE_DONE) return false;
      sqlite3_reset(s.get());
    }
    return true;
  }

  // Only the file name is stored, not the directory, which matches how InspectStore compares
  // row->file with path.filename(). The check then rests on name, member, size and mtime alone.
  bool source(std::string_view role, const BookSource& source, std::string_view sha256) {
    Stmt s = Prepare(db_, "INSERT INTO sources VALUES(?,?,?,?,?,?)");
    if (!s) return false;
    const std::string file = source.path.filename().string();
    BindText(s.get(), 1, role);
    BindText(s.get(), 2, file);
    BindText(s.get(), 3, source.member);
    // The unsigned size is stored as a signed 64-bit value, and InspectStore casts the same way
    // before comparing.
    sqlite3_bind_int64(s.get(), 4, static_cast<sqlite3_int64>(source.size));
    sqlite3_bind_int64(s.get(), 5, source.mtimeNs);
    BindText(s.get(), 6, sha256);
    return sqlite3_step(s.get()) == SQLITE_DONE;
  }

  bool meta(std::string_view key, std::string_view value) {
    Stmt s = Prepare(db_, "INSERT INTO meta VALUES(?,?)");
    if (!s) return false;
    BindText(s.get(), 1, key);
    BindText(s.get(), 2, value);
    return sqlite3_step(s.get()) == SQLITE_DONE;
  }

  // With SQLITE_STATIC, SQLite reads the vector's memory in place. This holds because the step
  // finishes before this call returns. The length in bytes is the element count times four.
  bool image(const char* insert, const std::vector<std::uint32_t>& image) {
    Stmt s = Prepare(db_, insert);
    if (!s) return false;
    sqlite3_bind_blob64(s.get(), 1, image.data(), image.size() * sizeof(std::uint32_t),
                        SQLITE_STATIC);
    return sqlite3_step(s.get()) == SQLITE_DONE;
  }

 private:
  sqlite3* db_;
};

// The build time in UTC to the second, with a trailing Z. gmtime_r is the POSIX form that writes
// into the caller's tm.
std::string utcNow() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

}  // namespace

bool WriteBookTables(sqlite3* db, const AreaTable& areas, const OfficeTable& offices,
                     const BookSources& sources, std::string_view areaHash,
                     std::string_view officeHash, std::string_view officesError,
                     const std::vector<std::uint32_t>& image,
                     const std::vector<std::uint32_t>& searchImage) {
  StoreWriter writer(db);
  const std::string pragmas = "PRAGMA application_id = " + std::to_string(kApplicationId) +
                              "; PRAGMA user_version = " + std::to_string(kAddressBookVersion) +
                              ";";
  return writer.exec(kSchema) && writer.exec(pragmas.c_str()) && writer.areas(areas) &&
         writer.offices(offices) && writer.exec(kIndexes) &&
         (!sources.areas || writer.source("areas", *sources.areas, areaHash)) &&
         (!sources.offices || writer.source("offices", *sources.offices, officeHash)) &&
         writer.meta("format_version", std::to_string(kAddressBookVersion)) &&
         writer.meta("built_at", utcNow()) &&
         (officesError.empty() || writer.meta("offices_error", officesError)) &&
         writer.image("INSERT INTO answers VALUES(1, ?)", image) &&
         writer.image("INSERT INTO search VALUES(1, ?)", searchImage) && writer.exec("COMMIT");
}

}  // namespace quelbin
