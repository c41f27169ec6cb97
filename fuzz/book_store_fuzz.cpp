// The address book's store on any bytes, as a quelbin.sqlite copied alone
// into a folder: opening it either refuses it, naming it, or uses it as it
// is; either way the file is left byte for byte as it was and nothing else
// appears beside it. A book it gives answers every code it lists (codes
// ascending, seven digits at most, one area or office or more each), and
// every text of every answer is read whole, so a view that strays outside the
// store's strings is caught by AddressBook's checks or by the sanitizer.
//
// The first byte chooses what the rest is: the whole file, or the answer
// image inside a good store (so that the image's own checks are reached
// without SQLite refusing the file first).
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "data/address_book.h"
#include "data/address_index.h"
#include "fuzz_support.h"
#include "platform/cp932.h"
#include "platform/text_file.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxInput = 1 << 20;

// A small good store, built once from a few lines of both lists and packed
// into small pages, so that putting an image into a copy of it is quick.
const std::string& goodStore() {
  static const std::string bytes = [] {
    using namespace quelbin;
    const fs::path dir = fuzz::ScratchDir() / "template";
    fs::create_directories(dir);
    fuzz::WriteBytes(
        dir / "utf_ken_all.csv",
        "13101,\"100  \",\"1000001\",\"トウキョウト\",\"チヨダク\",\"チヨダ\","
        "\"東京都\",\"千代田区\",\"千代田\",0,0,0,0,0,0\r\n"
        "23223,\"452  \",\"4520961\",\"アイチケン\",\"キヨスシ\",\"ハルヒアケガワラ\","
        "\"愛知県\",\"清須市\",\"春日明河原\",0,0,0,1,0,0\r\n"
        "23223,\"452  \",\"4520961\",\"アイチケン\",\"キヨスシ\",\"ハルヒイチバンワリ\","
        "\"愛知県\",\"清須市\",\"春日一番割\",0,0,0,1,0,0\r\n");
    fuzz::WriteBytes(dir / "jigyosyo.csv",
                     EncodeCp932("13101,\"(ｶﾌﾞ) ﾐﾎﾝｼｮｳｼﾞ\",\"株式会社　見本商事\",\"東京都\","
                                 "\"千代田区\",\"丸の内\",\"１－１－１\",\"1008799\",\"100  \","
                                 "\"銀座\",0,1,0\r\n"
                                 "13101,\"(ｶﾌﾞ) ﾐﾎﾝｼｮｳｼﾞ ﾎﾝｼﾔ\",\"株式会社　見本商事本社\","
                                 "\"東京都\",\"千代田区\",\"丸の内\",\"１－１－２\",\"1008799\","
                                 "\"100  \",\"銀座\",0,2,0\r\n"));
    AddressBook book;
    NullStatusLine quiet;
    FUZZ_CHECK(OpenAddressBook(book, dir, quiet).ok());
    sqlite3* db = nullptr;
    FUZZ_CHECK(sqlite3_open((dir / "quelbin.sqlite").c_str(), &db) == SQLITE_OK);
    FUZZ_CHECK(sqlite3_exec(db, "PRAGMA page_size = 512; VACUUM;", nullptr, nullptr, nullptr) ==
               SQLITE_OK);
    sqlite3_close(db);
    std::string store;
    FUZZ_CHECK(ReadWholeFile(dir / "quelbin.sqlite", store).ok());
    fs::remove_all(dir);
    return store;
  }();
  return bytes;
}

// Writes a copy of the good store with `image` as its answer image (or the
// search's index, `table` "search").
void writeStoreWithImage(const fs::path& path, std::string_view image,
                         const char* table = "answers") {
  quelbin::fuzz::WriteBytes(path, goodStore());
  sqlite3* db = nullptr;
  FUZZ_CHECK(sqlite3_open(path.c_str(), &db) == SQLITE_OK);
  sqlite3_exec(db, "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF;", nullptr, nullptr,
               nullptr);
  sqlite3_stmt* s = nullptr;
  const std::string update = std::string("UPDATE ") + table + " SET data = ?";
  FUZZ_CHECK(sqlite3_prepare_v2(db, update.c_str(), -1, &s, nullptr) == SQLITE_OK);
  sqlite3_bind_blob64(s, 1, image.data(), image.size(), SQLITE_TRANSIENT);
  FUZZ_CHECK(sqlite3_step(s) == SQLITE_DONE);
  sqlite3_finalize(s);
  sqlite3_close(db);
}

std::size_t touched = 0;

// Reads every byte of every text of the entry.
void readWhole(const quelbin::BookEntry& e) {
  for (std::string_view text : {e.prefecture, e.city, e.town, e.note, e.prefectureKana, e.cityKana,
                                e.townKana, e.jis, e.office, e.officeKana, e.street}) {
    for (char c : text) touched += static_cast<unsigned char>(c);
  }
}

template <typename CodeAt, typename Find>
void checkSection(std::size_t count, CodeAt codeAt, Find find) {
  std::int32_t last = -1;
  for (std::size_t i = 0; i < count; ++i) {
    const std::int32_t code = codeAt(i);
    FUZZ_CHECK(code > last && code < 10000000);
    last = code;
    const quelbin::BookAnswer answer = find(code);
    FUZZ_CHECK(answer.found() && answer.code() == code && answer.count() >= 1);
    readWhole(answer.shared());
    for (std::size_t k = 0; k < answer.count(); ++k) readWhole(answer.entry(k));
  }
  FUZZ_CHECK(!find(-1).found() && !find(10000000).found());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quelbin;
  if (size < 1 || size > kMaxInput) return -1;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const fs::path dir = fuzz::ScratchDir() / "store";
  const fs::path store = dir / "quelbin.sqlite";
  goodStore();
  fs::remove_all(dir);
  fs::create_directories(dir);
  // The whole store, its answer image, or the search's index.
  if (data[0] % 3 == 0) {
    fuzz::WriteBytes(store, bytes);
  } else {
    writeStoreWithImage(store, bytes, data[0] % 3 == 1 ? "answers" : "search");
  }
  std::string before;
  FUZZ_CHECK(ReadWholeFile(store, before).ok());

  AddressBook book;
  NullStatusLine quiet;
  const Status opened = OpenAddressBook(book, dir, quiet);
  std::string after;
  FUZZ_CHECK(ReadWholeFile(store, after).ok());
  FUZZ_CHECK(after == before);
  std::size_t entries = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    FUZZ_CHECK_MSG(e.path().filename() == "quelbin.sqlite", e.path().filename().string());
    ++entries;
  }
  FUZZ_CHECK(entries == 1);
  if (!opened.ok()) {
    FUZZ_CHECK_MSG(fuzz::Contains(opened.message(), "quelbin.sqlite"), opened.message());
    FUZZ_CHECK(!book.hasAreas() && !book.hasOffices() && book.areaCodeCount() == 0);
    return 0;
  }
  FUZZ_CHECK(!book.rebuilt());
  if (!book.hasAreas()) FUZZ_CHECK(book.areaCodeCount() == 0);
  if (!book.hasOffices()) FUZZ_CHECK(book.officeCodeCount() == 0);
  checkSection(
      book.areaCodeCount(), [&](std::size_t i) { return book.areaCode(i); },
      [&](std::int32_t code) { return book.areas(code); });
  checkSection(
      book.officeCodeCount(), [&](std::size_t i) { return book.officeCode(i); },
      [&](std::int32_t code) { return book.offices(code); });

  // The search's index: refused with the store named, or every part of it
  // readable.
  AddressIndex index;
  const Status indexed = LoadAddressIndex(book, index);
  if (!indexed.ok()) {
    FUZZ_CHECK_MSG(fuzz::Contains(indexed.message(), "quelbin.sqlite"), indexed.message());
    FUZZ_CHECK(index.cityCount() == 0);
    return 0;
  }
  for (std::uint32_t c = 0; c < index.cityCount(); ++c) {
    const CityItem& city = index.city(c);
    for (const char ch : city.name) touched += static_cast<unsigned char>(ch);
    touched += index.prefecture(city.prefecture).size();
    for (const std::uint32_t id : city.catchAll) {
      const AreaItem& area = index.area(id);
      readWhole(book.areas(area.code).entry(area.entry));
      for (const NumberRange& r : index.ranges(area)) touched += r.low;
      for (const std::string_view phrase : index.phrases(area)) touched += phrase.size();
    }
    index.keys().forEachPrefix(AddressIndex::townSpace(c), city.name, 0, [&](std::size_t, Ids ids) {
      for (const std::uint32_t id : ids) touched += index.area(id).entry;
    });
  }
  return 0;
}
