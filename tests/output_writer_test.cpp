// The output's last stage: rows in UTF-8 or code page 932, the row that
// code page 932 cannot hold failing alone, input converted in pieces
// without a character cut in two, the byte order mark and line ends, and a
// write that fails.
#include "cli/output_writer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "cli/fd_stream.h"
#include "platform/cp932.h"

namespace quelbin {
namespace {

OutputWriter::Settings cp932(bool replace) {
  OutputWriter::Settings s;
  s.cp932 = true;
  s.replace = replace;
  return s;
}

// Writes rows of UTF-8 text, the second from the input, and returns the
// output; `ended` says which rows ended well.
std::string writeRows(const OutputWriter::Settings& settings, const std::string (&rows)[3],
                      std::string& ended, std::size_t& unheldLine) {
  std::ostringstream out;
  OutputWriter writer(out, settings);
  writer.start();
  for (std::size_t i = 0; i < 3; ++i) {
    writer.beginRow(i + 1);
    if (i == 1) {
      writer.appendInput(rows[i], false, TextEscape::kNone);
    } else if (!writer.encode(writer.text(), rows[i])) {
      writer.markUnheld();
    }
    ended += writer.endRow() ? '+' : '-';
  }
  writer.flush();
  unheldLine = writer.unheldLine();
  return out.str();
}

TEST(OutputWriterTest, TheRowThatCodePage932CannotHoldFailsAlone) {
  const struct {
    const char* name;
    std::string rows[3];
    bool replace;
    std::string out;
    std::string ended;
    std::size_t unheldLine;
  } cases[] = {
      {"every row held", {"東京", "〜−", "a"}, false, EncodeCp932("東京\n〜−\na\n"), "+++", 0},
      {"an answer not held", {"東京", "b", "😀"}, false, EncodeCp932("東京\nb\n"), "++-", 3},
      {"the input not held", {"東京", "😀", "a"}, false, EncodeCp932("東京\n"), "+-", 2},
      {"bytes that are not UTF-8 are '?', and fail nothing",
       {"a", "b\xFF", "c"},
       false,
       "a\nb?\nc\n",
       "+++",
       0},
      {"--replace", {"😀", "x😀", "a"}, true, "?\nx?\na\n", "+++", 0},
  };
  for (const auto& c : cases) {
    std::string ended;
    std::size_t unheldLine = 0;
    EXPECT_EQ(writeRows(cp932(c.replace), c.rows, ended, unheldLine), c.out) << c.name;
    EXPECT_EQ(ended.substr(0, c.ended.size()), c.ended) << c.name;
    EXPECT_EQ(unheldLine, c.unheldLine) << c.name;
  }
}

// Long input goes through in pieces; none may end inside a character, in
// either encoding, or a character would be lost or its second byte escaped.
TEST(OutputWriterTest, LongInputIsConvertedWithoutACharacterCutInTwo) {
  std::string utf8 = "a";  // off the pieces' alignment
  for (int i = 0; i < 100000; ++i) utf8 += i % 7 == 0 ? "表\\" : "あ";
  const std::string sjis = EncodeCp932(utf8);
  const struct {
    const char* name;
    bool cp932In;
    bool cp932Out;
    TextEscape escape;
    std::string in;
    std::string out;
  } cases[] = {
      {"UTF-8 to code page 932", false, true, TextEscape::kNone, utf8, sjis},
      {"code page 932 to UTF-8", true, false, TextEscape::kNone, sjis, utf8},
      {"UTF-8 escaped for JSON", false, false, TextEscape::kJson, utf8,
       [&] {
         std::string escaped;
         for (const char ch : utf8) {
           if (ch == '\\') escaped += '\\';
           escaped += ch;
         }
         return escaped;
       }()},
      {"code page 932 escaped for JSON", true, true, TextEscape::kJson, sjis, EncodeCp932([&] {
         std::string escaped;
         for (const char ch : utf8) {
           if (ch == '\\') escaped += '\\';
           escaped += ch;
         }
         return escaped;
       }())},
  };
  for (const auto& c : cases) {
    std::ostringstream out;
    OutputWriter::Settings settings;
    settings.cp932 = c.cp932Out;
    OutputWriter writer(out, settings);
    writer.beginRow(1);
    writer.appendInput(c.in, c.cp932In, c.escape);
    EXPECT_TRUE(writer.endRow()) << c.name;
    EXPECT_TRUE(writer.flush()) << c.name;
    EXPECT_TRUE(out.str() == c.out + "\n") << c.name;
  }
}

TEST(OutputWriterTest, ByteOrderMarkAndLineEnds) {
  const struct {
    bool cp932;
    bool crlf;
    std::string out;
  } cases[] = {
      {false, false, "\xEF\xBB\xBFrow\n"},
      {false, true, "\xEF\xBB\xBFrow\r\n"},
      {true, true, "row\r\n"},  // code page 932 has no byte order mark
  };
  for (const auto& c : cases) {
    std::ostringstream out;
    OutputWriter::Settings settings;
    settings.cp932 = c.cp932;
    settings.crlf = c.crlf;
    settings.bom = true;
    OutputWriter writer(out, settings);
    writer.start();
    writer.beginRow(1);
    writer.text() += "row";
    EXPECT_TRUE(writer.endRow());
    EXPECT_TRUE(writer.flush());
    EXPECT_EQ(out.str(), c.out);
  }
}

TEST(OutputWriterTest, AFailedWriteIsKeptWithItsMessage) {
  std::ostringstream out;
  out.setstate(std::ios::badbit);
  OutputWriter writer(out, OutputWriter::Settings{});
  EXPECT_TRUE(writer.writeRow("row\n"));  // not yet written
  EXPECT_FALSE(writer.flush());
  EXPECT_TRUE(writer.failed());
  EXPECT_TRUE(writer.writeFailed());
  EXPECT_EQ(writer.writeError(), WriteFailureMessage(out));
  EXPECT_EQ(writer.unheldLine(), 0u);
  EXPECT_FALSE(writer.writeRow("more\n"));
}

}  // namespace
}  // namespace quelbin
