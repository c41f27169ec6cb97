// The ken_all.csv import on any bytes: parse, sort, write zip.dat into a
// scratch directory, load it again. The import either names the line it
// refuses or leaves the codes ascending with every record kept, and the
// zip.dat it wrote loads back to the same table.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "data/cache_file.h"
#include "data/csv_import.h"
#include "fuzz_support.h"
#include "platform/cp932.h"
#include "platform/numbers.h"
#include "platform/text_file.h"

namespace {

constexpr std::size_t kMaxInput = 64 * 1024;
// The sort's worst case grows with the square of the record count.
constexpr std::size_t kMaxLines = 2000;

using Row = std::tuple<std::int32_t, std::string, std::string, std::string>;

std::vector<Row> rows(const quelbin::ZipList& list) {
  std::vector<Row> out;
  for (const quelbin::ZipRecord& r : list.records()) {
    out.emplace_back(r.ZipNum, r.Prefecture, r.City, r.District);
  }
  return out;
}

// The records that the import should keep, read with the shared line and
// field readers: one for every non-empty line.
std::vector<Row> expectedRows(std::string_view text) {
  std::vector<Row> out;
  quelbin::LineReader lines(text);
  std::vector<std::string_view> fields;
  while (!lines.atEnd()) {
    bool terminated = false;
    const std::string_view line = lines.next(terminated);
    if (line.empty()) continue;
    quelbin::SplitFields(line, fields);
    if (fields.size() != 15) return {};
    const auto code = quelbin::ParseWholeNumber(fields[2]);
    if (!code) return {};
    out.emplace_back(*code, fields[6], fields[7], fields[8]);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quelbin;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (size > kMaxInput ||
      static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n')) > kMaxLines) {
    return -1;
  }
  const auto& dir = fuzz::ScratchDir();
  const auto csv = dir / "ken_all.csv";
  const auto zipDat = dir / "zip.dat";
  fuzz::WriteBytes(csv, bytes);
  std::filesystem::remove(zipDat);

  NullStatusLine status;
  ZipList list;
  bool tableReady = false;
  const Status imported = ConvCSV(list, csv, zipDat, status, &tableReady);
  if (!imported.ok() && !tableReady) {
    // Refused while reading (a damaged line, or the UTF-8 edition under this
    // name): the file is named, nothing is written.
    FUZZ_CHECK_MSG(fuzz::Contains(imported.message(), "ken_all.csv"), imported.message());
    FUZZ_CHECK(list.size() == 1 && list[0].Prefecture.empty());
    FUZZ_CHECK(!std::filesystem::exists(zipDat));
    return 0;
  }

  // The table answers: codes ascending, every record kept.
  std::vector<Row> got = rows(list);
  FUZZ_CHECK(std::is_sorted(got.begin(), got.end(), [](const Row& a, const Row& b) {
    return std::get<0>(a) < std::get<0>(b);
  }));
  std::vector<Row> expected = expectedRows(DecodeCp932(bytes));
  if (expected.empty()) expected.emplace_back(0, "", "", "");
  std::sort(got.begin(), got.end());
  std::sort(expected.begin(), expected.end());
  FUZZ_CHECK(got == expected);

  if (!imported.ok()) {
    // zip.dat could not hold the table: said, and not written.
    FUZZ_CHECK_MSG(!std::filesystem::exists(zipDat), imported.message());
    return 0;
  }
  if (!std::filesystem::exists(zipDat)) {
    FUZZ_CHECK(list.size() == 1 && list[0].Prefecture.empty() && list[0].City.empty() &&
               list[0].District.empty());
    return 0;
  }
  ZipList reloaded;
  const Status loaded = GetZipList(reloaded, zipDat, status);
  FUZZ_CHECK_MSG(loaded.ok(), loaded.message());
  FUZZ_CHECK(rows(reloaded) == rows(list));
  return 0;
}
