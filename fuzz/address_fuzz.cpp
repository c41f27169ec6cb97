// The address search on any bytes: an address book built once from the
// address search's test fixture (tests/data/address), then the input, cut at
// its first line end as the command line cuts lines, answered as an address
// with every column, without and with a given code (the input's first bytes),
// in TSV and in JSON Lines. Every row is one line; a TSV row has one field
// per column; a JSON row parses with one member per column; a decided code is
// the only candidate, and a check of it agrees.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/address_rows.h"
#include "convert/address_search.h"
#include "data/address_book.h"
#include "data/address_index.h"
#include "fuzz_support.h"
#include "platform/cp932.h"
#include "platform/status_line.h"
#include "platform/text_file.h"

namespace {

namespace fs = std::filesystem;
using namespace quelbin;

constexpr std::size_t kMaxInput = 16 * 1024;

std::string readFixture(const char* name) {
  // The fixture lies beside this source, in the tests' data.
  const fs::path path =
      fs::path(__FILE__).parent_path().parent_path() / "tests" / "data" / "address" / name;
  std::string bytes;
  FUZZ_CHECK_MSG(ReadWholeFile(path, bytes).ok(), path.string());
  return bytes;
}

struct Search {
  AddressBook book;
  AddressIndex index;
  std::optional<AddressSearch> search;
};

Search& search() {
  static Search* made = [] {
    auto* s = new Search;
    const fs::path dir = fuzz::ScratchDir() / "book";
    fs::create_directories(dir);
    fuzz::WriteBytes(dir / "utf_ken_all.csv", readFixture("utf_ken_all.csv"));
    std::string offices;
    for (const char c : readFixture("jigyosyo.txt")) {
      if (c == '\n') offices += '\r';
      offices += c;
    }
    fuzz::WriteBytes(dir / "JIGYOSYO.CSV", EncodeCp932(offices));
    NullStatusLine quiet;
    FUZZ_CHECK(OpenAddressBook(s->book, dir, quiet).ok());
    FUZZ_CHECK(LoadAddressIndex(s->book, s->index).ok());
    s->search.emplace(s->index);
    return s;
  }();
  return *made;
}

const std::vector<BookColumn>& allColumns(bool check) {
  static const std::vector<BookColumn> plain = {
      BookColumn::kCode,       BookColumn::kCandidateCodes,
      BookColumn::kCodeCount,  BookColumn::kMatch,
      BookColumn::kPrefecture, BookColumn::kCity,
      BookColumn::kTown,       BookColumn::kJis,
      BookColumn::kNote,       BookColumn::kPrefectureKana,
      BookColumn::kCityKana,   BookColumn::kTownKana,
      BookColumn::kOffice,     BookColumn::kOfficeKana,
      BookColumn::kStreet,     BookColumn::kRest};
  static const std::vector<BookColumn> checked = [] {
    std::vector<BookColumn> c = plain;
    c.push_back(BookColumn::kVerdict);
    c.push_back(BookColumn::kSuggested);
    return c;
  }();
  return check ? checked : plain;
}

// The fields of one TSV row (RFC 4180 quoting, tab-separated).
std::size_t tsvFields(std::string_view row) {
  std::size_t fields = 1;
  bool quoted = false;
  for (const char c : row) {
    if (c == '"') quoted = !quoted;
    if (c == '\t' && !quoted) ++fields;
  }
  FUZZ_CHECK(!quoted);
  return fields;
}

void checkRow(std::string_view address, std::optional<std::string_view> given,
              OutputFormat format) {
  Search& s = search();
  const std::vector<BookColumn>& columns = allColumns(given.has_value());
  AddressRows rows(*s.search, AnswerRow(columns, format, false), {}, "\n");
  std::string out;
  FUZZ_CHECK(rows.append(out, address, given));
  FUZZ_CHECK(!out.empty() && out.back() == '\n');
  const std::string_view row = std::string_view(out).substr(0, out.size() - 1);
  FUZZ_CHECK_MSG(row.find_first_of("\r\n") == std::string_view::npos, out);
  if (format == OutputFormat::kTsv) {
    FUZZ_CHECK_MSG(tsvFields(row) == columns.size(), out);
    return;
  }
  const nlohmann::json json = nlohmann::json::parse(row, nullptr, false);
  FUZZ_CHECK_MSG(json.is_object(), out);
  FUZZ_CHECK_MSG(json.size() == columns.size(), out);
  for (const BookColumn c : columns) {
    const std::string key(ColumnName(c));
    FUZZ_CHECK_MSG(json.contains(key), key);
    FUZZ_CHECK(c == BookColumn::kCodeCount ? json[key].is_number() : json[key].is_string());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return 0;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  // The command line cuts lines at LF (and a CR before it); a lone CR, read
  // as a line end by some, is cut too.
  input = input.substr(0, input.find_first_of("\r\n"));

  Search& s = search();
  const AddressMatch& m = s.search->find(input);
  FUZZ_CHECK(m.rest <= input.size());
  if (m.code() >= 0) {
    FUZZ_CHECK(m.codes.size() == 1);
    FUZZ_CHECK(s.search->check(m, m.code()) == Verdict::kAgree);
  }
  if (m.kind == MatchKind::kNone || m.kind == MatchKind::kCity) FUZZ_CHECK(m.codes.empty());
  for (const std::int32_t code : m.codes) FUZZ_CHECK(s.index.holds(code));

  // The given code: the input's first bytes up to a comma, the address after.
  const std::size_t comma = input.find(',');
  const std::string_view given = comma == std::string_view::npos ? "" : input.substr(0, comma);
  const std::string_view address =
      comma == std::string_view::npos ? input : input.substr(comma + 1);
  for (const OutputFormat format : {OutputFormat::kTsv, OutputFormat::kJson}) {
    checkRow(input, std::nullopt, format);
    checkRow(address, given, format);
  }
  return 0;
}
