// The address search's rows: see address_rows.h.
#include "convert/address_rows.h"

#include <algorithm>

#include "platform/numbers.h"

namespace quelbin {

// Classifies the book's columns for the address search and writes one row per address. `append`
// looks the address up, takes the book fields its matched entries share, optionally checks a typed
// code, and stores all of this in members before calling `AnswerRow::appendValues`. That call
// reads each column back through the `appendColumn` callback, so those members must be set first.
// With an encoder, the row is built in UTF-8 in `utf8_` and converted into `out`.
bool IsAddressColumn(BookColumn column) {
  switch (column) {
    case BookColumn::kCount:
    case BookColumn::kCandidates:
    case BookColumn::kStatus:
    case BookColumn::kSuccessor:
      return false;
    default:
      return true;
  }
}

// Six columns in all. `kCode` is also answered from the match but is not among them, because other
// searches answer it too.
bool IsAddressSearchColumn(BookColumn column) {
  switch (column) {
    case BookColumn::kCandidateCodes:
    case BookColumn::kCodeCount:
    case BookColumn::kMatch:
    case BookColumn::kRest:
    case BookColumn::kVerdict:
    case BookColumn::kSuggested:
      return true;
    default:
      return false;
  }
}

// With `check` set, the verdict and the suggested code follow the six default columns, giving
// eight.
std::vector<BookColumn> DefaultAddressColumns(bool check) {
  std::vector<BookColumn> columns = {BookColumn::kCode, BookColumn::kMatch, BookColumn::kPrefecture,
                                     BookColumn::kCity, BookColumn::kTown,  BookColumn::kRest};
  if (check) {
    columns.push_back(BookColumn::kVerdict);
    columns.push_back(BookColumn::kSuggested);
  }
  return columns;
}

AddressRows::AddressRows(AddressSearch& search, AnswerRow row, AnswerRows::Encoder encoder,
                         std::string_view rowEnd, bool restoreZero)
    : search_(search),
      row_(std::move(row)),
      encoder_(std::move(encoder)),
      rowEnd_(rowEnd),
      restoreZero_(restoreZero) {}

bool AddressRows::append(std::string& out, std::string_view address,
                         std::optional<std::string_view> given) {
  address_ = address;
  // `find` returns a reference to the search's own match, so `match_` holds only until the next
  // `find` on the same search.
  const AddressMatch& match = search_.find(address);
  match_ = &match;
  shared_ = search_.shared(match);
  // Reset so that a row with no given code leaves the verdict and suggested cells empty, instead
  // of showing the previous row's.
  verdict_.reset();
  if (given) verdict_ = search_.check(match, TypedCodeOrNone(*given, restoreZero_));
  const AnswerRow::ColumnText text = [this](std::string& o, BookColumn c) { appendColumn(o, c); };
  bool held = true;
  if (!encoder_) {
    row_.appendValues(out, text);
  } else {
    utf8_.clear();
    row_.appendValues(utf8_, text);
    held = encoder_(out, utf8_);
  }
  // The row end is appended even when the encoder fails, so `out` then holds a row that is of no
  // use.
  out += rowEnd_;
  return held;
}

void AddressRows::appendColumn(std::string& out, BookColumn column) {
  const AddressMatch& match = *match_;
  switch (column) {
    case BookColumn::kCode:
      // Left empty when `code()` is negative.
      if (match.code() >= 0) AppendHyphenatedCode(out, match.code());
      break;
    case BookColumn::kCandidateCodes:
      for (std::size_t i = 0; i < match.codes.size(); ++i) {
        if (i > 0) out += ' ';
        AppendHyphenatedCode(out, match.codes[i]);
      }
      break;
    case BookColumn::kCodeCount:
      out += std::to_string(match.codes.size());
      break;
    case BookColumn::kMatch:
      out += MatchName(match.kind);
      break;
    case BookColumn::kRest:
      // The clamp keeps `substr` from throwing when `rest` exceeds the length. For example, `rest`
      // 20 on a 15-byte address gives an empty cell.
      out += address_.substr(std::min(match.rest, address_.size()));
      break;
    case BookColumn::kInput:
      out += address_;
      break;
    case BookColumn::kVerdict:
      if (verdict_) out += VerdictName(*verdict_);
      break;
    case BookColumn::kSuggested:
      // Filled only when a code was given, it did not agree, and the match has a code to suggest.
      if (verdict_ && *verdict_ != Verdict::kAgree && match.code() >= 0) {
        AppendHyphenatedCode(out, match.code());
      }
      break;
    case BookColumn::kPrefecture:
      out += shared_.prefecture;
      break;
    case BookColumn::kCity:
      out += shared_.city;
      break;
    case BookColumn::kTown:
      out += shared_.town;
      break;
    case BookColumn::kNote:
      out += shared_.note;
      break;
    case BookColumn::kPrefectureKana:
      out += shared_.prefectureKana;
      break;
    case BookColumn::kCityKana:
      out += shared_.cityKana;
      break;
    case BookColumn::kTownKana:
      out += shared_.townKana;
      break;
    case BookColumn::kOffice:
      out += shared_.office;
      break;
    case BookColumn::kOfficeKana:
      out += shared_.officeKana;
      break;
    case BookColumn::kStreet:
      out += shared_.street;
      break;
    case BookColumn::kJis:
      out += shared_.jis;
      break;
    // These are the columns `IsAddressColumn` rejects; they write nothing.
    case BookColumn::kCount:
    case BookColumn::kCandidates:
    case BookColumn::kStatus:
    case BookColumn::kSuccessor:
      break;
  }
}

}  // namespace quelbin
