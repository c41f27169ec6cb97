// The CSV reader and writer of --csv-column. Fields written with RFC 4180
// quoting and read again are the same fields, whether the fields come from
// the input's bytes directly or from what the reader made of the input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/csv.h"
#include "fuzz_support.h"

namespace {

constexpr std::size_t kMaxInput = 32 * 1024;

using Record = std::vector<std::string>;

std::string writeAll(const std::vector<Record>& records, std::string_view lineEnd,
                     bool lastLineEnd) {
  std::string out;
  for (std::size_t r = 0; r < records.size(); ++r) {
    for (std::size_t f = 0; f < records[r].size(); ++f) {
      if (f > 0) out += ',';
      quelbin::AppendCsvField(out, records[r][f]);
    }
    if (r + 1 < records.size() || lastLineEnd) out += lineEnd;
  }
  return out;
}

void checkRoundTrip(const std::vector<Record>& records, std::string_view lineEnd,
                    bool lastLineEnd) {
  // A record of one empty field is an empty line, which only a line end
  // makes.
  const bool emptyLast =
      !records.empty() && records.back().size() == 1 && records.back()[0].empty();
  const std::string written = writeAll(records, lineEnd, lastLineEnd || emptyLast);
  FUZZ_CHECK_MSG(quelbin::ReadCsvRecords(written) == records, written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > kMaxInput) return -1;
  const std::uint8_t mode = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string_view lineEnd = (mode & 1) ? "\r\n" : "\n";
  const bool lastLineEnd = (mode & 2) != 0;

  // Fields straight from the bytes: 0x00 ends a field, 0x01 a record.
  std::vector<Record> records(1, Record(1));
  for (const char c : text) {
    if (c == '\0') {
      records.back().emplace_back();
    } else if (c == '\1') {
      records.emplace_back(1);
    } else {
      records.back().back() += c;
    }
  }
  checkRoundTrip(records, lineEnd, lastLineEnd);

  // Whatever the reader makes of the bytes as text survives a round trip.
  checkRoundTrip(quelbin::ReadCsvRecords(text), lineEnd, lastLineEnd);
  return 0;
}
