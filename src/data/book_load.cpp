// Loading the answers of a store: see address_book.h.
#include <sqlite3.h>

#include <string>
#include <utility>
#include <vector>

#include "data/address_book.h"
#include "data/address_index.h"
#include "data/book_store.h"
#include "data/sqlite_handles.h"

namespace quelbin {
namespace fs = std::filesystem;

namespace {

// The blob of row 1 of `table` as words.
Status readBlob(sqlite3* db, const char* table, std::vector<std::uint32_t>& image) {
  // The handle starts out null so that closing it after a failed open does nothing more than the
  // failure itself; SQLite treats closing a null blob handle as a no-op. The open is read-only
  // (flag 0) and always looks at row 1 of the table's data column.
  sqlite3_blob* blob = nullptr;
  if (sqlite3_blob_open(db, "main", table, "data", 1, 0, &blob) != SQLITE_OK) {
    sqlite3_blob_close(blob);
    return Status::Error(sqlite3_errmsg(db));
  }
  const int bytes = sqlite3_blob_bytes(blob);
  int rc = SQLITE_CORRUPT;
  // A length that is not a multiple of four cannot be read as 32-bit words, and one above
  // kLongestValue is refused; either way rc keeps SQLITE_CORRUPT, so the caller gets that error
  // text.
  if (bytes >= 0 && bytes <= kLongestValue && bytes % 4 == 0) {
    image.assign(static_cast<std::size_t>(bytes) / sizeof(std::uint32_t), 0);
    rc = sqlite3_blob_read(blob, image.data(), bytes, 0);
  }
  sqlite3_blob_close(blob);
  if (rc != SQLITE_OK) return Status::Error(sqlite3_errstr(rc));
  return Status::Ok();
}

// The answer image, and why the business-code list gave no answers when it
// was there but could not be read.
Status readAnswers(sqlite3* db, std::vector<std::uint32_t>& image, std::string& officesError) {
  if (Status read = readBlob(db, "answers", image); !read.ok()) return read;

  // No row leaves officesError empty, which means the business-code list had nothing to report;
  // only a step error fails the read.
  Stmt s = Prepare(db, "SELECT value FROM meta WHERE key = 'offices_error'");
  if (!s) return Status::Error(sqlite3_errmsg(db));
  const int rc = sqlite3_step(s.get());
  if (rc == SQLITE_ROW) {
    officesError = ColumnText(s.get(), 0);
  } else if (rc != SQLITE_DONE) {
    return Status::Error(sqlite3_errmsg(db));
  }
  return Status::Ok();
}

}  // namespace

// Any failure, in reading or in adopt's checks, resets the whole book, so a half-adopted image is
// never kept. The path and flags are set only on success, and rebuilt_ false marks answers that
// came from a stored image rather than from a fresh build.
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

// The search image sits in the same store as the book's answers, so an empty path means there is
// no book and so nothing to search. The store is opened again here, separately from the handle
// used to load the book.
Status LoadAddressIndex(const AddressBook& book, AddressIndex& index) {
  const fs::path& storePath = book.path();
  if (storePath.empty()) {
    return Status::Error("住所録がないため、住所から郵便番号を探せません");
  }
  std::string reason;
  Db db = OpenStoreForReading(storePath, reason);
  if (!db) return Status::Error(StoreError(storePath, "開けません", reason));
  std::vector<std::uint32_t> image;
  if (Status read = readBlob(db.get(), "search", image); !read.ok()) {
    return Status::Error(StoreError(storePath, "読みこめません", read.message()));
  }
  if (Status adopted = index.adopt(book, image); !adopted.ok()) {
    return Status::Error(StoreError(storePath, "読みこめません", adopted.message()));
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
