// Whole-file input and output, finding the data files, the line reader and
// the field splitter.
#include "platform/text_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "temp_dir.h"

namespace quelbin {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Each test gets a fresh scratch directory, removed when the test ends.
class TextFileTest : public ::testing::Test {
 protected:
  TempDir dir_;
};

TEST_F(TextFileTest, WriteFileAtomicallyCreatesAndReplaces) {
  const fs::path file = dir_ / "zip.dat";
  ASSERT_TRUE(WriteFileAtomically(file, "first, longer content\r\n").ok());
  EXPECT_EQ(dir_.read("zip.dat"), "first, longer content\r\n");

  // The second content is shorter and holds a NUL, so an exact match shows the file was replaced
  // rather than overwritten in place with an old tail left over.
  const std::string bytes("new\0\r\n", 6);
  ASSERT_TRUE(WriteFileAtomically(file, bytes).ok());
  EXPECT_EQ(dir_.read("zip.dat"), bytes);
  // No temporary file is left beside it.
  EXPECT_THAT(dir_.names(), ElementsAre("zip.dat"));
}

TEST_F(TextFileTest, WriteFileAtomicallyNamesFileOnFailure) {
  const fs::path file = dir_ / "missing_dir" / "zip.dat";
  // The parent directory does not exist: the write fails, its message names the file, and nothing
  // is created in dir_.
  const Status s = WriteFileAtomically(file, "x");
  EXPECT_FALSE(s.ok());
  EXPECT_THAT(s.message(), HasSubstr("zip.dat"));
  EXPECT_TRUE(dir_.names().empty());
}

TEST_F(TextFileTest, ReadWholeFileReturnsEveryByte) {
  std::string bytes;
  // 200000 bytes cycle through all 256 byte values, NUL and CR included.
  for (int i = 0; i < 200000; ++i) bytes += static_cast<char>(i % 256);
  dir_.write("data.bin", bytes);

  // read starts as "stale", so the match shows ReadWholeFile replaces the string rather than
  // appending to it.
  std::string read = "stale";
  ASSERT_TRUE(ReadWholeFile(dir_ / "data.bin", read).ok());
  EXPECT_EQ(read, bytes);
}

TEST_F(TextFileTest, ReadWholeFileNamesMissingFile) {
  std::string bytes;
  const Status s = ReadWholeFile(dir_ / "ken_all.csv", bytes);
  EXPECT_FALSE(s.ok());
  EXPECT_THAT(s.message(), HasSubstr("ken_all.csv"));
}

TEST_F(TextFileTest, FileExistsOnlyForOrdinaryFiles) {
  dir_.write("zip.dat", "x");
  fs::create_directory(dir_ / "ken_all.csv");
  EXPECT_TRUE(FileExists(dir_ / "zip.dat"));
  // A directory under the name does not count as a file.
  EXPECT_FALSE(FileExists(dir_ / "ken_all.csv"));  // a directory
  EXPECT_FALSE(FileExists(dir_ / "other.dat"));
}

TEST_F(TextFileTest, FindDataFilePrefersExactNameThenIgnoresAsciiCase) {
  EXPECT_EQ(FindDataFile(dir_.path(), "ken_all.csv"), std::nullopt);

  dir_.write("Ken_All.csv", "x");
  dir_.write("KEN_ALL.CSV", "x");
  fs::create_directory(dir_ / "ZIP.DAT");  // a directory never counts
  // Several spellings: the first in byte order.
  EXPECT_EQ(FindDataFile(dir_.path(), "ken_all.csv"),
            std::optional<fs::path>(dir_ / "KEN_ALL.CSV"));
  // The only match for zip.dat is a directory, so nothing is found.
  EXPECT_EQ(FindDataFile(dir_.path(), "zip.dat"), std::nullopt);

  dir_.write("ken_all.csv", "x");
  // Once the exact name exists it wins over the other spellings, and asking for Ken_All.csv
  // returns that exact spelling too.
  EXPECT_EQ(FindDataFile(dir_.path(), "ken_all.csv"),
            std::optional<fs::path>(dir_ / "ken_all.csv"));
  EXPECT_EQ(FindDataFile(dir_.path(), "Ken_All.csv"),
            std::optional<fs::path>(dir_ / "Ken_All.csv"));
}

// A line's text, and whether it ended with a line break or was cut off at the end of the text.
struct Line {
  std::string text;
  bool terminated;
  bool operator==(const Line&) const = default;
};

// Gives gtest a readable form of a Line for its failure messages.
void PrintTo(const Line& l, std::ostream* os) {
  *os << "{\"" << l.text << "\", " << (l.terminated ? "terminated" : "cut off") << "}";
}

std::vector<Line> readAll(std::string_view text) {
  LineReader reader(text);
  std::vector<Line> lines;
  while (!reader.atEnd()) {
    bool terminated = false;
    const std::string_view line = reader.next(terminated);
    lines.push_back({std::string(line), terminated});
    // After each next(), lineNumber() equals the count of lines read so far, so the first line is
    // 1.
    EXPECT_EQ(reader.lineNumber(), static_cast<long>(lines.size()));
  }
  return lines;
}

TEST(LineReaderTest, SplitsAtLineEnds) {
  struct Case {
    std::string_view text;
    std::vector<Line> expected;
  };
  // An empty text gives no lines; a last line without a break is reported as cut off; only LF ends
  // a line, and a CR just before it is dropped.
  const Case cases[] = {
      {"", {}},
      {"a\r\nb\r\n", {{"a", true}, {"b", true}}},
      {"a\nb\n", {{"a", true}, {"b", true}}},
      {"a\r\nb", {{"a", true}, {"b", false}}},
      {"\r\n\r\nx\r\n", {{"", true}, {"", true}, {"x", true}}},
      {"a\rb\r\n", {{"a\rb", true}}},  // a lone CR stays in the line
  };
  for (const Case& c : cases) {
    EXPECT_EQ(readAll(c.text), c.expected) << "text: \"" << c.text << "\"";
  }
}

TEST(SplitFieldsTest, SplitsAtCommas) {
  struct Case {
    std::string_view line;
    std::vector<std::string_view> expected;
  };
  const Case cases[] = {
      {"1000001,a,b,c", {"1000001", "a", "b", "c"}},
      {"\"a,b\",c", {"a,b", "c"}},
      {"\"1000001\",\"東京都\"", {"1000001", "東京都"}},
      {"  a ,\tb\t, c", {"a", "b", "c"}},
      {"\" a \",b", {" a ", "b"}},  // blanks inside quotes are text
      {"a b,c", {"a b", "c"}},
      {"a,,c", {"a", "", "c"}},
      {"1,a,,", {"1", "a", "", ""}},
      {"a,", {"a", ""}},
      {",", {"", ""}},
      {"", {""}},
      {"\"\",x", {"", "x"}},
  };
  // fields starts with a stale entry, so each check also shows that SplitFields replaces the
  // vector's contents.
  std::vector<std::string_view> fields{"stale"};
  for (const Case& c : cases) {
    SplitFields(c.line, fields);
    EXPECT_EQ(fields, c.expected) << "line: " << c.line;
  }
}

}  // namespace
}  // namespace quelbin
