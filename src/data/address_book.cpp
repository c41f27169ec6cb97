// The address book's store and answers: see address_book.h.
//
// quelbin.sqlite holds the tables that users may query (meta, sources, areas,
// offices) and one more row, the answer image: every code's answer laid out
// as 32-bit words, so that opening the book is one read of one blob.
//
// The image, all words native-endian:
//   header: magic, version, flags (1 areas, 2 offices), string count, string
//           bytes, area codes, area entries, office codes, office entries
//   per section (areas, then offices): codes (sorted), starts (codes + 1 entry
//           indices), entries (kEntryFields string ids each)
//   string offsets (strings + 1), then the string bytes, padded to a word.
// A code with one area or office has that one entry; a code with several has
// the shared entry first and then each area or office in list order.
#include "data/address_book.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/temp_file.h"
#include "platform/text_file.h"

namespace quelbin {
namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kImageMagic = 0x41424B51;    // "QKBA"
constexpr std::int32_t kApplicationId = 0x5142524B;  // "QBRK": marks the store as ours
constexpr std::size_t kHeaderWords = 9;
constexpr std::size_t kFields = AddressBook::kEntryFields;
constexpr std::int32_t kCodeLimit = 10000000;  // codes are seven digits
constexpr std::int32_t kBucketWidth = 100;

using Fields = std::array<std::string_view, kFields>;

// ---- SQLite in small handles ----

struct DbCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;

struct StmtCloser {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtCloser>;

Stmt prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
  return Stmt(s);
}

void bindText(sqlite3_stmt* s, int column, std::string_view text) {
  sqlite3_bind_text(s, column, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

std::string_view columnText(sqlite3_stmt* s, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
  return text ? std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(s, column)))
              : std::string_view();
}

// ---- captions ----

std::string caption(std::string_view storeName, std::string_view what) {
  std::string text = "住所録（";
  text += storeName;
  text += "）作成中・・・ ";
  text += what;
  return text;
}

// ---- the answer image ----

class ImageBuilder {
 public:
  ImageBuilder() {
    ids_.reserve(1 << 19);
    strings_.emplace_back();
    ids_.emplace(std::string_view(), 0);
  }

  // Lays out one section from `records`, grouped by code. An area is its
  // prefecture, city and clean town (`dedup`); an office is each record.
  template <typename Record, typename FieldsOf>
  void section(const std::vector<Record>& records, FieldsOf fieldsOf, bool dedup) {
    Section& p = sections_.emplace_back();
    // Records of a code in list order, the codes ascending.
    std::vector<std::uint64_t> order(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
      order[i] = static_cast<std::uint64_t>(static_cast<std::uint32_t>(records[i].code)) << 32 | i;
    }
    std::sort(order.begin(), order.end());
    std::vector<Fields> distinct;
    for (std::size_t i = 0; i < order.size();) {
      const std::int32_t code = records[order[i] & 0xFFFFFFFFu].code;
      Fields shared = fieldsOf(records[order[i] & 0xFFFFFFFFu]);
      distinct.clear();
      for (; i < order.size() && records[order[i] & 0xFFFFFFFFu].code == code; ++i) {
        const Fields f = fieldsOf(records[order[i] & 0xFFFFFFFFu]);
        keepShared(shared, f, 0);
        auto same = distinct.end();
        if (dedup) {
          same = std::find_if(distinct.begin(), distinct.end(), [&](const Fields& d) {
            return d[0] == f[0] && d[1] == f[1] && d[2] == f[2];
          });
        }
        if (same == distinct.end()) {
          distinct.push_back(f);
        } else {
          keepShared(*same, f, 3);
        }
      }
      p.codes.push_back(code);
      p.starts.push_back(static_cast<std::uint32_t>(p.entries.size() / kFields));
      if (distinct.size() > 1) add(p, shared);
      for (const Fields& d : distinct) add(p, d);
    }
    p.starts.push_back(static_cast<std::uint32_t>(p.entries.size() / kFields));
  }

  std::vector<std::uint32_t> finish(std::uint32_t flags) {
    std::size_t bytes = 0;
    for (std::string_view s : strings_) bytes += s.size();
    std::size_t words = kHeaderWords + strings_.size() + 1 + (bytes + 3) / 4;
    for (const Section& p : sections_) words += p.codes.size() + p.starts.size() + p.entries.size();
    std::vector<std::uint32_t> image;
    image.reserve(words);
    auto put = [&image](std::size_t v) { image.push_back(static_cast<std::uint32_t>(v)); };
    put(kImageMagic);
    put(kAddressBookVersion);
    put(flags);
    put(strings_.size());
    put(bytes);
    for (const Section& p : sections_) {
      put(p.codes.size());
      put(p.entries.size() / kFields);
    }
    for (const Section& p : sections_) {
      for (std::int32_t c : p.codes) put(static_cast<std::uint32_t>(c));
      image.insert(image.end(), p.starts.begin(), p.starts.end());
      image.insert(image.end(), p.entries.begin(), p.entries.end());
    }
    std::size_t offset = 0;
    for (std::string_view s : strings_) {
      put(offset);
      offset += s.size();
    }
    put(offset);
    const std::size_t textStart = image.size();
    image.resize(textStart + (bytes + 3) / 4);
    char* text = reinterpret_cast<char*>(image.data() + textStart);
    for (std::string_view s : strings_) {
      if (s.empty()) continue;  // the empty text may have no data pointer
      std::memcpy(text, s.data(), s.size());
      text += s.size();
    }
    return image;
  }

 private:
  struct Section {
    std::vector<std::int32_t> codes;
    std::vector<std::uint32_t> starts;
    std::vector<std::uint32_t> entries;
  };

  static void keepShared(Fields& shared, const Fields& f, std::size_t from) {
    for (std::size_t k = from; k < kFields; ++k) {
      if (shared[k] != f[k]) shared[k] = {};
    }
  }

  void add(Section& p, const Fields& f) {
    for (std::size_t k = 0; k < kFields; ++k) p.entries.push_back(id(k, f[k]));
  }

  // Neighbouring codes mostly share their prefecture, city and readings, so
  // each column remembers its last text before anything else is asked. Only
  // the columns with few distinct texts (prefectures, cities, their readings,
  // local government codes) go through the table; towns, notes, streets and
  // office names are nearly all different and are stored as they come.
  std::uint32_t id(std::size_t column, std::string_view text) {
    if (text.empty()) return 0;
    if (text == last_[column]) return lastId_[column];
    std::uint32_t found;
    if (kInterned[column]) {
      auto [it, inserted] = ids_.emplace(text, static_cast<std::uint32_t>(strings_.size()));
      if (inserted) strings_.push_back(text);
      found = it->second;
    } else {
      found = static_cast<std::uint32_t>(strings_.size());
      strings_.push_back(text);
    }
    last_[column] = text;
    lastId_[column] = found;
    return found;
  }

  // By column of Fields: prefecture, city, town, note, the three readings,
  // jis, office, office reading, street.
  static constexpr bool kInterned[kFields] = {true,  true, false, false, true, true,
                                              false, true, false, false, false};

  std::vector<Section> sections_;
  std::vector<std::string_view> strings_;
  std::unordered_map<std::string_view, std::uint32_t> ids_;
  Fields last_{};
  std::array<std::uint32_t, kFields> lastId_{};
};

Fields areaFields(const AreaRecord& r) {
  return {r.prefecture, r.city, r.cleanTown, r.note, r.prefectureKana, r.cityKana, r.cleanTownKana,
          r.jis,        {},     {},          {}};
}

Fields officeFields(const OfficeRecord& r) {
  return {r.prefecture, r.city, r.town, {}, {}, {}, {}, r.jis, r.office, r.officeKana, r.street};
}

std::vector<std::uint32_t> makeImage(const AreaTable& areas, const OfficeTable& offices,
                                     std::uint32_t flags) {
  ImageBuilder builder;
  builder.section(areas.records, areaFields, true);
  builder.section(offices.records, officeFields, false);
  return builder.finish(flags);
}

// ---- writing the store ----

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
)sql";

constexpr const char* kIndexes = R"sql(
CREATE INDEX areas_code ON areas(code);
CREATE INDEX offices_code ON offices(code);
)sql";

class StoreWriter {
 public:
  explicit StoreWriter(sqlite3* db) : db_(db) {}

  bool exec(const char* sql) {
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
  }

  bool areas(const AreaTable& table) {
    Stmt s = prepare(db_, "INSERT INTO areas VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    if (!s) return false;
    for (const AreaRecord& r : table.records) {
      const std::string_view texts[] = {
          r.codeText,       r.prefecture, r.city,     r.town,          r.cleanTown, r.note,
          r.prefectureKana, r.cityKana,   r.townKana, r.cleanTownKana, r.jis,       r.oldCode};
      int column = 1;
      for (std::string_view t : texts) bindText(s.get(), column++, t);
      for (std::uint8_t flag : r.flags) sqlite3_bind_int(s.get(), column++, flag);
      sqlite3_bind_int64(s.get(), column, r.line);
      if (sqlite3_step(s.get()) != SQLITE_DONE) return false;
      sqlite3_reset(s.get());
    }
    return true;
  }

  bool offices(const OfficeTable& table) {
    Stmt s = prepare(db_, "INSERT INTO offices VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    if (!s) return false;
    for (const OfficeRecord& r : table.records) {
      const std::string_view texts[] = {r.codeText, r.office,    r.officeKana, r.prefecture,
                                        r.city,     r.town,      r.street,     r.jis,
                                        r.oldCode,  r.postOffice};
      int column = 1;
      for (std::string_view t : texts) bindText(s.get(), column++, t);
      sqlite3_bind_int(s.get(), column++, r.kind);
      sqlite3_bind_int(s.get(), column++, r.multiple);
      sqlite3_bind_int(s.get(), column++, r.change);
      sqlite3_bind_int64(s.get(), column, r.line);
      if (sqlite3_step(s.get()) != SQLITE_DONE) return false;
      sqlite3_reset(s.get());
    }
    return true;
  }

  bool source(std::string_view role, const BookSource& source, std::string_view sha256) {
    Stmt s = prepare(db_, "INSERT INTO sources VALUES(?,?,?,?,?,?)");
    if (!s) return false;
    const std::string file = source.path.filename().string();
    bindText(s.get(), 1, role);
    bindText(s.get(), 2, file);
    bindText(s.get(), 3, source.member);
    sqlite3_bind_int64(s.get(), 4, static_cast<sqlite3_int64>(source.size));
    sqlite3_bind_int64(s.get(), 5, source.mtimeNs);
    bindText(s.get(), 6, sha256);
    return sqlite3_step(s.get()) == SQLITE_DONE;
  }

  bool meta(std::string_view key, std::string_view value) {
    Stmt s = prepare(db_, "INSERT INTO meta VALUES(?,?)");
    if (!s) return false;
    bindText(s.get(), 1, key);
    bindText(s.get(), 2, value);
    return sqlite3_step(s.get()) == SQLITE_DONE;
  }

  bool image(const std::vector<std::uint32_t>& image) {
    Stmt s = prepare(db_, "INSERT INTO answers VALUES(1, ?)");
    if (!s) return false;
    sqlite3_bind_blob64(s.get(), 1, image.data(), image.size() * sizeof(std::uint32_t),
                        SQLITE_STATIC);
    return sqlite3_step(s.get()) == SQLITE_DONE;
  }

 private:
  sqlite3* db_;
};

std::string utcNow() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

// ---- reading the store ----

// A store may come from elsewhere (copied alone from another machine,
// downloaded), so it is read as SQLite's own advice for database files from
// elsewhere says: read-only, in defensive mode, trusting nothing in its schema
// (no views, no triggers, no functions run for it), checking cell sizes, and
// with limits on lengths that the real store stays well within (its answer
// image is some 16 MB).
constexpr int kLongestValue = 64 << 20;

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

Db openForReading(const fs::path& path, std::string& reason) {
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

enum class StoreKind {
  kForeign,       // not a database, or not ours: rebuild or refuse
  kOtherVersion,  // ours, of another format: rebuild or refuse
  kStale,         // ours, built from other lists: rebuild, or use it if that fails
  kCurrent,       // ours and up to date
};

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
  Stmt s = prepare(db, sql);
  if (!s) return sqlite3_errcode(db);
  const int rc = sqlite3_step(s.get());
  if (rc != SQLITE_ROW) return rc == SQLITE_DONE ? SQLITE_ERROR : rc;
  value = sqlite3_column_int(s.get(), 0);
  return SQLITE_OK;
}

StoreKind inspectStore(sqlite3* db, const BookSources& sources, std::string& reason) {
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
  Stmt s = prepare(db, "SELECT role, file, member, size, mtime_ns FROM sources");
  if (!s) {
    reason = sqlite3_errmsg(db);
    return StoreKind::kForeign;
  }
  std::optional<SourceRow> areas, offices;
  int rc;
  while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
    SourceRow row{std::string(columnText(s.get(), 1)), std::string(columnText(s.get(), 2)),
                  sqlite3_column_int64(s.get(), 3), sqlite3_column_int64(s.get(), 4)};
    const std::string_view role = columnText(s.get(), 0);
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

// The answer image, and why the business-code list gave no answers when it
// was there but could not be read.
Status readAnswers(sqlite3* db, std::vector<std::uint32_t>& image, std::string& officesError) {
  sqlite3_blob* blob = nullptr;
  if (sqlite3_blob_open(db, "main", "answers", "data", 1, 0, &blob) != SQLITE_OK) {
    sqlite3_blob_close(blob);
    return Status::Error(sqlite3_errmsg(db));
  }
  const int bytes = sqlite3_blob_bytes(blob);
  int rc = SQLITE_CORRUPT;
  if (bytes >= 0 && bytes <= kLongestValue && bytes % 4 == 0) {
    image.assign(static_cast<std::size_t>(bytes) / sizeof(std::uint32_t), 0);
    rc = sqlite3_blob_read(blob, image.data(), bytes, 0);
  }
  sqlite3_blob_close(blob);
  if (rc != SQLITE_OK) return Status::Error(sqlite3_errstr(rc));

  Stmt s = prepare(db, "SELECT value FROM meta WHERE key = 'offices_error'");
  if (!s) return Status::Error(sqlite3_errmsg(db));
  rc = sqlite3_step(s.get());
  if (rc == SQLITE_ROW) {
    officesError = columnText(s.get(), 0);
  } else if (rc != SQLITE_DONE) {
    return Status::Error(sqlite3_errmsg(db));
  }
  return Status::Ok();
}

Db openStore(const fs::path& path, int flags, int& rc) {
  sqlite3* db = nullptr;
  rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  Db handle(db);
  if (rc == SQLITE_OK) sqlite3_busy_timeout(db, 5000);
  return handle;
}

std::string storeError(const fs::path& path, std::string_view what, std::string_view reason) {
  std::string message = path.filename().string();
  message += ": ";
  message += what;
  message += ": ";
  message += reason;
  return message;
}

constexpr const char* kNoListToBuildFrom =
    "作り直すための ken_all.csv・utf_ken_all.csv・jigyosyo.csv （またはその .zip）がありません。"
    "ファイルはそのまま残してあります。";

}  // namespace

// ---- answers ----

BookEntry BookAnswer::shared() const { return book_->entryAt(ids_); }

BookEntry BookAnswer::entry(std::size_t i) const {
  return book_->entryAt(count_ == 1 ? ids_ : ids_ + (1 + i) * AddressBook::kEntryFields);
}

BookAnswer AddressBook::areas(std::int32_t code) const { return find(areas_, code); }
BookAnswer AddressBook::offices(std::int32_t code) const { return find(offices_, code); }

BookAnswer AddressBook::find(const Section& section, std::int32_t code) const {
  BookAnswer answer;
  if (code < 0 || code >= kCodeLimit || section.buckets.empty()) return answer;
  const auto bucket = static_cast<std::size_t>(code / kBucketWidth);
  const std::int32_t* end = section.codes + section.buckets[bucket + 1];
  const std::int32_t* at = std::lower_bound(section.codes + section.buckets[bucket], end, code);
  if (at == end || *at != code) return answer;
  const std::size_t i = static_cast<std::size_t>(at - section.codes);
  const std::uint32_t entries = section.starts[i + 1] - section.starts[i];
  answer.book_ = this;
  answer.code_ = code;
  answer.ids_ = section.entries + std::size_t{section.starts[i]} * kEntryFields;
  answer.count_ = entries == 1 ? 1 : entries - 1;
  return answer;
}

BookEntry AddressBook::entryAt(const std::uint32_t* ids) const {
  auto text = [this](std::uint32_t id) {
    return std::string_view(stringBytes_ + stringOffsets_[id],
                            stringOffsets_[id + 1] - stringOffsets_[id]);
  };
  return {text(ids[0]), text(ids[1]), text(ids[2]), text(ids[3]), text(ids[4]), text(ids[5]),
          text(ids[6]), text(ids[7]), text(ids[8]), text(ids[9]), text(ids[10])};
}

// Takes `image` as the book's answers after checking that every count,
// index and offset in it stays inside it, so a damaged store cannot make a
// lookup read astray. All sums are taken in 64 bits from 32-bit counts, so
// none can wrap.
Status AddressBook::adopt(std::vector<std::uint32_t> image) {
  const Status damaged = Status::Error("答えの表が壊れています");
  if (image.size() < kHeaderWords || image[0] != kImageMagic ||
      image[1] != static_cast<std::uint32_t>(kAddressBookVersion) || (image[2] & ~3u) != 0) {
    return damaged;
  }
  const std::uint32_t flags = image[2];
  const std::uint64_t strings = image[3], bytes = image[4];
  const std::uint64_t counts[2][2] = {{image[5], image[6]}, {image[7], image[8]}};
  std::uint64_t words = kHeaderWords + strings + 1 + (bytes + 3) / 4;
  for (const auto& c : counts) words += c[0] + (c[0] + 1) + c[1] * kEntryFields;
  if (strings == 0 || words != image.size()) return damaged;

  const std::uint32_t* p = image.data() + kHeaderWords;
  Section sections[2];
  for (int k = 0; k < 2; ++k) {
    Section& section = sections[k];
    // A section of a list the book was built without is empty.
    if ((flags & (1u << k)) == 0 && (counts[k][0] != 0 || counts[k][1] != 0)) return damaged;
    section.codeCount = counts[k][0];
    section.codes = reinterpret_cast<const std::int32_t*>(p);
    p += counts[k][0];
    section.starts = p;
    p += counts[k][0] + 1;
    section.entries = p;
    p += counts[k][1] * kEntryFields;
    if (section.starts[0] != 0 || section.starts[section.codeCount] != counts[k][1]) return damaged;
    for (std::size_t i = 0; i < section.codeCount; ++i) {
      // One entry, or the shared entry and two or more areas or offices.
      if (section.starts[i + 1] <= section.starts[i] ||
          section.starts[i + 1] - section.starts[i] == 2 ||
          (i > 0 && section.codes[i] <= section.codes[i - 1])) {
        return damaged;
      }
    }
    for (std::size_t i = 0; i < counts[k][1] * kEntryFields; ++i) {
      if (section.entries[i] >= strings) return damaged;
    }
    if (section.codeCount > 0 &&
        (section.codes[0] < 0 || section.codes[section.codeCount - 1] >= kCodeLimit)) {
      return damaged;
    }
    section.buckets.assign(kCodeLimit / kBucketWidth + 1, 0);
    std::size_t i = 0;
    for (std::size_t b = 0; b < section.buckets.size(); ++b) {
      while (i < section.codeCount &&
             section.codes[i] < static_cast<std::int32_t>(b) * kBucketWidth)
        ++i;
      section.buckets[b] = static_cast<std::uint32_t>(i);
    }
  }
  // String 0 is the empty text that every empty field points to.
  const std::uint32_t* offsets = p;
  if (offsets[0] != 0 || offsets[1] != 0 || offsets[strings] != bytes) return damaged;
  for (std::size_t i = 1; i < strings; ++i) {
    if (offsets[i + 1] < offsets[i]) return damaged;
  }

  image_ = std::move(image);  // the vector's buffer moves, so the views stay valid
  areas_ = std::move(sections[0]);
  offices_ = std::move(sections[1]);
  stringOffsets_ = offsets;
  stringBytes_ = reinterpret_cast<const char*>(offsets + strings + 1);
  hasAreas_ = (flags & 1) != 0;
  hasOffices_ = (flags & 2) != 0;
  return Status::Ok();
}

Status AddressBook::load(sqlite3* db, const fs::path& storePath) {
  std::vector<std::uint32_t> image;
  std::string officesError;
  Status loaded = readAnswers(db, image, officesError);
  if (loaded.ok()) loaded = adopt(std::move(image));
  if (!loaded.ok()) {
    *this = AddressBook();
    return Status::Error(storeError(storePath, "読みこめません", loaded.message()));
  }
  officesError_ = std::move(officesError);
  path_ = storePath;
  rebuilt_ = false;
  return Status::Ok();
}

Status BuildAddressBook(AddressBook& book, const fs::path& storePath, const BookSources& sources,
                        StatusLine& status, const BookWarnings& warn) {
  const std::string storeName = storePath.filename().string();
  if (!sources.areas && !sources.offices) {
    // A store is never replaced by one built from nothing.
    return Status::Error(storeName + " を作れません。" + kNoListToBuildFrom);
  }
  AreaTable areas;
  OfficeTable offices;
  std::string areaHash, officeHash, officesError;
  if (sources.areas) {
    if (!ReportProgress(status, caption(storeName, sources.areas->displayName() + " 読みこみ"))) {
      return Status::Stopped();
    }
    if (Status read = ReadAreaSource(*sources.areas, areas, areaHash, warn); !read.ok()) {
      return read;
    }
  }
  if (sources.offices) {
    if (!ReportProgress(status, caption(storeName, sources.offices->displayName() + " 読みこみ"))) {
      return Status::Stopped();
    }
    // A business-code list cut short (an interrupted download) does not take
    // the area answers with it: the store is built without offices, and its
    // sources row (the damaged file's size and time) makes the next run try
    // again once the file is replaced.
    if (Status read = ReadOfficeSource(*sources.offices, offices, officeHash); !read.ok()) {
      if (!sources.areas) return read;
      officesError = read.message();
      offices = OfficeTable();
      if (warn) {
        warn(officesError + "\n" + storeName +
             " は地域の郵便番号だけで作ります。事業所の個別郵便番号は答えられません。");
      }
    }
  }
  const bool withOffices = sources.offices && officesError.empty();

  TempFile temp(storePath);
  if (temp.error() != 0) {
    return Status::Error(storeError(storePath, "作成できません", std::strerror(temp.error())));
  }
  if (!ReportProgress(status, caption(storeName, "書きこみ"))) return Status::Stopped();
  std::vector<std::uint32_t> image =
      makeImage(areas, offices, (sources.areas ? 1u : 0u) | (withOffices ? 2u : 0u));
  {
    int rc = SQLITE_OK;
    Db db = openStore(temp.path(), SQLITE_OPEN_READWRITE, rc);
    if (rc != SQLITE_OK) {
      return Status::Error(storeError(storePath, "作成できません", sqlite3_errstr(rc)));
    }
    StoreWriter writer(db.get());
    const std::string pragmas = "PRAGMA application_id = " + std::to_string(kApplicationId) +
                                "; PRAGMA user_version = " + std::to_string(kAddressBookVersion) +
                                ";";
    const bool written =
        writer.exec(kSchema) && writer.exec(pragmas.c_str()) && writer.areas(areas) &&
        writer.offices(offices) && writer.exec(kIndexes) &&
        (!sources.areas || writer.source("areas", *sources.areas, areaHash)) &&
        (!sources.offices || writer.source("offices", *sources.offices, officeHash)) &&
        writer.meta("format_version", std::to_string(kAddressBookVersion)) &&
        writer.meta("built_at", utcNow()) &&
        (officesError.empty() || writer.meta("offices_error", officesError)) &&
        writer.image(image) && writer.exec("COMMIT");
    if (!written) {
      return Status::Error(storeError(storePath, "書きこめません", sqlite3_errmsg(db.get())));
    }
    if (sqlite3_close_v2(db.release()) != SQLITE_OK) {
      return Status::Error(storeError(storePath, "書きこめません", "閉じられません"));
    }
  }
  if (const int err = temp.sync(); err != 0) {
    return Status::Error(storeError(storePath, "書きこめません", std::strerror(err)));
  }
  // Two builders racing both rename a whole store; whichever lands last stays.
  if (const int err = temp.commit(); err != 0) {
    return Status::Error(storeError(storePath, "置き換えられません", std::strerror(err)));
  }

  if (Status adopted = book.adopt(std::move(image)); !adopted.ok()) return adopted;
  book.officesError_ = std::move(officesError);
  book.path_ = storePath;
  book.rebuilt_ = true;
  return Status::Ok();
}

Status LoadAddressBook(AddressBook& book, const fs::path& storePath) {
  std::string reason;
  Db db = openForReading(storePath, reason);
  if (!db) return Status::Error(storeError(storePath, "開けません", reason));
  return book.load(db.get(), storePath);
}

Status OpenAddressBook(AddressBook& book, const fs::path& dir, StatusLine& status,
                       const BookWarnings& warn) {
  book = AddressBook();
  const BookSources sources = FindBookSources(dir);
  const bool anySource = sources.areas || sources.offices;
  const std::optional<fs::path> existing = FindDataFile(dir, kAddressBookName);
  // The temporary stores of runs that were killed while building.
  SweepTempFiles(dir / kAddressBookName);
  if (existing && existing->filename() != kAddressBookName) SweepTempFiles(*existing);

  StoreKind kind = StoreKind::kForeign;
  std::string reason;
  if (existing) {
    if (Db db = openForReading(*existing, reason)) {
      kind = inspectStore(db.get(), sources, reason);
      // With no list beside it, a store has nothing to be stale against (the
      // lists deleted after the build, the store copied alone): it is used
      // as it is.
      if (kind == StoreKind::kCurrent || (kind == StoreKind::kStale && !anySource)) {
        Status loaded = book.load(db.get(), *existing);
        if (loaded.ok()) return loaded;
        kind = StoreKind::kForeign;  // ours but damaged: build it again
        reason = loaded.message();
      }
    }
    if (!anySource) {
      return Status::Error(existing->filename().string() + " を住所録として使えません（" + reason +
                           "）。" + kNoListToBuildFrom);
    }
  } else if (!anySource) {
    return Status::Ok();  // nothing to answer from, nothing written
  }

  // Write over the store that was found, so one named in another case is
  // replaced rather than joined by a second.
  const fs::path target = existing ? *existing : dir / kAddressBookName;
  Status built = BuildAddressBook(book, target, sources, status, warn);
  if (built.ok() || built.stopped()) return built;
  if (kind == StoreKind::kStale) {
    AddressBook previous;
    if (LoadAddressBook(previous, target).ok()) {
      book = std::move(previous);
      if (warn)
        warn(built.message() + "\n前回作った " + target.filename().string() + " を使います。");
      return Status::Ok();
    }
  }
  book = AddressBook();
  return built;
}

}  // namespace quelbin
