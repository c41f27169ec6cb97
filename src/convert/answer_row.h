// A row of answers for a typed code, as any front end writes it: the answer
// columns' text in tab-separated values, CSV (RFC 4180) or JSON Lines, the
// header, what stands around a user's own fields when the answers follow
// them (CSV input), how text is escaped in each format; and the answers made
// once per code for long inputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "convert/book_converter.h"
#include "convert/code_line_table.h"

namespace quelbin {

enum class OutputFormat { kTsv, kCsv, kJson };

// How a run of text is escaped where it stands in a row.
enum class TextEscape {
  kNone,  // as it is
  kCsv,   // inside a quoted field: a quote doubled
  kJson,  // inside a JSON string, as nlohmann::json writes one
};

// True when `field` must be quoted to be written with `separator`: it holds
// the separator, a quote, CR or LF.
bool CsvFieldNeedsQuotes(std::string_view field, char separator = ',');

// Appends `field`, in double quotes (its quotes doubled) when it must be.
void AppendCsvField(std::string& out, std::string_view field, char separator = ',');

// Appends `text` escaped. For JSON, UTF-8 text has each maximal subpart of an
// ill-formed sequence replaced by U+FFFD (JSON is UTF-8 throughout); code
// page 932 text (`cp932`) is escaped as it stands, a two-byte character
// copied whole, as its second byte may be a backslash.
void AppendEscaped(std::string& out, std::string_view text, TextEscape escape, bool cp932 = false);

// A row of named fields that is not a code's answer (the report of what
// changed between two months): in TSV and CSV the texts joined by the
// separator, each quoted where it must be; in JSON Lines an object, a member
// per field (a repeated name once, where it first stands), a text as a
// string and a number as it stands.
struct RowField {
  std::string_view name;
  std::string_view text;
  bool number = false;  // JSON writes it unquoted
};
void AppendFieldRow(std::string& out, OutputFormat format, std::span<const RowField> fields);
// The header of such rows, the fields' names (TSV, CSV; JSON Lines have none).
void AppendFieldNames(std::string& out, OutputFormat format, std::span<const RowField> fields);

// What a row holds for a typed code in one format, all of it UTF-8 text. A
// row is the answer alone (plain lines), or a user's own fields followed by
// the answer (CSV input):
//
//   tsv, csv   answer: the columns joined by the separator, each quoted
//              where it must be; after fields: the fields, the separator,
//              the columns (nothing after the fields without columns)
//   json       answer: {"code":"100-0001",...}, a key per column (a repeated
//              column once, where it first stands), count a number,
//              candidates an array of objects; after fields:
//              {"row":["field",...],"code":...}
class AnswerRow {
 public:
  AnswerRow(std::vector<BookColumn> columns, OutputFormat format, bool afterFields);

  OutputFormat format() const { return format_; }
  const std::vector<BookColumn>& columns() const { return columns_; }
  bool afterFields() const { return afterFields_; }

  // The answer's part of a row, without its line end.
  void appendAnswer(std::string& out, const TypedAnswer& answer) const;

  // The input column (the line or cell as given) makes a row differ from
  // line to line where the other columns differ only from code to code. An
  // input that leads (the first column, and the only input column) is
  // written first, by appendInput or as a user's field is (inputStart(),
  // then the text as fieldForm says), and the rest of the row after it by
  // afterInput(), whose answers are the same for the same code.
  bool hasInput() const;
  bool inputLeads() const;
  AnswerRow afterInput() const;
  // What stands before a leading input's text: the separator after fields
  // (tsv, csv), or its key ({"input": or ,"input": after fields).
  std::string_view inputStart() const;
  // A leading input's part of the row: inputStart(), then `input` (UTF-8).
  void appendInput(std::string& out, std::string_view input) const;

  // A row whose columns' text another search makes (the address search's):
  // `text(out, column)` appends a column's UTF-8 text, written as a number
  // in JSON for the counts.
  using ColumnText = std::function<void(std::string& out, BookColumn column)>;
  void appendValues(std::string& out, const ColumnText& text) const;

  // The header's column names (tsv, csv), after the separator when they
  // follow fields; JSON Lines have none.
  void appendHeader(std::string& out) const;
  bool hasHeader() const { return format_ != OutputFormat::kJson; }

  // A user's own fields: fieldsStart(), each field (fieldForm) with
  // fieldSeparator() between them, fieldsEnd(), then padding for a row
  // shorter than the others (appendPadding), then the answer.
  std::string_view fieldsStart() const;
  std::string_view fieldsEnd() const;
  char fieldSeparator() const { return format_ == OutputFormat::kTsv ? '\t' : ','; }

  // In CSV a record whose fields all stand as RFC 4180 writes them (see
  // CsvField::plain) is written as it came: quoting it again changes nothing.
  bool writesPlainRecordsAsTheyCame() const { return format_ == OutputFormat::kCsv; }

  // A record without a quote, whose fields need none in this format either
  // (csv; tsv when it holds no tab), is appended as it came, its commas made
  // the separator; false, with nothing appended, for any other.
  bool appendQuoteFreeRecord(std::string& out, std::string_view record) const;

  // How a field is written: between `quote`s, its text escaped by `escape`.
  // `forEachPiece(fn)` calls fn(std::string_view) for each piece of the
  // field's text (a field may come in pieces; the pieces are not copied).
  struct FieldForm {
    std::string_view quote;
    TextEscape escape;
  };
  template <typename ForEachPiece>
  FieldForm fieldForm(ForEachPiece&& forEachPiece) const {
    if (format_ == OutputFormat::kJson) return {"\"", TextEscape::kJson};
    bool quoted = false;
    forEachPiece([&](std::string_view piece) {
      quoted = quoted || CsvFieldNeedsQuotes(piece, fieldSeparator());
    });
    return quoted ? FieldForm{"\"", TextEscape::kCsv} : FieldForm{"", TextEscape::kNone};
  }

  // Empty fields that bring a row of `fields` fields to `width`, so that the
  // answers stand under their names (tsv and csv with answer columns).
  void appendPadding(std::string& out, std::size_t fields, std::size_t width) const;

 private:
  void appendColumns(std::string& out, const TypedAnswer& answer) const;
  void appendJsonMembers(std::string& out, const TypedAnswer& answer) const;

  std::vector<BookColumn> columns_;
  std::vector<BookColumn> jsonColumns_;  // the columns without repeats
  OutputFormat format_;
  bool afterFields_;
  char separator_;
};

// The answers of a run, finished in the output's encoding. The first codes
// are answered one by one; once a run has asked for many, the answer of
// every code that the book holds is made once (unless they would take more
// than kTableBudget), kept in a CodeLineTable and looked up, many codes at
// a time, so that the lookups wait for memory together.
//
// With an input column that leads, the answers are those of the columns
// after it (AnswerRow::afterInput), and the caller writes the input before
// each; with one anywhere else every answer is made one by one, from the
// inputs given to endFind.
class AnswerRows {
 public:
  // Turns finished UTF-8 text into the output's encoding, appending it to
  // `out`; false when a character cannot be written there. None: the output
  // is UTF-8.
  using Encoder = std::function<bool(std::string& out, std::string_view utf8)>;

  static constexpr std::size_t kBatch = CodeLineTable::kBatch;

  // Every answer is followed by `rowEnd` (say, the line end), as it ends its
  // row.
  AnswerRows(const BookConverter& converter, AnswerRow row, Encoder encoder = {},
             std::string_view rowEnd = {});

  const AnswerRow& row() const { return row_; }
  const BookConverter& converter() const { return converter_; }
  // The caller writes each row's input first (see above).
  bool inputLeads() const { return row_.inputLeads(); }
  // Every answer needs its input (an input column that does not lead).
  bool needsInputs() const { return eachInput_; }

  // Appends the answer for `code` (-1: the text was not a code), made now;
  // false when the output's encoding cannot hold it (what was appended is
  // then no use).
  bool append(std::string& out, std::int32_t code);

  // The answers of at most kBatch codes (-1: not a code): `found[i]` is the
  // finished answer of codes[i], from the table, or made and appended to
  // `made` (views of it hold while it is left as it is); a null view where
  // the output's encoding cannot hold it. The lines found in the table are
  // prefetched: a caller that looks up the next batch before it copies
  // these finds them in the cache.
  void find(std::span<const std::int32_t> codes, std::string_view* found, std::string& made);

  // find() in two halves (see CodeLineTable::startFind), for a caller that
  // keeps several batches in flight: the same codes and Lookup to both.
  // `inputs[i]`, the text of codes[i] as given (UTF-8), where needsInputs().
  struct Lookup {
    CodeLineTable::Lookup table;
    bool inTable = false;  // looked up in the table (else made one by one)
  };
  void startFind(std::span<const std::int32_t> codes, Lookup& lookup);
  void endFind(std::span<const std::int32_t> codes, const Lookup& lookup, std::string_view* found,
               std::string& made, std::span<const std::string_view> inputs = {});

 private:
  // After this many codes the table repays its making.
  static constexpr std::size_t kDirectCodes = 4096;
  // The most text the table holds, so that memory stays bounded: answers
  // that need more (many columns, every candidate in JSON) are made one by
  // one throughout.
  static constexpr std::size_t kTableBudget = std::size_t{32} << 20;

  bool make(std::string& out, const TypedAnswer& answer);
  // endFind where every answer needs its input.
  void endFindEach(std::span<const std::int32_t> codes, std::string_view* found, std::string& made,
                   std::span<const std::string_view> inputs);
  void buildTable();
  // Appends the answer for not a code, or for a code the book does not hold;
  // false when the output's encoding cannot hold it.
  bool appendNotHeld(std::string& out, std::int32_t code);

  const BookConverter& converter_;
  AnswerRow row_;
  AnswerRow made_;  // the row the answers are made in: row_, or what follows its input
  bool eachInput_;  // every answer made one by one, with its input
  Encoder encoder_;
  std::size_t directCodes_ = 0;
  bool tableTried_ = false;
  std::optional<CodeLineTable> table_;
  // Codes whose answers the output's encoding cannot hold: not in the table,
  // so that they are made, and fail, where they are asked for.
  std::vector<std::int32_t> unheld_;
  std::string utf8_;  // an answer before its encoding
  std::string rowEnd_;

  // The answers that need no book, made once: not a code; and a code the
  // book does not hold, whose answers differ only in the code's seven
  // digits, which stand at `unknownDigits_` (in groups of seven).
  bool notHeldMade_ = false;
  bool noCodeHeld_ = false;
  std::string noCode_;
  bool unknownHeld_ = false;
  std::string unknown_;
  std::vector<std::size_t> unknownDigits_;
};

}  // namespace quelbin
