// The CSV reader and writer of --csv-column: records that span lines, quotes
// inside and around fields, and fields written back that read the same.
#include "cli/csv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

}  // namespace
}  // namespace quelbin
