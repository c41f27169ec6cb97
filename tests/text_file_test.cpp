// Whole-file input and output, the line reader and the field splitter.
#include "platform/text_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelbin {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// A fresh directory per test, removed with everything in it afterwards.
class TextFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "quelbin_text_file_XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  static std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
    return names;
  }

  fs::path dir_;
};

TEST_F(TextFileTest, WriteFileAtomicallyCreatesAndReplaces) {
  const fs::path file = dir_ / "zip.dat";
  ASSERT_TRUE(WriteFileAtomically(file, "first, longer content\r\n").ok());
  EXPECT_EQ(slurp(file), "first, longer content\r\n");

  const std::string bytes("new\0\r\n", 6);
  ASSERT_TRUE(WriteFileAtomically(file, bytes).ok());
  EXPECT_EQ(slurp(file), bytes);
  // No temporary file is left beside it.
  EXPECT_THAT(entries(), ::testing::ElementsAre("zip.dat"));
}

TEST_F(TextFileTest, WriteFileAtomicallyWritesEmptyFile) {
  const fs::path file = dir_ / "empty.dat";
  ASSERT_TRUE(WriteFileAtomically(file, "").ok());
  EXPECT_TRUE(FileExists(file));
  EXPECT_EQ(fs::file_size(file), 0u);
}

TEST_F(TextFileTest, WriteFileAtomicallyNamesFileOnFailure) {
  const fs::path file = dir_ / "missing_dir" / "zip.dat";
  const Status s = WriteFileAtomically(file, "x");
  EXPECT_FALSE(s.ok());
  EXPECT_THAT(s.message(), HasSubstr("zip.dat"));
  EXPECT_FALSE(fs::exists(dir_ / "missing_dir"));
}

TEST_F(TextFileTest, ReadWholeFileReturnsEveryByte) {
  const fs::path file = dir_ / "data.bin";
  std::string bytes;
  for (int i = 0; i < 200000; ++i) bytes += static_cast<char>(i % 256);
  ASSERT_TRUE(WriteFileAtomically(file, bytes).ok());

  std::string read = "stale";
  ASSERT_TRUE(ReadWholeFile(file, read).ok());
  EXPECT_EQ(read, bytes);
}

TEST_F(TextFileTest, ReadWholeFileNamesMissingFile) {
  std::string bytes;
  const Status s = ReadWholeFile(dir_ / "ken_all.csv", bytes);
  EXPECT_FALSE(s.ok());
  EXPECT_THAT(s.message(), HasSubstr("ken_all.csv"));
}

TEST_F(TextFileTest, FileExistsOnlyForOrdinaryFiles) {
  ASSERT_TRUE(WriteFileAtomically(dir_ / "zip.dat", "x").ok());
  fs::create_directory(dir_ / "ken_all.csv");
  EXPECT_TRUE(FileExists(dir_ / "zip.dat"));
  EXPECT_FALSE(FileExists(dir_ / "ken_all.csv"));  // a directory
  EXPECT_FALSE(FileExists(dir_ / "other.dat"));
}

struct Line {
  std::string text;
  bool terminated;
  bool operator==(const Line&) const = default;
};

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
    EXPECT_EQ(reader.lineNumber(), static_cast<long>(lines.size()));
  }
  return lines;
}

TEST(LineReaderTest, SplitsAtLineEnds) {
  struct Case {
    std::string_view text;
    std::vector<Line> expected;
  };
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
  std::vector<std::string_view> fields{"stale"};
  for (const Case& c : cases) {
    SplitFields(c.line, fields);
    EXPECT_EQ(fields, c.expected) << "line: " << c.line;
  }
}

}  // namespace
}  // namespace quelbin
