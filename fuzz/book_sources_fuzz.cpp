// The address book's readers of the postal lists on any bytes: the area list
// in both editions, the business-code list, and the area list read from a
// .zip archive. A list is refused with its line named, or every record comes
// from lines of its own code only: the merge of split records never joins
// two codes, and every non-empty line belongs to exactly one record.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/book_sources.h"
#include "fuzz_support.h"
#include "platform/archive_file.h"
#include "platform/text_file.h"

namespace {

constexpr std::size_t kMaxInput = 64 * 1024;

struct Line {
  long number;
  std::string code;  // the field that holds the code
};

// The non-empty lines of a list and their code fields, read with the shared
// line and field readers.
std::vector<Line> codeLines(std::string_view text, std::size_t fieldCount, std::size_t codeField) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::vector<Line> out;
  quelbin::LineReader lines(text);
  std::vector<std::string_view> fields;
  while (!lines.atEnd()) {
    bool terminated = false;
    const std::string_view line = lines.next(terminated);
    if (line.empty()) continue;
    quelbin::SplitFields(line, fields);
    FUZZ_CHECK(fields.size() == fieldCount);
    out.push_back({lines.lineNumber(), std::string(fields[codeField])});
  }
  return out;
}

// The records, given by their first lines and codes, cover the lines in
// order, and each takes only lines of its own code.
template <typename Record>
void checkCover(const std::vector<Record>& records, const std::vector<Line>& lines, bool merges) {
  std::size_t at = 0;
  for (std::size_t r = 0; r < records.size(); ++r) {
    FUZZ_CHECK(at < lines.size());
    FUZZ_CHECK(records[r].line == lines[at].number);
    FUZZ_CHECK(records[r].codeText == lines[at].code);
    FUZZ_CHECK(records[r].code == std::stoi(lines[at].code));
    ++at;
    const long next = r + 1 < records.size() ? records[r + 1].line : LONG_MAX;
    while (at < lines.size() && lines[at].number < next) {
      FUZZ_CHECK(merges);
      FUZZ_CHECK(lines[at].code == records[r].codeText);
      ++at;
    }
  }
  FUZZ_CHECK(at == lines.size());
}

void checkRefusal(const quelbin::Status& status, std::string_view name) {
  FUZZ_CHECK_MSG(quelbin::fuzz::Contains(status.message(), name) &&
                     quelbin::fuzz::Contains(status.message(), "行目"),
                 status.message());
}

void areas(std::string_view text, quelbin::SourceEdition edition) {
  using namespace quelbin;
  AreaTable table;
  std::vector<std::string> warnings;
  const Status parsed = ParseAreaText(text, edition, "KEN_ALL.CSV", table,
                                      [&](const std::string& w) { warnings.push_back(w); });
  if (!parsed.ok()) {
    checkRefusal(parsed, "KEN_ALL.CSV");
    FUZZ_CHECK(table.records.empty());
    return;
  }
  checkCover(table.records, codeLines(text, 15, 2), edition == SourceEdition::kKenAll);
  if (edition != SourceEdition::kKenAll) FUZZ_CHECK(warnings.empty());
}

void offices(std::string_view text) {
  using namespace quelbin;
  OfficeTable table;
  const Status parsed = ParseOfficeText(text, "JIGYOSYO.CSV", table);
  if (!parsed.ok()) {
    checkRefusal(parsed, "JIGYOSYO.CSV");
    FUZZ_CHECK(table.records.empty());
    return;
  }
  checkCover(table.records, codeLines(text, 13, 7), false);
}

void archive(std::string_view bytes) {
  using namespace quelbin;
  const auto path = fuzz::ScratchDir() / "ken_all.zip";
  fuzz::WriteBytes(path, bytes);
  std::string member;
  const Status read = ReadArchiveMember(path, "ken_all.csv", member);
  if (!read.ok()) {
    FUZZ_CHECK_MSG(fuzz::Contains(read.message(), "ken_all.zip"), read.message());
    return;
  }
  // The whole path of reading a zipped list: decoding, parsing, merging.
  BookSource source;
  source.edition = SourceEdition::kKenAll;
  source.path = path;
  source.member = "ken_all.csv";
  AreaTable table;
  std::string sha256;
  const Status parsed = ReadAreaSource(source, table, sha256, {});
  if (parsed.ok()) FUZZ_CHECK(sha256.size() == 64);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quelbin;
  if (size < 1 || size > kMaxInput) return -1;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 4) {
    case 0:
      areas(text, SourceEdition::kKenAll);
      break;
    case 1:
      areas(text, SourceEdition::kUtfKenAll);
      break;
    case 2:
      offices(text);
      break;
    default:
      archive(text);
      break;
  }
  return 0;
}
