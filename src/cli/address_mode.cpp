// quelbin-cli's address search: each line (or a CSV record's column) an
// address written as people write it, answered with the code it decides and
// how, from the address book's areas and offices; with --check-column, the
// code given beside it checked against it.
#include <ostream>
#include <string>
#include <vector>

#include "cli/book_stream.h"
#include "cli/cli.h"
#include "cli/messages.h"
#include "cli/modes.h"
#include "cli/terminal_status_line.h"
#include "convert/address_rows.h"
#include "convert/address_search.h"
#include "data/address_book.h"
#include "data/address_index.h"

namespace quelbin {

UsageError FinishAddress(CliOptions& options) {
  if (UsageError clash = CheckOutputSettings(options.stream)) return clash;
  if (options.columnsError) return options.columnsError;
  const bool check = options.stream.checkColumn > 0;
  if (check && options.stream.csvColumn == 0) {
    return "--check-column needs --csv-column (the column of the address)";
  }
  std::vector<BookColumn> columns = options.columns.value_or(DefaultAddressColumns(check));
  for (const BookColumn c : columns) {
    if (!IsAddressColumn(c)) {
      return "the column '" + std::string(ColumnName(c)) +
             "' is not an answer of --address (code_count and candidate_codes are)";
    }
    if (!check && (c == BookColumn::kVerdict || c == BookColumn::kSuggested)) {
      return "the column '" + std::string(ColumnName(c)) + "' needs --check-column";
    }
  }
  if (options.kana) {
    AddColumns(columns,
               {BookColumn::kPrefectureKana, BookColumn::kCityKana, BookColumn::kTownKana});
  }
  if (options.book.offices) {
    AddColumns(columns, {BookColumn::kOffice, BookColumn::kOfficeKana, BookColumn::kStreet});
  }
  options.stream.columns = std::move(columns);
  return std::nullopt;
}

int RunAddress(const CliRun& run) {
  const CliOptions& options = run.options;
  TerminalStatusLine status(run.err, run.errIsTerminal && !options.quiet);
  AddressBook book;
  // Offices answer addresses too: the business-code list is always read.
  if (const auto stop = OpenRunBook(run, status, book, true)) return *stop;
  AddressIndex index;
  if (const Status loaded = LoadAddressIndex(book, index); !loaded.ok()) {
    PrintMessage(run.err, loaded.message() + " (--rebuild makes it again from the lists)");
    return kExitData;
  }
  AddressSearch search(index);
  const BookConverter converter(book, options.book);
  BookStream stream(converter, options.stream, run.out, run.err, &search);
  return RunBookStream(run, stream);
}

}  // namespace quelbin
