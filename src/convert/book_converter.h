// The address book's answers for typed codes: how a code may be typed (full
// width, 〒, dashes, blanks), which answer a code gets (an area's, else with
// offices allowed an office's), and the text of every answer column.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/address_book.h"
#include "data/list_changes.h"

namespace quelbin {

// The code in `text` as people type it: ASCII or full-width digits, dashes
// of any kind (- － ‐ ‑ ‒ – — ― − ー ｰ) anywhere among them, an optional
// leading 〒, and blanks (space, tab, ideographic space) around it. What
// remains must be exactly seven digits; with `restoreZero`, five or six
// digits are read as the code with the leading zeros that spreadsheets drop
// put back ("10000" is 001-0000). A cell written ="0600000", as spreadsheets
// are told to keep a text's zeros, is read by the text inside its quotes.
// Nothing otherwise.
std::optional<std::int32_t> TypedCode(std::string_view text, bool restoreZero);

// TypedCode for the common case, a text of ASCII digits and hyphens alone:
// true, with `code` the code (-1: none), for such a text; false for any
// other.
inline bool PlainTypedCode(std::string_view text, bool restoreZero, std::int32_t& code) {
  const auto digitAt = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(text[i])) - std::uint32_t{'0'};
  };
  // The usual forms, 1234567 and 123-4567, read at once.
  if (text.size() == 7 || (text.size() == 8 && text[3] == '-')) {
    const std::size_t skip = text.size() - 7;  // past the hyphen
    std::uint32_t value = 0;
    bool digits = true;
    for (std::size_t i = 0; i < 7; ++i) {
      const std::uint32_t digit = digitAt(i < 3 ? i : i + skip);
      digits &= digit < 10;
      value = value * 10 + digit;
    }
    if (digits) {
      code = static_cast<std::int32_t>(value);
      return true;
    }
  }
  std::int32_t value = 0;
  int digits = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::uint32_t digit = digitAt(i);
    if (digit < 10) {
      if (++digits <= 7) value = value * 10 + static_cast<std::int32_t>(digit);
    } else if (text[i] != '-') {
      return false;
    }
  }
  code = digits == 7 || (restoreZero && (digits == 5 || digits == 6)) ? value : -1;
  return true;
}

// A spreadsheet's number of five or six digits (an integer, as a workbook
// stores it: 10000, or 10000.0) as the code it was before the spreadsheet
// dropped its leading zeros, in seven digits ("0010000"), as `restoreZero`
// reads it; false, `code` untouched, for any other number.
bool RestoreDroppedZeros(std::string_view number, std::string& code);

// TypedCode as a number, -1 for none.
inline std::int32_t TypedCodeOrNone(std::string_view text, bool restoreZero) {
  std::int32_t code = -1;
  if (PlainTypedCode(text, restoreZero, code)) return code;
  return TypedCode(text, restoreZero).value_or(-1);
}

// The answer columns, by the names that --columns takes.
enum class BookColumn {
  kCode,
  kPrefecture,
  kCity,
  kTown,
  kNote,
  kPrefectureKana,
  kCityKana,
  kTownKana,
  kCount,
  kCandidates,
  kOffice,
  kOfficeKana,
  kStreet,
  kJis,
  // The address search's (--address).
  kCandidateCodes,
  kCodeCount,
  kMatch,
  kRest,
  kVerdict,
  kSuggested,
  kStatus,     // with --since: what became of the code since the earlier month
  kSuccessor,  // with --since: the codes now holding a removed code's areas
  kInput,      // the line or cell as given, in UTF-8
};

std::string_view ColumnName(BookColumn column);
std::optional<BookColumn> ColumnNamed(std::string_view name);

// Parses a comma-separated list of column names. On an unknown name returns
// nothing and sets `unknown` to it.
std::optional<std::vector<BookColumn>> ParseColumns(std::string_view list, std::string& unknown);

// Appends to `columns` those of `more` that it does not hold yet, in order.
void AddColumns(std::vector<BookColumn>& columns, const std::vector<BookColumn>& more);

// One input's answer: its code (nothing when the text is not a code) and
// what the book holds for it (not found when it holds nothing).
struct TypedAnswer {
  std::optional<std::int32_t> code;
  BookAnswer answer;
  bool office = false;  // the answer lists offices, not areas
  // Against an earlier month's lists (BookConverter::Options::since): what
  // became of the code, and how it changed (null: it did not).
  CodeStatus status = CodeStatus::kUnknown;
  const CodeChange* change = nullptr;
  // The line or cell as given, in UTF-8, for the input column.
  std::string_view input;
};

class BookConverter {
 public:
  struct Options {
    bool offices = false;      // business codes answer too
    bool restoreZero = false;  // six digits are a code with a leading 0
    // The changes since an earlier month's lists, for the status and
    // successor columns; null when not asked for.
    const ListChanges* since = nullptr;
  };

  BookConverter(const AddressBook& book, const Options& options) : book_(book), options_(options) {}

  TypedAnswer answer(std::string_view text) const {
    const std::int32_t typed = code(text);
    return answerFor(typed >= 0 ? std::optional(typed) : std::nullopt);
  }

  // The two steps of answer(): the code typed (-1: none), then what the book
  // holds for it (the same for the same code, so a caller may keep it).
  std::int32_t code(std::string_view text) const {
    return TypedCodeOrNone(text, options_.restoreZero);
  }
  // The same for a text of ASCII digits and hyphens alone; false for any
  // other text.
  bool plainCode(std::string_view text, std::int32_t& code) const {
    return PlainTypedCode(text, options_.restoreZero, code);
  }
  TypedAnswer answerFor(std::optional<std::int32_t> code) const;

  const AddressBook& book() const { return book_; }
  bool offices() const { return options_.offices; }
  bool restoreZero() const { return options_.restoreZero; }
  // The codes that answer beyond those the book holds (with `since`, every
  // code of either month, the removed ones among them), ascending.
  std::span<const std::int32_t> moreCodes() const {
    if (options_.since == nullptr) return {};
    return options_.since->codes();
  }

 private:
  const AddressBook& book_;
  Options options_;
};

// Appends the text of `column` for `a`: "123-4567" for the code, the count
// in decimal, the full addresses of every candidate joined by "／", every
// office (or reading) joined by "／", or the value all the records share.
// Not a code, or not found: empty text (and "0" for the count). The input
// column is the text as given, whatever it holds.
void AppendColumnText(std::string& out, BookColumn column, const TypedAnswer& a);

// The same with the answer's shared parts, a.answer.shared(), looked up once
// for several columns.
void AppendColumnText(std::string& out, BookColumn column, const TypedAnswer& a,
                      const BookEntry& shared);

}  // namespace quelbin
