// The postal service's lists that the address book is built from, as users
// download them: the area list in either edition (ken_all.csv in code page
// 932 with long records split over several lines, or utf_ken_all.csv with
// one record a line), the business-code list jigyosyo.csv, each as a plain
// file or inside the .zip archive it is shipped in. Finding them, reading
// them, and turning their lines into records with the postal service's own
// UTF-8 text (split records merged, half-width readings widened).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/text_arena.h"
#include "platform/status.h"
#include "platform/warnings.h"

namespace quelbin {

// Receives the warnings that do not stop a build (a record left unmerged):
// the front end's one sink (platform/warnings.h).
using BookWarnings = Warnings;

enum class SourceEdition { kKenAll, kUtfKenAll, kJigyosyo };

struct BookSource {
  SourceEdition edition = SourceEdition::kKenAll;
  std::filesystem::path path;  // the plain file or the archive in the directory
  std::string member;          // the list inside the archive; empty for a plain file
  std::uintmax_t size = 0;     // of `path`
  std::int64_t mtimeNs = 0;    // of `path`, nanoseconds since 1970

  bool archive() const { return !member.empty(); }
  // "KEN_ALL.CSV", or "ken_all.zip 内の ken_all.csv": how messages name it.
  std::string displayName() const;
};

struct BookSources {
  std::optional<BookSource> areas;    // the area list modified last
  std::optional<BookSource> offices;  // the business-code list
};

// Looks for the lists in `dir` (names matched without regard to case). Of
// several area lists the one modified last wins; on a tie utf_ken_all before
// ken_all, and the plain file before the archive. The same for jigyosyo.
BookSources FindBookSources(const std::filesystem::path& dir);

// Reads the list's bytes (the member, for an archive) and the SHA-256 of the
// file in the directory (the archive itself, for an archive).
Status ReadBookSource(const BookSource& source, std::string& bytes, std::string& sha256);

struct AreaRecord {
  std::int32_t code = 0;
  std::string_view codeText;  // seven digits
  std::string_view jis;       // local government code
  std::string_view oldCode;
  std::string_view prefectureKana, cityKana, townKana;  // full-width readings
  std::string_view prefecture, city, town;              // town as published, merged
  std::string_view cleanTown, note, cleanTownKana;      // see town_name.h
  std::array<std::uint8_t, 6> flags{};
  long line = 0;  // the record's first line in its file
};

struct OfficeRecord {
  std::int32_t code = 0;
  std::string_view codeText;
  std::string_view jis;
  std::string_view officeKana, office;
  std::string_view prefecture, city, town, street;
  std::string_view oldCode, postOffice;
  std::uint8_t kind = 0;      // 0 a large user, 1 a post office box
  std::uint8_t multiple = 0;  // 0 one code, 1 to 3 the first to several codes
  std::uint8_t change = 0;
  long line = 0;
};

struct AreaTable {
  TextArena texts;
  std::vector<AreaRecord> records;
};

struct OfficeTable {
  TextArena texts;
  std::vector<OfficeRecord> records;
};

// Turns an area list already decoded to UTF-8 into records, in list order,
// with their clean towns. For the split edition (kKenAll) the lines of a
// split record are merged; one whose "（" is still open when the code changes
// is kept as it is, with a warning naming its line. A line without 15
// fields, or whose code is not seven digits, stops with an error naming
// `name` and the line.
Status ParseAreaText(std::string_view text, SourceEdition edition, std::string_view name,
                     AreaTable& table, const BookWarnings& warn);

// The same for the business-code list (13 fields a line).
Status ParseOfficeText(std::string_view text, std::string_view name, OfficeTable& table);

// Reads and parses a whole source (decoding code page 932 where it is).
Status ReadAreaSource(const BookSource& source, AreaTable& table, std::string& sha256,
                      const BookWarnings& warn);
Status ReadOfficeSource(const BookSource& source, OfficeTable& table, std::string& sha256);

// A reading as the UTF-8 edition writes it: half-width katakana widened with
// voiced marks composed, ASCII widened ("-" as U+2212, a blank as U+3000).
std::string WidenReading(std::string_view text);

// A name as the UTF-8 edition writes it: U+FF5E as U+301C, U+FF0D as U+2212.
std::string NormalizeName(std::string_view text);

}  // namespace quelbin
