// The rows of the address search: for each address (and the code given with
// it, when one is checked) the answer columns, written as every other row is
// (AnswerRow) and finished in the output's encoding.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "convert/address_search.h"
#include "convert/answer_row.h"

namespace quelbin {

// The columns that the address search answers, and those it shows when none
// are asked for.
bool IsAddressColumn(BookColumn column);
// The columns that only the address search answers.
bool IsAddressSearchColumn(BookColumn column);
std::vector<BookColumn> DefaultAddressColumns(bool check);

class AddressRows {
 public:
  AddressRows(AddressSearch& search, AnswerRow row, AnswerRows::Encoder encoder = {},
              std::string_view rowEnd = {}, bool restoreZero = false);

  const AnswerRow& row() const { return row_; }

  // Appends the row of `address` (UTF-8), its code checked against `given`
  // (the code as typed) when there is one; false when the output's encoding
  // cannot hold it (what was appended is then no use).
  bool append(std::string& out, std::string_view address,
              std::optional<std::string_view> given = std::nullopt);

 private:
  void appendColumn(std::string& out, BookColumn column);

  AddressSearch& search_;
  AnswerRow row_;
  AnswerRows::Encoder encoder_;
  std::string rowEnd_;
  bool restoreZero_;
  std::string utf8_;

  // The row being made.
  std::string_view address_;
  const AddressMatch* match_ = nullptr;
  BookEntry shared_;
  std::optional<Verdict> verdict_;
};

}  // namespace quelbin
