// Building the store from the lists: see address_book.h.
#include <sqlite3.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "data/address_book.h"
#include "data/address_index.h"
#include "data/book_image.h"
#include "data/book_store.h"
#include "data/book_tables.h"
#include "data/sqlite_handles.h"
#include "platform/temp_file.h"

namespace quelbin {
namespace fs = std::filesystem;

namespace {

std::string caption(std::string_view storeName, std::string_view what) {
  std::string text = "住所録（";
  text += storeName;
  text += "）作成中・・・ ";
  text += what;
  return text;
}

}  // namespace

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
    return Status::Error(StoreError(storePath, "作成できません", std::strerror(temp.error())));
  }
  if (!ReportProgress(status, caption(storeName, "書きこみ"))) return Status::Stopped();
  std::vector<std::uint32_t> image =
      MakeBookImage(areas, offices, (sources.areas ? 1u : 0u) | (withOffices ? 2u : 0u));
  // The address search's index, made from the answers as they will be read
  // and from the list's records, each with its own note.
  AddressBook built;
  if (Status adopted = built.adopt(image); !adopted.ok()) return adopted;
  std::vector<std::uint32_t> searchImage;
  {
    AddressIndex index;
    index.make(built, &areas.records);
    searchImage = index.image();
  }
  {
    int rc = SQLITE_OK;
    Db db = OpenStore(temp.path(), SQLITE_OPEN_READWRITE, rc);
    if (rc != SQLITE_OK) {
      return Status::Error(StoreError(storePath, "作成できません", sqlite3_errstr(rc)));
    }
    if (!WriteBookTables(db.get(), areas, offices, sources, areaHash, officeHash, officesError,
                         image, searchImage)) {
      return Status::Error(StoreError(storePath, "書きこめません", sqlite3_errmsg(db.get())));
    }
    if (sqlite3_close_v2(db.release()) != SQLITE_OK) {
      return Status::Error(StoreError(storePath, "書きこめません", "閉じられません"));
    }
  }
  if (const int err = temp.sync(); err != 0) {
    return Status::Error(StoreError(storePath, "書きこめません", std::strerror(err)));
  }
  // Two builders racing both rename a whole store; whichever lands last stays.
  if (const int err = temp.commit(); err != 0) {
    return Status::Error(StoreError(storePath, "置き換えられません", std::strerror(err)));
  }

  book = std::move(built);
  book.officesError_ = std::move(officesError);
  book.path_ = storePath;
  book.rebuilt_ = true;
  return Status::Ok();
}

}  // namespace quelbin
