// The address book's store as users leave it: reused, rebuilt, refused or
// used with a warning in each state it can be found in (lists changed, lists
// gone, the store damaged, of another version, not ours, in WAL mode, in a
// read-only folder); every check of a loaded answer image; a business-code
// list that cannot be read; and the temporary stores of runs that were
// stopped or killed.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "data/address_book.h"
#include "fixtures.h"
#include "platform/cp932.h"
#include "platform/temp_file.h"
#include "recording_status_line.h"
#include "temp_dir.h"
#include "zip_writer.h"

namespace quelbin {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

std::string fixture(const char* name) {
  return ReadFile(fs::path(QUELBIN_TEST_DATA) / "book" / name);
}

// The UTF-8 fixture as the postal service ships it: code page 932, CR LF.
std::string asShipped(const std::string& text) {
  // A CR is put before every LF, so fixtures written with bare LF come out with CR LF line ends;
  // the text is then encoded to code page 932.
  std::string crlf;
  for (char c : text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return EncodeCp932(crlf);
}

std::string kenAll() { return asShipped(fixture("ken_all.txt")); }
std::string jigyosyo() { return asShipped(fixture("jigyosyo.txt")); }

// Runs statements on a store as a user with sqlite3 would.
void execSql(const fs::path& store, const std::string& sql) {
  sqlite3* db = nullptr;
  // sqlite3_open creates the file when it is missing, which foreignStore relies on after removing
  // the store.
  ASSERT_EQ(sqlite3_open(store.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
      << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

// Reads the blob of the first row of answers as native-order 32-bit words. The result is empty
// when the table has no row or the statement cannot be prepared, and any bytes past a multiple of
// four are dropped.
std::vector<std::uint32_t> readImage(const fs::path& store) {
  std::vector<std::uint32_t> words;
  sqlite3* db = nullptr;
  sqlite3_open(store.c_str(), &db);
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT data FROM answers", -1, &s, nullptr) == SQLITE_OK &&
      sqlite3_step(s) == SQLITE_ROW) {
    words.resize(static_cast<std::size_t>(sqlite3_column_bytes(s, 0)) / 4);
    std::memcpy(words.data(), sqlite3_column_blob(s, 0), words.size() * 4);
  }
  sqlite3_finalize(s);
  sqlite3_close(db);
  return words;
}

// Replaces the blob in every row of answers; SQLITE_TRANSIENT makes SQLite copy the words before
// the call returns.
void writeImage(const fs::path& store, const std::vector<std::uint32_t>& words) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(store.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* s = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "UPDATE answers SET data = ?", -1, &s, nullptr), SQLITE_OK);
  sqlite3_bind_blob64(s, 1, words.data(), words.size() * 4, SQLITE_TRANSIENT);
  EXPECT_EQ(sqlite3_step(s), SQLITE_DONE);
  sqlite3_finalize(s);
  sqlite3_close(db);
}

// Every answer of the book as text, to see that a store answers every code
// exactly as before.
std::string allAnswers(const AddressBook& book) {
  // The first line is hasAreas then hasOffices as 0 or 1, so an empty book gives exactly "00\n",
  // which the refusal cases check for.
  std::string out = std::to_string(book.hasAreas()) + std::to_string(book.hasOffices()) + "\n";
  auto add = [&out](const BookAnswer& answer) {
    auto put = [&out](const BookEntry& e) {
      for (std::string_view f : {e.prefecture, e.city, e.town, e.note, e.prefectureKana, e.cityKana,
                                 e.townKana, e.jis, e.office, e.officeKana, e.street}) {
        out.append(f);
        out += '|';
      }
      out += '\n';
    };
    out += std::to_string(answer.code()) + " " + std::to_string(answer.count()) + "\n";
    put(answer.shared());
    for (std::size_t i = 0; i < answer.count(); ++i) put(answer.entry(i));
  };
  for (std::size_t i = 0; i < book.areaCodeCount(); ++i) add(book.areas(book.areaCode(i)));
  for (std::size_t i = 0; i < book.officeCodeCount(); ++i) add(book.offices(book.officeCode(i)));
  return out;
}

// A file's bytes and modification time, to see that it was not rewritten.
struct FileState {
  std::string bytes;
  std::int64_t mtimeNs = -1;
  // A file that is missing has empty bytes and a time of -1, so two missing files compare equal.
  bool operator==(const FileState& o) const { return bytes == o.bytes && mtimeNs == o.mtimeNs; }
};

FileState stateOf(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  // The time is counted in nanoseconds: 5 s and 7 ns give 5000000007.
  return {ReadFile(path), std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec};
}

// Sets a file's time `seconds` after a fixed past moment, so that each step
// is seen as a change however fast the test runs.
void setTime(const fs::path& path, int seconds) {
  // The moment two hours back keeps every set time in the past. setTime(…, 0) and then setTime(…,
  // 10) differ by about ten seconds, which a store that records sizes and times sees as a change.
  fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(2) +
                                std::chrono::seconds(seconds));
}

std::vector<std::string> namesIn(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  // Sorting makes the lists comparable whatever order the directory gives.
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> tempStores(const fs::path& dir) {
  std::vector<std::string> out;
  for (const std::string& name : namesIn(dir)) {
    // rfind at position 0 is a starts-with test for the prefix of a temporary store.
    if (name.rfind(".quelbin.sqlite.", 0) == 0) out.push_back(name);
  }
  return out;
}

// What opening a folder's book did.
enum class Outcome { kReused, kRebuilt, kRefusedAndKept, kUsedWithWarning };

std::string nameOf(Outcome o) {
  switch (o) {
    case Outcome::kReused:
      return "reused";
    case Outcome::kRebuilt:
      return "rebuilt";
    case Outcome::kRefusedAndKept:
      return "refused";
    case Outcome::kUsedWithWarning:
      return "used with a warning";
  }
  return "?";
}

struct Opened {
  std::string outcome;
  std::string message;  // the refusal or the first warning
  std::string answers;
};

// A failed open counts as refused whatever else happened. A rebuild is checked before warnings, so
// a rebuild that also warned still counts as rebuilt.
Opened openBook(const fs::path& dir) {
  AddressBook book;
  NullStatusLine quiet;
  std::vector<std::string> warnings;
  const Status s =
      OpenAddressBook(book, dir, quiet, [&](const std::string& w) { warnings.push_back(w); });
  Opened out;
  if (!s.ok()) {
    out.outcome = nameOf(Outcome::kRefusedAndKept);
    out.message = s.message();
  } else if (book.rebuilt()) {
    out.outcome = nameOf(Outcome::kRebuilt);
  } else if (!warnings.empty()) {
    out.outcome = nameOf(Outcome::kUsedWithWarning);
    out.message = warnings.front();
  } else {
    out.outcome = nameOf(Outcome::kReused);
  }
  out.answers = allAnswers(book);
  return out;
}

// Runs `body` in a child process that cannot write `dir` (as the user
// nobody when the tests run as root), and gives back what it wrote to its
// pipe. The folder is made read-only for the call and writable again after.
std::string inReadOnlyFolder(const fs::path& dir, const std::function<std::string()>& body) {
  // The write bits are taken away from everyone, so no temporary, -wal or -shm file can be made in
  // the folder.
  fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                           fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  int fds[2];
  if (::pipe(fds) != 0) return "pipe failed";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    // Root ignores permission bits, so a root child drops to uid and gid 65534 before running
    // body, and it exits with 2 if it cannot.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
    const std::string out = body();
    // _exit ends the forked copy without running destructors or exit handlers. Exit status 1 means
    // the pipe took less than the whole result.
    const ssize_t n = ::write(fds[1], out.data(), out.size());
    ::_exit(n == static_cast<ssize_t>(out.size()) ? 0 : 1);
  }
  ::close(fds[1]);
  std::string got;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) got.append(buffer, n);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // Write is given back to the owner after the child has ended, even when the child failed, so
  // later steps can change the folder again.
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
  // A failure comes back as plain text with no NUL in it; openBookReadOnly then returns it as the
  // outcome, where the outcome check prints it.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed";
  return got;
}

Opened openBookReadOnly(const fs::path& dir) {
  const std::string packed = inReadOnlyFolder(dir, [&dir] {
    const Opened o = openBook(dir);
    // NUL separates the three parts. The answers come last and are taken to the end, so only the
    // outcome and message must hold no NUL.
    return o.outcome + '\0' + o.message + '\0' + o.answers;
  });
  Opened out;
  const auto first = packed.find('\0');
  const auto second = packed.find('\0', first + 1);
  if (first == std::string::npos || second == std::string::npos) return {packed, "", ""};
  out.outcome = packed.substr(0, first);
  out.message = packed.substr(first + 1, second - first - 1);
  out.answers = packed.substr(second + 1);
  return out;
}

// ---- the store's states ----

struct StoreState {
  // what names the state in the trace; expected is the outcome the second open must give.
  // readOnlyFolder runs that open in a folder the process cannot write.
  const char* what;
  // Changes the folder after a first build from ken_all.csv and jigyosyo.csv.
  std::function<void(const fs::path& dir)> setup;
  Outcome expected;
  bool readOnlyFolder = false;
  const char* message = "";  // part of the refusal or warning
};

void deleteLists(const fs::path& dir) {
  fs::remove(dir / "ken_all.csv");
  fs::remove(dir / "jigyosyo.csv");
}

// The journal mode is kept in the database file, so it holds for every later open.
void walMode(const fs::path& dir) { execSql(dir / "quelbin.sqlite", "PRAGMA journal_mode = WAL"); }

void spoilHeader(const fs::path& dir) {
  // The first 16 bytes of an SQLite file are its format string, so after this SQLite no longer
  // sees a database.
  std::fstream f(dir / "quelbin.sqlite", std::ios::in | std::ios::out | std::ios::binary);
  f.write("this is no more!", 16);
}

void spoilImage(const fs::path& dir) {
  std::vector<std::uint32_t> image = readImage(dir / "quelbin.sqlite");
  // Flips the low bit of the image's first word, leaving the SQLite file itself valid.
  image[0] ^= 1;
  writeImage(dir / "quelbin.sqlite", image);
}

void foreignStore(const fs::path& dir) {
  fs::remove(dir / "quelbin.sqlite");
  // A valid SQLite database whose only table is t.
  execSql(dir / "quelbin.sqlite", "CREATE TABLE t(x); INSERT INTO t VALUES(1);");
}

TEST(AddressBookStoreTest, EachStateOfTheStoreIsReusedRebuiltRefusedOrUsedWithAWarning) {
  const fs::path kenAllName = "ken_all.csv";
  const StoreState states[] = {
      {"fresh", [](const fs::path&) {}, Outcome::kReused},
      {"stale by size (same name and time)",
       [](const fs::path& dir) {
         // Appending one line while the name and time stay the same leaves the size as the only
         // change.
         const auto time = fs::last_write_time(dir / "ken_all.csv");
         std::ofstream(dir / "ken_all.csv", std::ios::app | std::ios::binary)
             << EncodeCp932(KenAllLine("1000002", "東京都", "千代田区", "皇居外苑"));
         fs::last_write_time(dir / "ken_all.csv", time);
       },
       Outcome::kRebuilt},
      {"stale by time (same bytes)", [](const fs::path& dir) { setTime(dir / "ken_all.csv", 10); },
       Outcome::kRebuilt},
      {"stale by name (same bytes and time)",
       [](const fs::path& dir) { fs::rename(dir / "ken_all.csv", dir / "KEN_ALL.CSV"); },
       Outcome::kRebuilt},
      {"stale by content (same size)",
       [](const fs::path& dir) {
         std::string text = fixture("ken_all.txt");
         // The quoted town takes 11 bytes in UTF-8 (two quotes and three three-byte characters),
         // and the new town is as long, so the size is unchanged and only the bytes and the time
         // differ.
         text.replace(text.find("\"千代田\""), 11, "\"皇居前\"");
         std::ofstream(dir / "ken_all.csv", std::ios::binary | std::ios::trunc) << asShipped(text);
         setTime(dir / "ken_all.csv", 10);
       },
       Outcome::kRebuilt},
      {"the business-code list removed",
       [](const fs::path& dir) { fs::remove(dir / "jigyosyo.csv"); }, Outcome::kRebuilt},
      {"damaged header", spoilHeader, Outcome::kRebuilt},
      {"damaged answer image", spoilImage, Outcome::kRebuilt},
      {"another version",
       [](const fs::path& dir) {
         execSql(dir / "quelbin.sqlite",
                 "PRAGMA user_version = " + std::to_string(kAddressBookVersion + 1));
       },
       Outcome::kRebuilt},
      {"not ours", foreignStore, Outcome::kRebuilt},
      {"WAL mode", walMode, Outcome::kReused},
      {"read-only folder", [](const fs::path&) {}, Outcome::kReused, true},
      {"read-only folder, stale", [](const fs::path& dir) { setTime(dir / "ken_all.csv", 10); },
       Outcome::kUsedWithWarning, true, "前回作った quelbin.sqlite を使います"},
      {"no list beside it", deleteLists, Outcome::kReused},
      {"no list beside it, WAL mode",
       [](const fs::path& dir) {
         deleteLists(dir);
         walMode(dir);
       },
       Outcome::kReused},
      {"no list beside it, WAL mode in the read version alone",
       [](const fs::path& dir) {
         deleteLists(dir);
         walMode(dir);
         // Byte 18 of the SQLite header is the write version and byte 19 the read version, each 2
         // in WAL mode. Setting 18 back to 1 leaves WAL in the read version alone.
         std::fstream f(dir / "quelbin.sqlite", std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(18);
         f.put(1);
       },
       Outcome::kReused},
      {"no list beside it, read-only folder", deleteLists, Outcome::kReused, true},
      {"no list beside it, WAL mode, read-only folder",
       [](const fs::path& dir) {
         deleteLists(dir);
         walMode(dir);
       },
       Outcome::kReused, true},
      {"no list beside it, newer version",
       [](const fs::path& dir) {
         deleteLists(dir);
         execSql(dir / "quelbin.sqlite",
                 "PRAGMA user_version = " + std::to_string(kAddressBookVersion + 1));
       },
       Outcome::kRefusedAndKept, false, "より新しい版"},
      {"no list beside it, older version",
       [](const fs::path& dir) {
         deleteLists(dir);
         execSql(dir / "quelbin.sqlite", "PRAGMA user_version = 0");
       },
       Outcome::kRefusedAndKept, false, "形式の版が違います"},
      {"no list beside it, damaged header",
       [](const fs::path& dir) {
         deleteLists(dir);
         spoilHeader(dir);
       },
       Outcome::kRefusedAndKept},
      {"no list beside it, damaged answer image",
       [](const fs::path& dir) {
         deleteLists(dir);
         spoilImage(dir);
       },
       Outcome::kRefusedAndKept, false, "答えの表が壊れています"},
      {"no list beside it, answer image missing",
       [](const fs::path& dir) {
         deleteLists(dir);
         execSql(dir / "quelbin.sqlite", "DELETE FROM answers");
       },
       Outcome::kRefusedAndKept},
      {"no list beside it, sources a view",
       [](const fs::path& dir) {
         deleteLists(dir);
         // The view has the same columns as the table it replaces, so only its kind differs.
         execSql(dir / "quelbin.sqlite",
                 "DROP TABLE sources; CREATE VIEW sources AS SELECT 'areas' AS role, "
                 "'ken_all.csv' AS file, '' AS member, 0 AS size, 0 AS mtime_ns");
       },
       Outcome::kRefusedAndKept, false, "表の形が違います"},
      {"no list beside it, not ours",
       [](const fs::path& dir) {
         deleteLists(dir);
         foreignStore(dir);
       },
       Outcome::kRefusedAndKept, false, "Quelbin の住所録ではありません"},
  };
  // Each state starts in its own folder with both lists at a fixed past time, builds once, is
  // changed by its setup, and is then opened again.
  for (const StoreState& state : states) {
    SCOPED_TRACE(state.what);
    TempDir dir;
    dir.write("ken_all.csv", kenAll());
    dir.write("jigyosyo.csv", jigyosyo());
    setTime(dir / "ken_all.csv", 0);
    setTime(dir / "jigyosyo.csv", 0);
    const Opened first = openBook(dir.path());
    ASSERT_EQ(first.outcome, "rebuilt");
    state.setup(dir.path());
    const fs::path store = dir / "quelbin.sqlite";
    // The store and the folder's names are taken after setup, so any change the second open makes
    // to them shows.
    const FileState before = stateOf(store);
    const std::vector<std::string> names = namesIn(dir.path());

    const Opened opened =
        state.readOnlyFolder ? openBookReadOnly(dir.path()) : openBook(dir.path());
    EXPECT_EQ(opened.outcome, nameOf(state.expected)) << opened.message;
    EXPECT_THAT(opened.message, HasSubstr(state.message));
    EXPECT_EQ(namesIn(dir.path()), names);  // no temporary, -wal or -shm file
    switch (state.expected) {
      case Outcome::kReused:
      case Outcome::kUsedWithWarning:
        EXPECT_TRUE(stateOf(store) == before) << "the store was rewritten";
        EXPECT_TRUE(opened.answers == first.answers) << "the answers changed";
        break;
      case Outcome::kRefusedAndKept:
        EXPECT_TRUE(stateOf(store) == before) << "the store was rewritten";
        EXPECT_THAT(opened.message, StartsWith("quelbin.sqlite を住所録として使えません（"));
        // A refused book answers nothing: allAnswers gives "00\n".
        EXPECT_TRUE(opened.answers == "00\n") << "the book is not empty";
        break;
      case Outcome::kRebuilt: {
        // The answers of the lists now there, as a first build gives them.
        TempDir copy;
        for (const std::string& name : names) {
          if (name != "quelbin.sqlite") fs::copy(dir / name, copy / name);
        }
        EXPECT_TRUE(opened.answers == openBook(copy.path()).answers)
            << "not the answers of the lists there";
        EXPECT_EQ(openBook(dir.path()).outcome, "reused");
        break;
      }
    }
  }
}

// ---- the answer image ----

// Where the parts of an answer image are (see book_image.cpp).
struct Layout {
  // The image starts with nine header words: w[3] is the number of strings, and w[5 + 2k] and w[6
  // + 2k] are the code and entry counts of areas (k = 0) and offices (k = 1). Each part then holds
  // its codes, codeCount + 1 starts, and the entries, kEntryFields words each. With 3 codes and 5
  // entries, codes are at 9 to 11, starts at 12 to 15, and entries from 16. The string offsets
  // follow the offices.
  explicit Layout(const std::vector<std::uint32_t>& w) {
    strings = w[3];
    std::size_t at = 9;
    for (int k = 0; k < 2; ++k) {
      const std::size_t codeCount = w[5 + 2 * k], entryCount = w[6 + 2 * k];
      codes[k] = at;
      starts[k] = at + codeCount;
      entries[k] = starts[k] + codeCount + 1;
      counts[k] = codeCount;
      at = entries[k] + entryCount * AddressBook::kEntryFields;
    }
    offsets = at;
  }
  std::size_t codes[2], starts[2], entries[2], counts[2], offsets;
  std::size_t strings;
};

// The first area code i whose next two codes' entries can be regrouped as
// two and three entries (a code of exactly two entries cannot be).
std::size_t regroupable(const std::vector<std::uint32_t>& w, const Layout& at) {
  // starts[i + 2] - starts[i] is how many entries codes i and i + 1 have together. Five or more
  // lets the boundary between them be moved to give code i two entries and code i + 1 at least
  // three. When no code qualifies it returns 0, and the test asserts beforehand that the code it
  // gets qualifies.
  for (std::size_t i = 0; i + 2 <= at.counts[0]; ++i) {
    if (w[at.starts[0] + i + 2] - w[at.starts[0] + i] >= 5) return i;
  }
  return 0;
}

TEST(AddressBookStoreTest, EveryCheckOfTheAnswerImageRefusesItsDamage) {
  using Words = std::vector<std::uint32_t>;
  const std::pair<const char*, std::function<void(Words&, const Layout&)>> damages[] = {
      {"shorter than its header", [](Words& w, const Layout&) { w.resize(8); }},
      {"another mark", [](Words& w, const Layout&) { w[0] ^= 0x100; }},
      {"another version", [](Words& w, const Layout&) { w[1] += 1; }},
      {"an unknown flag", [](Words& w, const Layout&) { w[2] |= 4; }},
      {"areas without the area flag", [](Words& w, const Layout&) { w[2] &= ~1u; }},
      {"offices without the office flag", [](Words& w, const Layout&) { w[2] &= ~2u; }},
      {"a word short", [](Words& w, const Layout&) { w.pop_back(); }},
      {"a word over", [](Words& w, const Layout&) { w.push_back(0); }},
      {"more string bytes counted than there are", [](Words& w, const Layout&) { w[4] += 4; }},
      {"no strings at all",
       [](Words& w, const Layout&) {
         // Sized right for no codes and no strings: only the count is wrong.
         w = {w[0], w[1], 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
       }},
      {"an entry that no code has",
       [](Words& w, const Layout& at) {
         // Every area start moves up by one, the area entry count (w[6]) grows by one, and an
         // all-zero entry is put in front of the area entries. The sizes still agree, but entry 0
         // belongs to no code.
         for (std::size_t i = 0; i <= at.counts[0]; ++i) w[at.starts[0] + i] += 1;
         w[6] += 1;
         w.insert(w.begin() + static_cast<std::ptrdiff_t>(at.entries[0]), AddressBook::kEntryFields,
                  0u);
       }},
      {"last start past the entries",
       [](Words& w, const Layout& at) { w[at.starts[0] + at.counts[0]] += 2; }},
      {"a code without entries",
       [](Words& w, const Layout& at) { w[at.starts[1] + 1] = w[at.starts[1]]; }},
      {"a code of two entries",
       [](Words& w, const Layout& at) {
         const std::size_t i = regroupable(w, at);
         w[at.starts[0] + i + 1] = w[at.starts[0] + i] + 2;
       }},
      {"codes out of order",
       [](Words& w, const Layout& at) { std::swap(w[at.codes[0]], w[at.codes[0] + 1]); }},
      {"a string id past the last",
       [](Words& w, const Layout& at) {
         // The third field of office entry 1 is set to the count of strings, one past the last id
         // (ids run from 0 to strings - 1).
         w[at.entries[1] + AddressBook::kEntryFields + 2] = static_cast<std::uint32_t>(at.strings);
       }},
      {"a negative code", [](Words& w, const Layout& at) { w[at.codes[0]] = 0xFFFFFFFFu; }},
      {"a code past seven digits",
       [](Words& w, const Layout& at) { w[at.codes[1] + at.counts[1] - 1] = 10000000; }},
      {"first offset not 0", [](Words& w, const Layout& at) { w[at.offsets] = 1; }},
      {"the empty text not empty", [](Words& w, const Layout& at) { w[at.offsets + 1] = 1; }},
      {"last offset short of the bytes",
       [](Words& w, const Layout& at) { w[at.offsets + at.strings] -= 1; }},
      {"offsets going back",
       [](Words& w, const Layout& at) {
         // The offset before the last is set past the last offset.
         w[at.offsets + at.strings - 1] = w[at.offsets + at.strings] + 1;
       }},
  };
  TempDir dir;
  dir.write("ken_all.csv", kenAll());
  dir.write("jigyosyo.csv", jigyosyo());
  ASSERT_EQ(openBook(dir.path()).outcome, "rebuilt");
  const fs::path store = dir / "quelbin.sqlite";
  const Words good = readImage(store);
  ASSERT_GT(good.size(), 9u);
  const Layout at(good);
  ASSERT_GE(at.counts[0], 3u);
  ASSERT_GE(at.counts[1], 2u);
  const std::size_t i = regroupable(good, at);
  ASSERT_GE(good[at.starts[0] + i + 2] - good[at.starts[0] + i], 5u);
  // With the lists gone the store cannot be rebuilt, so each damaged image must be refused and
  // left as it is.
  deleteLists(dir.path());
  ASSERT_EQ(openBook(dir.path()).outcome, "reused");

  for (const auto& [what, damage] : damages) {
    SCOPED_TRACE(what);
    Words image = good;
    damage(image, at);
    writeImage(store, image);
    const FileState before = stateOf(store);
    const Opened opened = openBook(dir.path());
    EXPECT_EQ(opened.outcome, "refused");
    EXPECT_THAT(opened.message, HasSubstr("答えの表が壊れています"));
    EXPECT_TRUE(stateOf(store) == before);
  }
  // The good image is reused again, so each refusal came from its damage alone.
  writeImage(store, good);
  EXPECT_EQ(openBook(dir.path()).outcome, "reused");
}

// ---- building ----

TEST(AddressBookStoreTest, AStoreIsNeverReplacedByABuildFromNothing) {
  TempDir dir;
  dir.write("ken_all.csv", kenAll());
  ASSERT_EQ(openBook(dir.path()).outcome, "rebuilt");
  fs::remove(dir / "ken_all.csv");
  const FileState before = stateOf(dir / "quelbin.sqlite");
  AddressBook book;
  NullStatusLine quiet;
  const Status built =
      BuildAddressBook(book, dir / "quelbin.sqlite", FindBookSources(dir.path()), quiet);
  ASSERT_FALSE(built.ok());
  EXPECT_THAT(built.message(), HasSubstr("がありません"));
  EXPECT_TRUE(stateOf(dir / "quelbin.sqlite") == before);
  EXPECT_THAT(namesIn(dir.path()), ElementsAre("quelbin.sqlite"));
}

TEST(AddressBookStoreTest, AnUnreadableBusinessListLeavesTheAreasAnswering) {
  TempDir dir;
  dir.write("ken_all.csv", kenAll());
  dir.write("jigyosyo.zip", "PK\x03\x04 cut short by an interrupted download");
  // A fixed time, so that setting 10 later is seen as a change.
  setTime(dir / "jigyosyo.zip", 0);
  std::vector<std::string> warnings;
  auto open = [&](AddressBook& book) {
    NullStatusLine quiet;
    warnings.clear();
    return OpenAddressBook(book, dir.path(), quiet,
                           [&](const std::string& w) { warnings.push_back(w); });
  };

  AddressBook book;
  ASSERT_TRUE(open(book).ok());
  EXPECT_TRUE(book.rebuilt());
  EXPECT_EQ(book.areas(4520961).count(), 3u);
  EXPECT_FALSE(book.hasOffices());
  EXPECT_FALSE(book.offices(8690198).found());
  EXPECT_THAT(book.officesError(), HasSubstr("jigyosyo.zip"));
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_THAT(warnings[0], HasSubstr("jigyosyo.zip"));
  EXPECT_THAT(warnings[0], HasSubstr("地域の郵便番号だけで作ります"));

  // The same damaged file: the store stands, and still says why.
  ASSERT_TRUE(open(book).ok());
  EXPECT_FALSE(book.rebuilt());
  EXPECT_THAT(book.officesError(), HasSubstr("jigyosyo.zip"));
  EXPECT_TRUE(warnings.empty());

  // The download finished: the next run builds the offices.
  ASSERT_TRUE(WriteZip(dir / "jigyosyo.zip", {{"JIGYOSYO.CSV", jigyosyo()}}));
  setTime(dir / "jigyosyo.zip", 10);
  ASSERT_TRUE(open(book).ok());
  EXPECT_TRUE(book.rebuilt());
  EXPECT_TRUE(book.hasOffices());
  EXPECT_EQ(book.offices(1008799).count(), 2u);
  EXPECT_EQ(book.officesError(), "");
  EXPECT_TRUE(warnings.empty());
  EXPECT_EQ(book.areas(4520961).count(), 3u);
}

TEST(AddressBookStoreTest, AnUnreadableBusinessListAloneIsAnError) {
  TempDir dir;
  dir.write("jigyosyo.zip", "PK\x03\x04 cut short");
  AddressBook book;
  NullStatusLine quiet;
  const Status s = OpenAddressBook(book, dir.path(), quiet);
  ASSERT_FALSE(s.ok());
  EXPECT_THAT(s.message(), HasSubstr("jigyosyo.zip"));
  EXPECT_THAT(namesIn(dir.path()), ElementsAre("jigyosyo.zip"));
}

// ---- temporary stores ----

// Opens the folder's book in this process and ends it by `sig` once the
// temporary store is made, as a user's Ctrl-C or kill would mid-build.
void buildAndDie(const fs::path& dir, int sig) {
  RecordingStatusLine status;
  status.onPump = [&] {
    // The callback waits for a caption holding 書きこみ. Exit status 3 makes the death test fail if no
    // temporary store exists at that moment, instead of ending by the signal.
    if (status.caption().find("書きこみ") == std::string::npos) return;
    if (tempStores(dir).empty()) ::_exit(3);  // not the moment this is about
    ::raise(sig);
  };
  AddressBook book;
  static_cast<void>(OpenAddressBook(book, dir, status));  // ended by `sig` before it returns
}

TEST(AddressBookStoreTest, AKilledFirstBuildLeavesATemporaryStoreThatTheNextRunRemoves) {
  TempDir dir;
  dir.write("ken_all.csv", kenAll());
  dir.write("jigyosyo.csv", jigyosyo());
  // EXPECT_EXIT runs the build in a child process. SIGKILL cannot be caught, so the temporary
  // store stays. The second run sweeps the first run's file and leaves its own.
  EXPECT_EXIT(buildAndDie(dir.path(), SIGKILL), ::testing::KilledBySignal(SIGKILL), "");
  ASSERT_EQ(tempStores(dir.path()).size(), 1u);
  EXPECT_EXIT(buildAndDie(dir.path(), SIGKILL), ::testing::KilledBySignal(SIGKILL), "");
  ASSERT_EQ(tempStores(dir.path()).size(), 1u);  // the first one swept, a second left

  // An ordinary open rebuilds and sweeps the leftover, leaving only the lists and the store.
  EXPECT_EQ(openBook(dir.path()).outcome, "rebuilt");
  EXPECT_THAT(namesIn(dir.path()), ElementsAre("jigyosyo.csv", "ken_all.csv", "quelbin.sqlite"));
}

TEST(AddressBookStoreTest, StoppingSignalsRemoveTheTemporaryStoreAtOnce) {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    TempDir dir;
    dir.write("ken_all.csv", kenAll());
    // Cleanup is installed in the dying child. Death by the same signal and an emptied folder show
    // that the handler removes the temporary store and still lets the signal end the process.
    EXPECT_EXIT(
        {
          InstallTempFileCleanup();
          buildAndDie(dir.path(), sig);
        },
        ::testing::KilledBySignal(sig), "");
    EXPECT_THAT(namesIn(dir.path()), ElementsAre("ken_all.csv"));
  }
}

TEST(AddressBookStoreTest, ATemporaryStoreThatALiveRunHoldsIsKept) {
  TempDir dir;
  dir.write("ken_all.csv", kenAll());
  // Another process in the middle of its build.
  int ready[2], done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  const pid_t builder = ::fork();
  if (builder == 0) {
    // The child makes a temporary store, reports whether it could, and holds it until the parent
    // writes to done.
    TempFile temp(dir / "quelbin.sqlite");
    char c = temp.error() == 0 ? 'y' : 'n';
    if (::write(ready[1], &c, 1) != 1 || ::read(done[0], &c, 1) < 0) ::_exit(1);
    ::_exit(0);  // the destructor does not run; the file stays for the sweep
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  const std::vector<std::string> held = tempStores(dir.path());
  ASSERT_EQ(held.size(), 1u);

  // The open builds its own store but leaves the temporary file of the process that still lives.
  EXPECT_EQ(openBook(dir.path()).outcome, "rebuilt");
  EXPECT_EQ(tempStores(dir.path()), held);

  ASSERT_EQ(::write(done[1], "x", 1), 1);
  int status = 0;
  ::waitpid(builder, &status, 0);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Its builder gone, the file is a leftover: the next run removes it.
  setTime(dir / "ken_all.csv", 10);
  EXPECT_EQ(openBook(dir.path()).outcome, "rebuilt");
  EXPECT_TRUE(tempStores(dir.path()).empty());
}

}  // namespace
}  // namespace quelbin
