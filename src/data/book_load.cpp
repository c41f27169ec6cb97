// Loading the answers of a store: see address_book.h.
#include <sqlite3.h>

#include <string>
#include <utility>
#include <vector>

#include "data/address_book.h"
#include "data/book_image.h"
#include "data/book_store.h"
#include "data/sqlite_handles.h"

namespace quelbin {
namespace fs = std::filesystem;

namespace {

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

  Stmt s = Prepare(db, "SELECT value FROM meta WHERE key = 'offices_error'");
  if (!s) return Status::Error(sqlite3_errmsg(db));
  rc = sqlite3_step(s.get());
  if (rc == SQLITE_ROW) {
    officesError = ColumnText(s.get(), 0);
  } else if (rc != SQLITE_DONE) {
    return Status::Error(sqlite3_errmsg(db));
  }
  return Status::Ok();
}

}  // namespace

Status AddressBook::load(sqlite3* db, const fs::path& storePath) {
  std::vector<std::uint32_t> image;
  std::string officesError;
  Status loaded = readAnswers(db, image, officesError);
  if (loaded.ok()) loaded = adopt(std::move(image));
  if (!loaded.ok()) {
    *this = AddressBook();
    return Status::Error(StoreError(storePath, "読みこめません", loaded.message()));
  }
  officesError_ = std::move(officesError);
  path_ = storePath;
  rebuilt_ = false;
  return Status::Ok();
}

Status ReadAreaNotes(const AddressBook& book, AreaNotes& notes) {
  notes.records.clear();
  if (book.path().empty()) return Status::Ok();
  std::string reason;
  Db db = OpenStoreForReading(book.path(), reason);
  if (!db) return Status::Error(StoreError(book.path(), "開けません", reason));
  Stmt s = Prepare(db.get(),
                   "SELECT code, prefecture, city, clean_town, note FROM areas ORDER BY rowid");
  if (!s) return Status::Error(StoreError(book.path(), "読みこめません", sqlite3_errmsg(db.get())));
  int rc;
  while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
    AreaNoteRecord r;
    const std::string_view code = ColumnText(s.get(), 0);
    for (const char c : code) {
      if (c < '0' || c > '9' || r.code >= kCodeLimit / 10) break;
      r.code = r.code * 10 + (c - '0');
    }
    r.prefecture = notes.texts.keep(ColumnText(s.get(), 1));
    r.city = notes.texts.keep(ColumnText(s.get(), 2));
    r.town = notes.texts.keep(ColumnText(s.get(), 3));
    r.note = notes.texts.keep(ColumnText(s.get(), 4));
    notes.records.push_back(r);
  }
  if (rc != SQLITE_DONE) {
    notes.records.clear();
    return Status::Error(StoreError(book.path(), "読みこめません", sqlite3_errmsg(db.get())));
  }
  return Status::Ok();
}

Status LoadAddressBook(AddressBook& book, const fs::path& storePath) {
  std::string reason;
  Db db = OpenStoreForReading(storePath, reason);
  if (!db) return Status::Error(StoreError(storePath, "開けません", reason));
  return book.load(db.get(), storePath);
}

}  // namespace quelbin
