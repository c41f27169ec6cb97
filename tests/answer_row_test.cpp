// The answer row: every column in the three formats, alone and after a
// row's own fields, the same whether made one by one or taken from the
// per-code table; answers that the output's encoding cannot hold; what
// stands around a user's fields; JSON text escaped as nlohmann::json
// escapes it.
#include "convert/answer_row.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "data/address_book.h"
#include "fixtures.h"
#include "platform/cp932.h"
#include "platform/status_line.h"
#include "temp_dir.h"

namespace quelbin {
namespace {

namespace fs = std::filesystem;

// All fourteen columns in the order the JSON keys are expected to follow.
const std::vector<BookColumn> kEveryColumn = {
    BookColumn::kCode,       BookColumn::kPrefecture, BookColumn::kCity,
    BookColumn::kTown,       BookColumn::kNote,       BookColumn::kPrefectureKana,
    BookColumn::kCityKana,   BookColumn::kTownKana,   BookColumn::kCount,
    BookColumn::kCandidates, BookColumn::kOffice,     BookColumn::kOfficeKana,
    BookColumn::kStreet,     BookColumn::kJis};

// Two areas sharing a code, a business code, not a code, codes the book
// does not hold, and a town with a comma in it.
const std::vector<std::int32_t> kCodes = {9218046, 8690198, -1, 9999999, 1234567, 1000099};

// Builds an address book in a temporary directory from the test data, so every test reads the same
// rows.
class AnswerRowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path data = fs::path(QUELBIN_TEST_DATA) / "book";
    // Adds a row with code 1000099 whose town holds a comma. CSV must quote that town, while TSV
    // and JSON do not need to.
    dir_.write(
        "utf_ken_all.csv",
        ReadFile(data / "utf_ken_all.csv") +
            "13101,\"100  \",\"1000099\",\"トウキョウト\",\"チヨダク\",\"テスト\",\"東京都\","
            "\"千代田区\",\"町,\",0,0,0,0,0,0\n");
    // The business file is rewritten with CRLF line ends and encoded in code page 932 before the
    // book is opened.
    std::string jigyosyo;
    for (const char c : ReadFile(data / "jigyosyo.txt")) {
      if (c == '\n') jigyosyo += '\r';
      jigyosyo += c;
    }
    dir_.write("JIGYOSYO.CSV", EncodeCp932(jigyosyo));
    // Discards progress output while the book is opened.
    NullStatusLine quiet;
    const Status opened = OpenAddressBook(book_, dir_.path(), quiet);
    ASSERT_TRUE(opened.ok()) << opened.message();
  }

  // Asks for enough codes that the next lookup is answered from the table.
  static void passTheFirstCodes(AnswerRows& rows) {
    // Every code in the batch is -1, so these lookups only add to the count of codes asked for.
    // Batches are asked until 4096 codes have gone by.
    const std::vector<std::int32_t> none(AnswerRows::kBatch, -1);
    std::vector<std::string_view> found(AnswerRows::kBatch);
    for (std::size_t asked = 0; asked < 4096; asked += AnswerRows::kBatch) {
      std::string made;
      rows.find(none, found.data(), made);
    }
  }

  // The answers of kCodes, a line each: made one by one, then looked up
  // before and after the table is made, all of which must agree.
  std::string answers(const AnswerRow& row) {
    const BookConverter converter(book_, BookConverter::Options{true, false});
    // Each answer is expected to end with "\n", as the strings in the tests show.
    AnswerRows rows(converter, row, {}, "\n");
    std::string one;
    // Every code in kCodes, including -1 and codes the book lacks, must be made without failure.
    for (const std::int32_t code : kCodes) EXPECT_TRUE(rows.append(one, code));
    // The first pass looks the codes up before the table is made. passTheFirstCodes then pushes
    // the count on, so the second pass is answered from the table, and both passes must match the
    // answers made one by one.
    for (int pass = 0; pass < 2; ++pass) {
      std::vector<std::string_view> found(kCodes.size());
      std::string made;
      rows.find(kCodes, found.data(), made);
      std::string looked;
      for (const std::string_view answer : found) looked += answer;
      EXPECT_EQ(looked, one) << (pass == 0 ? "made one by one" : "from the table");
      passTheFirstCodes(rows);
    }
    return one;
  }

  TempDir dir_;
  AddressBook book_;
};

TEST_F(AnswerRowTest, EveryColumnInEveryFormat) {
  // A code the book lacks keeps its formatted code with empty columns and a count of 0. -1 has an
  // empty code as well. Several candidates are joined with ／ in the candidates column.
  const std::string tsv =
      "921-8046\t石川県\t金沢市\t\t\tイシカワケン\tカナザワシ\t\t2\t"
      "石川県金沢市大桑町／石川県金沢市三小牛町\t\t\t\t17201\n"
      "869-0198\t熊本県\t玉名郡長洲町\t大字長洲\t\t\t\t\t1\t熊本県玉名郡長洲町大字長洲２７６６\t"
      "長洲町役場\tナガスマチヤクバ\t２７６６\t43368\n"
      "\t\t\t\t\t\t\t\t0\t\t\t\t\t\n"
      "999-9999\t\t\t\t\t\t\t\t0\t\t\t\t\t\n"
      "123-4567\t\t\t\t\t\t\t\t0\t\t\t\t\t\n"
      "100-0099\t東京都\t千代田区\t町,\t\tトウキョウト\tチヨダク\tテスト\t1\t東京都千代田区町,"
      "\t\t\t\t"
      "13101\n";
  // Only the town and candidates fields holding a comma are quoted.
  const std::string csv =
      "921-8046,石川県,金沢市,,,イシカワケン,カナザワシ,,2,"
      "石川県金沢市大桑町／石川県金沢市三小牛町,,,,17201\n"
      "869-0198,熊本県,玉名郡長洲町,大字長洲,,,,,1,熊本県玉名郡長洲町大字長洲２７６６,"
      "長洲町役場,ナガスマチヤクバ,２７６６,43368\n"
      ",,,,,,,,0,,,,,\n"
      "999-9999,,,,,,,,0,,,,,\n"
      "123-4567,,,,,,,,0,,,,,\n"
      "100-0099,東京都,千代田区,\"町,\",,トウキョウト,チヨダク,テスト,1,\"東京都千代田区町,\",,,,"
      "13101\n";
  // In JSON, count is a number and candidates is an array of objects. A business code's candidate
  // also carries office, office_kana and street.
  const std::string json =
      R"({"code":"921-8046","prefecture":"石川県","city":"金沢市","town":"","note":"",)"
      R"("prefecture_kana":"イシカワケン","city_kana":"カナザワシ","town_kana":"","count":2,)"
      R"("candidates":[{"prefecture":"石川県","city":"金沢市","town":"大桑町",)"
      R"("note":"ア、イ、ロ甲、和","prefecture_kana":"イシカワケン","city_kana":"カナザワシ",)"
      R"("town_kana":"オオクワマチ"},{"prefecture":"石川県","city":"金沢市","town":"三小牛町",)"
      R"("note":"ヘ","prefecture_kana":"イシカワケン","city_kana":"カナザワシ",)"
      R"("town_kana":"ミツコウジマチ"}],"office":"","office_kana":"","street":"","jis":"17201"})"
      "\n"
      R"({"code":"869-0198","prefecture":"熊本県","city":"玉名郡長洲町","town":"大字長洲",)"
      R"("note":"","prefecture_kana":"","city_kana":"","town_kana":"","count":1,)"
      R"("candidates":[{"prefecture":"熊本県","city":"玉名郡長洲町","town":"大字長洲","note":"",)"
      R"("prefecture_kana":"","city_kana":"","town_kana":"","office":"長洲町役場",)"
      R"("office_kana":"ナガスマチヤクバ","street":"２７６６"}],"office":"長洲町役場",)"
      R"("office_kana":"ナガスマチヤクバ","street":"２７６６","jis":"43368"})"
      "\n"
      R"({"code":"","prefecture":"","city":"","town":"","note":"","prefecture_kana":"",)"
      R"("city_kana":"","town_kana":"","count":0,"candidates":[],"office":"","office_kana":"",)"
      R"("street":"","jis":""})"
      "\n"
      R"({"code":"999-9999","prefecture":"","city":"","town":"","note":"","prefecture_kana":"",)"
      R"("city_kana":"","town_kana":"","count":0,"candidates":[],"office":"","office_kana":"",)"
      R"("street":"","jis":""})"
      "\n"
      R"({"code":"123-4567","prefecture":"","city":"","town":"","note":"","prefecture_kana":"",)"
      R"("city_kana":"","town_kana":"","count":0,"candidates":[],"office":"","office_kana":"",)"
      R"("street":"","jis":""})"
      "\n"
      R"({"code":"100-0099","prefecture":"東京都","city":"千代田区","town":"町,","note":"",)"
      R"("prefecture_kana":"トウキョウト","city_kana":"チヨダク","town_kana":"テスト","count":1,)"
      R"("candidates":[{"prefecture":"東京都","city":"千代田区","town":"町,","note":"",)"
      R"("prefecture_kana":"トウキョウト","city_kana":"チヨダク","town_kana":"テスト"}],)"
      R"("office":"","office_kana":"","street":"","jis":"13101"})"
      "\n";
  // After a row's own fields: the separator first; in JSON the object
  // that the fields opened goes on.
  const auto after = [](const std::string& lines, const std::string& start, std::size_t cut) {
    // For each line, drops the first `cut` bytes and puts `start` in front. For JSON, cut is 1, so
    // `{"code":…` becomes `,"code":…` and continues the object the fields opened.
    std::string out;
    for (std::size_t at = 0; at < lines.size();) {
      // Every line in the expected strings ends with '\n', so find never returns npos here.
      const std::size_t end = lines.find('\n', at) + 1;
      out += start + lines.substr(at + cut, end - at - cut);
      at = end;
    }
    return out;
  };
  const struct {
    OutputFormat format;
    bool afterFields;
    std::string expected;
  } cases[] = {
      {OutputFormat::kTsv, false, tsv},
      {OutputFormat::kCsv, false, csv},
      {OutputFormat::kJson, false, json},
      {OutputFormat::kTsv, true, after(tsv, "\t", 0)},
      {OutputFormat::kCsv, true, after(csv, ",", 0)},
      {OutputFormat::kJson, true, after(json, ",", 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << static_cast<int>(c.format)
                                    << (c.afterFields ? ", after fields" : ""));
    EXPECT_EQ(answers(AnswerRow(kEveryColumn, c.format, c.afterFields)), c.expected);
  }

  // Every JSON line is an object that keeps the columns' order.
  std::istringstream lines(json);
  // Parsing with ordered_json keeps the key order, so the first key must be "code" and there must
  // be one key per column.
  for (std::string line; std::getline(lines, line);) {
    const auto object = nlohmann::ordered_json::parse(line);
    ASSERT_EQ(object.size(), kEveryColumn.size());
    EXPECT_EQ(object.begin().key(), "code");
  }
}

// A column named twice appears once in a JSON object but twice in TSV, where each column is its
// own field.
TEST_F(AnswerRowTest, ARepeatedColumnIsOneKeyInJson) {
  const std::vector<BookColumn> columns = {BookColumn::kTown, BookColumn::kCount,
                                           BookColumn::kTown};
  EXPECT_EQ(answers(AnswerRow(columns, OutputFormat::kJson, false)),
            "{\"town\":\"\",\"count\":2}\n{\"town\":\"大字長洲\",\"count\":1}\n"
            "{\"town\":\"\",\"count\":0}\n{\"town\":\"\",\"count\":0}\n"
            "{\"town\":\"\",\"count\":0}\n{\"town\":\"町,\",\"count\":1}\n");
  EXPECT_EQ(answers(AnswerRow(columns, OutputFormat::kTsv, false)),
            "\t2\t\n大字長洲\t1\t大字長洲\n\t0\t\n\t0\t\n\t0\t\n町,\t1\t町,\n");
}

// An answer that the output's encoding cannot hold is never in the table:
// it is made, and fails, wherever it is asked for.
TEST_F(AnswerRowTest, AnAnswerTheEncodingCannotHoldFailsEveryTime) {
  // The encoder appends the text but reports failure whenever the text holds 長洲, so only code
  // 8690198 cannot be encoded.
  const BookConverter converter(book_, BookConverter::Options{true, false});
  AnswerRows rows(converter, AnswerRow({BookColumn::kTown}, OutputFormat::kTsv, false),
                  [](std::string& out, std::string_view utf8) {
                    out += utf8;
                    return utf8.find("長洲") == std::string_view::npos;
                  });
  std::string out;
  // A failed encoding makes append return false.
  EXPECT_FALSE(rows.append(out, 8690198));
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<std::string_view> found(kCodes.size());
    std::string made;
    rows.find(kCodes, found.data(), made);
    // An empty town is an empty view with data, while a failed answer is a view with null data.
    // That is how the two are told apart, and it stays so on the table pass too.
    EXPECT_EQ(found[0], "");
    EXPECT_EQ(found[1].data(), nullptr) << pass;
    EXPECT_EQ(found[5], "町,");
    passTheFirstCodes(rows);
  }
}

TEST(AnswerRowFieldsTest, WhatStandsAroundARowsOwnFields) {
  const std::vector<BookColumn> columns = {BookColumn::kCode, BookColumn::kTown};
  // Pieces of one field, as a quoted field with doubled quotes comes.
  const auto formOf = [](const AnswerRow& row, std::vector<std::string_view> pieces) {
    return row.fieldForm([&](auto&& piece) {
      for (const std::string_view p : pieces) piece(p);
    });
  };
  // CSV quotes when any piece holds a comma or quote but not for a tab. TSV quotes for a tab or
  // CR/LF but not for a comma. JSON always quotes and uses JSON escaping.
  const struct {
    OutputFormat format;
    std::vector<std::string_view> pieces;
    std::string_view quote;
    TextEscape escape;
  } cases[] = {
      {OutputFormat::kCsv, {"plain"}, "", TextEscape::kNone},
      {OutputFormat::kCsv, {"a\t", "b"}, "", TextEscape::kNone},
      {OutputFormat::kCsv, {"a", "b,c"}, "\"", TextEscape::kCsv},
      {OutputFormat::kCsv, {"say \"", "hi"}, "\"", TextEscape::kCsv},
      {OutputFormat::kTsv, {"a,b"}, "", TextEscape::kNone},
      {OutputFormat::kTsv, {"a", "\tb"}, "\"", TextEscape::kCsv},
      {OutputFormat::kTsv, {"two\r\n", "lines"}, "\"", TextEscape::kCsv},
      {OutputFormat::kJson, {"plain"}, "\"", TextEscape::kJson},
  };
  for (const auto& c : cases) {
    const AnswerRow::FieldForm form = formOf(AnswerRow(columns, c.format, true), c.pieces);
    EXPECT_EQ(form.quote, c.quote) << c.pieces[0];
    EXPECT_EQ(form.escape, c.escape) << c.pieces[0];
  }

  const AnswerRow csv(columns, OutputFormat::kCsv, true);
  const AnswerRow json(columns, OutputFormat::kJson, true);
  // Plain records may be passed on unchanged in CSV but not in TSV.
  EXPECT_TRUE(csv.writesPlainRecordsAsTheyCame());
  EXPECT_FALSE(AnswerRow(columns, OutputFormat::kTsv, true).writesPlainRecordsAsTheyCame());
  // In JSON, a row's own fields sit in a "row" array inside the object that the answer columns
  // then continue.
  EXPECT_EQ(std::string(json.fieldsStart()) + std::string(json.fieldsEnd()), "{\"row\":[]");
  EXPECT_EQ(std::string(csv.fieldsStart()) + std::string(csv.fieldsEnd()), "");

  std::string header;
  csv.appendHeader(header);
  AnswerRow(columns, OutputFormat::kTsv, false).appendHeader(header);
  json.appendHeader(header);
  // After fields, the CSV header starts with a separator. The TSV header stands alone, and JSON
  // writes no header, so the pieces join as shown.
  EXPECT_EQ(header, ",code,towncode\ttown");

  std::string padded;
  csv.appendPadding(padded, 2, 5);
  csv.appendPadding(padded, 5, 2);
  json.appendPadding(padded, 2, 5);
  AnswerRow({}, OutputFormat::kCsv, true).appendPadding(padded, 2, 5);
  // Padding from 2 to 5 gives three CSV separators. The reverse order, JSON, and an empty column
  // list each give nothing.
  EXPECT_EQ(padded, ",,,");
}

// A leading input written first, then the row after it, is the whole row
// with the input in it, in every format, alone or after a row's fields.
TEST_F(AnswerRowTest, ALeadingInputThenTheRestIsTheWholeRow) {
  const BookConverter converter(book_, BookConverter::Options{true, false});
  for (const OutputFormat format : {OutputFormat::kTsv, OutputFormat::kCsv, OutputFormat::kJson}) {
    for (const bool afterFields : {false, true}) {
      for (const std::vector<BookColumn>& columns :
           {std::vector<BookColumn>{BookColumn::kInput},
            std::vector<BookColumn>{BookColumn::kInput, BookColumn::kCode, BookColumn::kTown}}) {
        const AnswerRow row(columns, format, afterFields);
        ASSERT_TRUE(row.inputLeads());
        for (const std::string_view input : {"100-0001", "a,\"b\"\tc", ""}) {
          TypedAnswer answer = converter.answerFor(9218046);
          answer.input = input;
          // After fields, both strings begin with the same fields start, so only what follows is
          // compared.
          std::string whole = afterFields ? std::string(row.fieldsStart()) : "";
          std::string parts = whole;
          // The whole answer written at once must equal the input written alone followed by the
          // rest of the row from afterInput().
          row.appendAnswer(whole, answer);
          row.appendInput(parts, input);
          row.afterInput().appendAnswer(parts, answer);
          EXPECT_EQ(parts, whole) << input;
          if (format == OutputFormat::kJson && !afterFields) {
            // The input, including quotes and a tab, must come back unchanged when the JSON is
            // parsed.
            EXPECT_EQ(nlohmann::json::parse(whole)["input"], std::string(input));
          }
        }
      }
    }
  }
  // The input leads only when it is the first column and appears once.
  EXPECT_FALSE(
      AnswerRow({BookColumn::kCode, BookColumn::kInput}, OutputFormat::kTsv, false).inputLeads());
  EXPECT_FALSE(
      AnswerRow({BookColumn::kInput, BookColumn::kInput}, OutputFormat::kTsv, false).inputLeads());
}

// JSON strings as nlohmann::json writes them (with its replacement of
// ill-formed UTF-8), which JSON Lines were written with before.
TEST(AnswerRowJsonTest, TextIsEscapedAsNlohmannEscapesIt) {
  // Covers quotes, backslashes, every control shown, NUL, non-ASCII, and ill-formed UTF-8 of
  // several kinds. Each must match nlohmann's replacement output.
  const std::string texts[] = {
      "",
      "plain ascii",
      "say \"hi\" \\ back/slash",
      std::string("\x01\x08\t\n\x0b\x0c\r\x1f\x7f nul:") + '\0' + "!",
      "東京都千代田区／ア、イ",
      "\xE2\x80\xA8 line separator, \xF0\x9F\x98\x80 emoji",
      "bad \xFF byte",
      "cut \xE3\x81",
      "cut \xE3\x81 before ascii",
      "\xC0\xAF overlong, \xED\xA0\x80 surrogate, \xF4\x90\x80\x80 past U+10FFFF",
      "\xE0\x80\x80\xF0\x80",
  };
  for (const std::string& text : texts) {
    std::string ours;
    AppendEscaped(ours, text, TextEscape::kJson);
    // Non-ASCII is kept as UTF-8 rather than escaped, and ill-formed bytes are replaced rather
    // than raising an error.
    const std::string theirs =
        nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // AppendEscaped writes no surrounding quotes, so they are added before comparing.
    EXPECT_EQ('"' + ours + '"', theirs) << text;
  }
  // In code page 932 a character's second byte may be a backslash: the
  // character stands whole; a lone backslash is escaped.
  std::string cp932;
  // With the last argument true, the encoded 表 must pass through whole. The backslash and quote
  // after it are each escaped, and the trailing byte 0x81 is kept as it is.
  AppendEscaped(cp932, EncodeCp932("表\\\"") + "\x81", TextEscape::kJson, true);
  EXPECT_EQ(cp932, EncodeCp932("表") + "\\\\\\\"\x81");
}

}  // namespace
}  // namespace quelbin
