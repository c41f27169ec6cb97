// The answers for the rows of a sheet (sheet.h), as the address-book window
// shows them: in one direction a code in a chosen column answered as the
// command line's richer answers answer it (business codes too, as with
// --offices), in the other an address answered by the address search (and
// checked against a code in another column). Each row's answer is one row
// of every column the direction offers, in the command line's TSV
// (AnswerRow), kept where it is made: in the per-code table of finished
// rows (AnswerRows) for most codes, else in text of its own here. The
// window keeps a view per row and shows, copies or saves the columns it
// wants from it.
//
// One thread answers at a time; the views it hands out may be read on any
// thread while this object lives.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "convert/address_rows.h"
#include "convert/address_search.h"
#include "convert/answer_row.h"
#include "convert/book_converter.h"
#include "convert/sheet.h"

namespace quelbin {

enum class SheetDirection {
  kCodes,      // 郵便番号 → 住所
  kAddresses,  // 住所 → 郵便番号
};

struct SheetSettings {
  SheetDirection direction = SheetDirection::kCodes;
  std::size_t column = 0;  // the cell of each row that is answered, from 0
  // Addresses: the cell holding a code to check against the address.
  std::optional<std::size_t> checkColumn;
  bool header = false;  // the first row names the columns and is not answered
};

// The columns a direction answers, in the order the grid shows them, and
// those it shows at first: the command line's own (with --offices, for
// codes; with --check-column, for addresses).
std::vector<BookColumn> SheetColumns(SheetDirection direction, bool check);
std::vector<BookColumn> SheetDefaultColumns(SheetDirection direction, bool check);

// Whether the first row of `sheet` looks like a header: its cell in
// `column` holds text that is not a code nor a number that lost its zeros
// (for codes), or in which the address search finds nothing (for
// addresses: `search`, which must be given then). An empty cell is no
// header.
bool LooksLikeHeader(const Sheet& sheet, SheetDirection direction, std::size_t column,
                     const BookConverter& converter, AddressSearch* search);

// For addresses: the first column besides `column` whose first answered
// row holds a code (or a number that lost its zeros), to check the addresses against; none when no
// column does.
std::optional<std::size_t> GuessCheckColumn(const Sheet& sheet, std::size_t column, bool header,
                                            const BookConverter& converter);

class SheetAnswers {
 public:
  // `index` is needed for addresses only (and must then be given); both
  // must outlive this object.
  SheetAnswers(const AddressBook& book, const AddressIndex* index, const SheetSettings& settings);
  SheetAnswers(const SheetAnswers&) = delete;
  SheetAnswers& operator=(const SheetAnswers&) = delete;

  const SheetSettings& settings() const { return settings_; }
  // The columns of every answer row, in order.
  const std::vector<BookColumn>& columns() const { return row_.columns(); }
  // The first row of the sheet that is answered (past the header).
  std::size_t firstRow() const { return settings_.header ? 1 : 0; }

  // Appends to `answers` the answer rows of the sheet's rows [first,
  // first + count): each the columns' text joined by tabs, as the command
  // line writes TSV, without a line end.
  void answer(const Sheet& sheet, std::size_t first, std::size_t count,
              std::vector<std::string_view>& answers);

 private:
  void answerCodes(const Sheet& sheet, std::size_t first, std::size_t count,
                   std::vector<std::string_view>& answers);
  void answerAddresses(const Sheet& sheet, std::size_t first, std::size_t count,
                       std::vector<std::string_view>& answers);

  SheetSettings settings_;
  BookConverter converter_;
  AnswerRow row_;
  std::optional<AnswerRows> codeRows_;
  std::optional<AddressSearch> search_;
  std::optional<AddressRows> addressRows_;
  // The answers that the per-code table does not hold, a text per call of
  // answer(); a deque, so that the texts never move once made.
  std::deque<std::string> made_;
};

// A column of the grid: one of the sheet's cells, or one of the answer's.
struct GridColumn {
  bool answer = false;
  std::size_t index = 0;  // in the row's cells, or in SheetAnswers::columns()
};

// Appends a row of the grid's `columns` from a sheet's row and its answer,
// as the command line writes TSV: the cells as they stand, joined by tabs.
// No line end.
void AppendGridRow(std::string& out, std::string_view sheetRow, std::string_view answer,
                   std::span<const GridColumn> columns);

}  // namespace quelbin
