// The CSV reader and writer of --csv-column: records that span lines, quotes
// inside and around fields, line ends of every kind, fields written back
// that read the same; and the input reader that hands records over whole,
// whatever sizes its reads come in.
#include "convert/csv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <streambuf>
#include <string>
#include <vector>

#include "cli/input_reader.h"
#include "convert/answer_row.h"
#include "piece_buf.h"

namespace quelbin {
namespace {

using Records = std::vector<std::vector<std::string>>;

TEST(CsvReaderTest, ReadsRecordsAsRfc4180HasThem) {
  const struct {
    const char* name;
    std::string text;
    Records expected;
  } cases[] = {
      {"plain", "a,b,c\n1,2,3\n", {{"a", "b", "c"}, {"1", "2", "3"}}},
      {"empty fields and line", "a,,\n\n", {{"a", "", ""}, {""}}},
      {"quoted comma and quote", "\"x,y\",\"say \"\"hi\"\"\"\n", {{"x,y", "say \"hi\""}}},
      {"line breaks inside quotes kept as they were",
       "\"a\r\nb\",c\r\n\"d\ne\"\n",
       {{"a\r\nb", "c"}, {"d\ne"}}},
      {"quote inside an unquoted field is text", "ab\"c,d\n", {{"ab\"c", "d"}}},
      {"text after a closing quote is kept", "\"ab\"c,d\n", {{"abc", "d"}}},
      {"unclosed quote runs to the end", "\"ab,c\nd", {{"ab,c\nd"}}},
      {"no final line end", "1,2", {{"1", "2"}}},
      {"a lone CR ends a record", "a,b\rc\r\rd", {{"a", "b"}, {"c"}, {""}, {"d"}}},
      {"CR LF is one line end, CR CR LF two", "a\r\nb\r\r\nc", {{"a"}, {"b"}, {""}, {"c"}}},
      {"a CR inside quotes is text", "\"a\rb\"\r\"c\r\"\r\n", {{"a\rb"}, {"c\r"}}},
      {"CR after a closing quote ends the record", "\"a\"\rb", {{"a"}, {"b"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadCsvRecords(c.text), c.expected) << c.name;
}

TEST(CsvWriterTest, QuotesOnlyWhereNeededAndReadsBackTheSame) {
  const std::vector<std::string> fields = {"plain",        "",         "a,b",       "say \"hi\"",
                                           "two\r\nlines", "lf\nonly", "tab\there", "全角，カンマ"};
  for (const char separator : {',', '\t'}) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i > 0) line += separator;
      AppendCsvField(line, fields[i], separator);
    }
    if (separator == ',') {
      EXPECT_EQ(ReadCsvRecords(line + "\r\n"), Records{fields});
      EXPECT_TRUE(line.starts_with("plain,,\"a,b\",\"say \"\"hi\"\"\",")) << line;
    } else {
      EXPECT_TRUE(line.find("\"tab\there\"") != std::string::npos) << line;
      EXPECT_TRUE(line.find("\ta,b\t") != std::string::npos) << line;
    }
  }
}

// The outline of a record (its field count, a column's field, whether all
// fields are plain) is what walking its fields finds, for every column, with
// the commas anywhere among the eight-byte words it is read in.
TEST(CsvReaderTest, AnOutlineIsWhatTheFieldsAre) {
  const std::string records[] = {
      "",
      ",",
      "a",
      "1,注文者1,8113216,16233,備考",
      "0123456,89,abcdefgh,,ijk,,,,,,,,,,,,,lmnopqrstuvwxyz0123456789,end",
      ",,,,,,,,,,,,,,,,,,,,,,,,",
      "abcdefghijklmnopqrstuvwxyz,",
      "a,\"b,c\",d",
      "\"x\"y,z",
      "long unquoted field before the quote,and more,\"q\"",
      "a\"b,c",
      "\"open,field",
  };
  for (const std::string& record : records) {
    std::vector<CsvField> fields;
    bool plain = true;
    CsvFieldWalker walker(record);
    for (CsvField field; walker.next(field);) {
      fields.push_back(field);
      plain = plain && field.plain;
    }
    const bool quoteFree = record.find('"') == std::string::npos;
    const auto commas = static_cast<std::size_t>(std::count(record.begin(), record.end(), ','));
    for (std::size_t column = 1; column <= fields.size() + 1; ++column) {
      for (const int told : {0, 1, 2}) {
        // Told nothing; that it holds no quote; that and its commas.
        if (told > 0 && !quoteFree) continue;
        const CsvRecordOutline outline =
            OutlineCsvRecord(record, column, told > 0, told == 2 ? commas : std::string::npos);
        SCOPED_TRACE(record + ", column " + std::to_string(column));
        EXPECT_EQ(outline.fields, fields.size());
        EXPECT_EQ(outline.plain, plain);
        EXPECT_EQ(outline.hasColumn, column <= fields.size());
        if (column <= fields.size()) {
          EXPECT_EQ(outline.column.raw, fields[column - 1].raw);
          EXPECT_EQ(outline.column.plain, fields[column - 1].plain);
        }
      }
    }
  }
}

// A record without quotes ends at its LF, one CR before it belonging to the
// line end; it is known to hold no quote, and its commas are counted.
TEST(CsvReaderTest, AQuoteFreeRecordEndsAtItsLineEnd) {
  const struct {
    std::string bytes;
    std::size_t text;
    std::size_t lineEnd;
    bool quoteFree;
    std::size_t commas;
  } cases[] = {
      {"a,b\r\nc", 3, 2, true, 1},
      {"a,b\nc,d", 3, 1, true, 1},
      {"\r\n", 0, 2, true, 0},
      {"0123456,89,abcdefgh,,ijk\r\n,,", 24, 2, true, 4},
      {"0123456,89,abcdef\r\n", 17, 2, true, 2},
      {"a\rb\r\n", 1, 1, false, 0},
      {"a,b\r\r\n", 3, 1, false, 0},
      {"\"a\",b\r\n", 5, 2, false, 0},
      {"abcdefgh,x\"y\r\n", 12, 2, false, 0},
  };
  for (const auto& c : cases) {
    CsvRecordScanner scanner;
    CsvRecordScanner::End end;
    ASSERT_TRUE(scanner.scan(c.bytes, false, end)) << c.bytes;
    EXPECT_EQ(end.text, c.text) << c.bytes;
    EXPECT_EQ(end.lineEnd, c.lineEnd) << c.bytes;
    EXPECT_EQ(scanner.quoteFree(), c.quoteFree) << c.bytes;
    if (c.quoteFree) {
      EXPECT_EQ(scanner.commas(), c.commas) << c.bytes;
    }
  }
}

struct Taken {
  std::size_t number;
  std::string text;
  bool open;
  bool operator==(const Taken&) const = default;
};

std::vector<Taken> readAll(InputReader& reader, std::string_view text, std::size_t piece) {
  std::vector<Taken> taken;
  PieceBuf buf(std::string(text), piece);
  reader.read(
      buf,
      [&](const InputLine& line) {
        taken.push_back({line.number, std::string(line.text), line.open});
      },
      [] { return true; });
  return taken;
}

TEST(InputReaderTest, CsvRecordsComeWholeWhateverTheReadSizes) {
  // Quoted line breaks, CR at a read's end, a quote at a read's end, a byte
  // order mark cut by reads, a record left open at the end.
  const std::string text =
      "\xEF\xBB\xBF\"h\",\"a\r\nb\"\r\n1,\"x\"\"\ry\"\r2\r\n\r\n\"3\n\n\",4\n\"open\r\n,";
  const std::vector<Taken> expected = {
      {1, "\"h\",\"a\r\nb\"", false}, {3, "1,\"x\"\"\ry\"", false}, {5, "2", false}, {6, "", false},
      {7, "\"3\n\n\",4", false},      {10, "\"open\r\n,", true},
  };
  for (const std::size_t piece : {1, 2, 3, 5, 4096}) {
    InputReader reader(InputReader::Cut::kCsvRecords);
    EXPECT_EQ(readAll(reader, text, piece), expected) << piece;
  }
  // The records are those of the whole text read at once.
  const Records whole = ReadCsvRecords(text.substr(3));
  ASSERT_EQ(whole.size(), expected.size());
  EXPECT_EQ(whole[1], (std::vector<std::string>{"1", "x\"\ry"}));
}

TEST(InputReaderTest, ARecordPastTheLongestThrowsNamingWhereItBegan) {
  std::string text = "a\n\"b\n";
  text.append(std::size_t{3} << 20, 'c');
  InputReader reader(InputReader::Cut::kCsvRecords, std::size_t{2} << 20);
  std::vector<Taken> taken;
  try {
    taken = readAll(reader, text, 4096);
    FAIL() << "no LineTooLong";
  } catch (const LineTooLong& e) {
    EXPECT_EQ(e.line, 2u);
  }
}

// A reader of lines may ask to see up to a block past a line before taking
// it, as the choice of encoding does; every line still comes once, in order.
TEST(InputReaderTest, MoreOfWhatFollowsIsReadOnRequest) {
  std::string text;
  for (int i = 0; i < 200000; ++i) text += std::to_string(i) + '\n';
  for (const InputReader::Cut cut : {InputReader::Cut::kLines, InputReader::Cut::kCsvRecords}) {
    InputReader reader(cut);
    PieceBuf buf(std::string(text), 1000);
    std::size_t next = 0;
    std::size_t asked = 0;
    reader.read(
        buf,
        [&](const InputLine& line) {
          if (line.number == 7 || line.number == 150000) {
            if (!line.restIsAll && line.rest.size() < InputReader::kBlockSize) {
              ++asked;
              return false;
            }
          }
          EXPECT_EQ(line.text, std::to_string(next));
          EXPECT_EQ(line.number, ++next);
          return true;
        },
        [] { return true; });
    EXPECT_EQ(next, 200000u);
    EXPECT_EQ(asked, 2u);
  }
}

}  // namespace
}  // namespace quelbin
