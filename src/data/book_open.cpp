// Opening the address book of a folder: which store is used, built, rebuilt
// or refused. See address_book.h.
#include <optional>
#include <string>
#include <utility>

#include "data/address_book.h"
#include "data/book_store.h"
#include "data/sqlite_handles.h"
#include "platform/temp_file.h"
#include "platform/text_file.h"

namespace quelbin {
namespace fs = std::filesystem;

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
    if (Db db = OpenStoreForReading(*existing, reason)) {
      kind = InspectStore(db.get(), sources, reason);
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
