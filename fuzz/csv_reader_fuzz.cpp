// The CSV reader and writer of --csv-column. Fields written with RFC 4180
// quoting and read again are the same fields, whether the fields come from
// the input's bytes directly or from what the reader made of the input. The
// input reader, whatever sizes its reads come in, hands over the records of
// the whole text: each whole, with the line where it begins, said to hold
// no quote only when it holds none, and outlined as its fields are.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "cli/input_reader.h"
#include "convert/answer_row.h"
#include "convert/csv.h"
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

// Hands out its text in pieces whose sizes follow a pattern, as a pipe does.
class PieceBuf final : public std::streambuf {
 public:
  PieceBuf(std::string_view text, std::uint8_t pattern) : text_(text), pattern_(pattern) {}

 protected:
  std::streamsize xsgetn(char* out, std::streamsize wanted) override {
    std::size_t piece = (pattern_ >> (turn_++ % 8)) & 1 ? 1 : 1 + pattern_ % 13;
    piece = std::min({piece, text_.size() - at_, static_cast<std::size_t>(wanted)});
    std::copy_n(text_.data() + at_, piece, out);
    at_ += piece;
    return static_cast<std::streamsize>(piece);
  }
  int_type underflow() override { return traits_type::eof(); }

 private:
  std::string_view text_;
  std::uint8_t pattern_;
  std::size_t turn_ = 0;
  std::size_t at_ = 0;
};

// The line breaks in `bytes`: each LF, CR LF and lone CR.
std::size_t lineBreaks(std::string_view bytes) {
  std::size_t breaks = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n')))
      ++breaks;
  }
  return breaks;
}

// A record's outline (how many fields, a column's field, all plain or not)
// is what walking its fields finds, told or not that it holds no quote and
// how many commas the reader counted.
void checkOutline(std::string_view record, bool quoteFree, std::size_t commas) {
  FUZZ_CHECK(!quoteFree || record.find('"') == std::string_view::npos);
  FUZZ_CHECK(!quoteFree ||
             commas == static_cast<std::size_t>(std::count(record.begin(), record.end(), ',')));
  std::vector<quelbin::CsvField> fields;
  bool plain = true;
  quelbin::CsvFieldWalker walker(record);
  for (quelbin::CsvField field; walker.next(field);) {
    fields.push_back(field);
    plain = plain && field.plain;
  }
  for (std::size_t column = 1; column <= fields.size() + 1 && column <= 40; ++column) {
    for (const int told : {0, 1, 2}) {
      // Told nothing; that it holds no quote; that and its commas.
      if (told > 0 && !quoteFree) continue;
      const quelbin::CsvRecordOutline outline = quelbin::OutlineCsvRecord(
          record, column, told > 0, told == 2 ? commas : std::string_view::npos);
      FUZZ_CHECK(outline.fields == fields.size());
      FUZZ_CHECK(outline.plain == plain);
      FUZZ_CHECK(outline.hasColumn == (column <= fields.size()));
      if (outline.hasColumn) {
        FUZZ_CHECK(outline.column.raw == fields[column - 1].raw);
        FUZZ_CHECK(outline.column.plain == fields[column - 1].plain);
      }
    }
  }
}

void checkStreamed(std::string_view text, std::uint8_t pattern) {
  std::string_view body = text;
  if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
  std::vector<Record> records;
  std::string joined;  // the records' bytes with their line ends, in order
  std::size_t expectedNumber = 1;
  std::string scratch;
  quelbin::InputReader reader(quelbin::InputReader::Cut::kCsvRecords);
  PieceBuf buf(text, pattern);
  reader.read(
      buf,
      [&](const quelbin::InputLine& line) {
        if (line.last && line.text.empty()) return;  // a byte order mark alone
        FUZZ_CHECK(line.number == expectedNumber);
        expectedNumber += lineBreaks(line.text) + 1;
        joined += line.text;
        const std::size_t at = joined.size();
        FUZZ_CHECK(body.size() >= at);
        if (line.crlf) {
          joined += "\r\n";
        } else if (!line.last) {
          joined += body[at];
          FUZZ_CHECK(body[at] == '\n' || body[at] == '\r');
        }
        checkOutline(line.text, line.quoteFree, line.commas);
        Record& fields = records.emplace_back();
        quelbin::CsvFieldWalker walker(line.text);
        for (quelbin::CsvField field; walker.next(field);) {
          fields.emplace_back(quelbin::CsvFieldValue(field, scratch));
        }
      },
      [] { return true; });
  FUZZ_CHECK(joined == body);
  FUZZ_CHECK(records == quelbin::ReadCsvRecords(body));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || size > kMaxInput) return -1;
  const std::uint8_t mode = data[0];
  const std::uint8_t pattern = data[1];
  const std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);
  const std::string_view lineEnd = (mode & 4) ? "\r" : (mode & 1) ? "\r\n" : "\n";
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

  // Read in pieces, the text gives the same records.
  checkStreamed(text, pattern);
  return 0;
}
