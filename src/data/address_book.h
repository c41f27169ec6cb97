// The address book: a SQLite store (quelbin.sqlite, in the data directory)
// built from the postal service's area and business-code lists, rebuilt
// whenever one of them changes, and the answers for a code that the command
// line gives from it: every area a code covers (or every office that has
// it), the parts they all share, and their readings.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "data/book_sources.h"
#include "platform/status.h"
#include "platform/status_line.h"

struct sqlite3;

namespace quelbin {

inline constexpr std::string_view kAddressBookName = "quelbin.sqlite";
// Bumped whenever the tables or the answer image change shape; a store of
// another version is rebuilt from the lists, or refused when there are none.
inline constexpr int kAddressBookVersion = 2;

// One area (prefecture, city, clean town) or one office of an answer, or the
// parts that all of a code's records share (each empty where they differ).
// For an office, `town` is the office's town and the readings of prefecture,
// city and town are empty; for an area, `office`, `officeKana` and `street`
// are empty.
struct BookEntry {
  std::string_view prefecture, city, town, note;
  std::string_view prefectureKana, cityKana, townKana;
  std::string_view jis;
  std::string_view office, officeKana, street;
};

class AddressBook;

// The answer for one code: a light view into the book, valid as long as the
// book is; nothing is allocated to make or read it.
class BookAnswer {
 public:
  BookAnswer() = default;
  bool found() const { return book_ != nullptr; }
  explicit operator bool() const { return found(); }

  std::int32_t code() const { return code_; }
  // How many distinct areas, or offices, the code has.
  std::size_t count() const { return count_; }
  // The values that every record of the code shares, each empty where they differ.
  BookEntry shared() const;
  // Area or office `i` (0 to count() - 1) in list order.
  BookEntry entry(std::size_t i) const;

 private:
  friend class AddressBook;
  const AddressBook* book_ = nullptr;
  std::int32_t code_ = 0;
  const std::uint32_t* ids_ = nullptr;  // the string ids of the first entry
  std::uint32_t count_ = 0;
};

class AddressBook {
 public:
  AddressBook() = default;
  AddressBook(const AddressBook&) = delete;
  AddressBook& operator=(const AddressBook&) = delete;
  AddressBook(AddressBook&&) = default;
  AddressBook& operator=(AddressBook&&) = default;

  // Not found: an answer whose found() is false. Constant time: a bucket of
  // codes with the same first five digits, searched.
  BookAnswer areas(std::int32_t code) const;
  BookAnswer offices(std::int32_t code) const;

  // False when the book was built without an area list (or a business-code
  // list): the front end says so instead of "not found".
  bool hasAreas() const { return hasAreas_; }
  bool hasOffices() const { return hasOffices_; }
  // Why the book has no offices although a business-code list was there:
  // the list could not be read (a damaged archive, a malformed line), and
  // this is the message naming it. Empty otherwise.
  const std::string& officesError() const { return officesError_; }
  std::size_t areaCodeCount() const { return areas_.codeCount; }
  std::size_t officeCodeCount() const { return offices_.codeCount; }
  // The i-th code in ascending order, for walking the whole book.
  std::int32_t areaCode(std::size_t i) const { return areas_.codes[i]; }
  std::int32_t officeCode(std::size_t i) const { return offices_.codes[i]; }

  // True when opening it built (or rebuilt) the store.
  bool rebuilt() const { return rebuilt_; }
  // The store; empty when there were no lists and no store.
  const std::filesystem::path& path() const { return path_; }

  static constexpr std::size_t kEntryFields = 11;

 private:
  friend class BookAnswer;
  friend Status BuildAddressBook(AddressBook&, const std::filesystem::path&, const BookSources&,
                                 StatusLine&, const BookWarnings&);
  friend Status LoadAddressBook(AddressBook&, const std::filesystem::path&);
  friend Status OpenAddressBook(AddressBook&, const std::filesystem::path&, StatusLine&,
                                const BookWarnings&);
  friend Status LoadAddressIndex(const AddressBook&, class AddressIndex&);

  struct Section {
    const std::int32_t* codes = nullptr;
    const std::uint32_t* starts = nullptr;  // codeCount + 1 entry indices
    const std::uint32_t* entries = nullptr;
    std::size_t codeCount = 0;
    // For each code / 100, the index of its first code at or above it, so a
    // lookup searches one bucket of a code or two instead of the whole section.
    std::vector<std::uint32_t> buckets;
  };
  BookAnswer find(const Section& section, std::int32_t code) const;
  BookEntry entryAt(const std::uint32_t* ids) const;
  Status adopt(std::vector<std::uint32_t> image);
  // Reads the answers of an opened store; the book is left empty on failure.
  Status load(sqlite3* db, const std::filesystem::path& storePath);

  std::vector<std::uint32_t> image_;  // the answer image, see book_image.cpp
  Section areas_, offices_;
  const std::uint32_t* stringOffsets_ = nullptr;
  const char* stringBytes_ = nullptr;
  bool hasAreas_ = false;
  bool hasOffices_ = false;
  bool rebuilt_ = false;
  std::string officesError_;
  std::filesystem::path path_;
};

// Opens the address book of `dir`: builds quelbin.sqlite when it is missing,
// rebuilds it when a list changed (name, size or modification time), was
// added or removed, or the store is of another version, not a database or
// not ours; then loads what answering needs. With no lists and no store the
// book is empty (no areas, no offices) and nothing is written.
//
// With no list beside it, a store of ours is used as it is, never rewritten
// (there is nothing for it to be stale against); one that cannot be used (not
// ours, of another version, damaged) is refused with an error and kept.
// Stores are read as files from elsewhere: read-only, with SQLite's defences
// on, and every count and offset of the answers checked before use. The
// temporary stores that killed runs left beside it are removed first.
//
// An area list that cannot be read or holds a malformed line stops the build
// with the file and line named, leaving no partial file; when an earlier
// store of ours is there, it stays in use and the failure is passed to
// `warn`. A business-code list that cannot be read is passed to `warn`, and
// the book answers areas without offices (see officesError()).
Status OpenAddressBook(AddressBook& book, const std::filesystem::path& dir, StatusLine& status,
                       const BookWarnings& warn = {});

// Builds the store at `storePath` from `sources` (atomically: a temporary
// file renamed over it; see temp_file.h) and leaves `book` answering from it.
// With no source at all it refuses and leaves any store as it is.
Status BuildAddressBook(AddressBook& book, const std::filesystem::path& storePath,
                        const BookSources& sources, StatusLine& status,
                        const BookWarnings& warn = {});

// Loads the answers of an existing store without looking at any list, read
// as OpenAddressBook reads it.
Status LoadAddressBook(AddressBook& book, const std::filesystem::path& storePath);

}  // namespace quelbin
