// The answers for a sheet's rows: see sheet_answers.h.
#include "convert/sheet_answers.h"

#include <array>
#include <cstdint>

namespace quelbin {
namespace {

using C = BookColumn;

// Business codes answer codes as with --offices, which adds its columns.
BookConverter::Options converterOptions(SheetDirection direction) {
  // Only the codes direction turns on offices; the address direction keeps the converter's default
  // options.
  BookConverter::Options options;
  options.offices = direction == SheetDirection::kCodes;
  return options;
}

// Where a row's answer stands until the text made for a call stops moving:
// in the table (`at` a pointer), or at an offset of the made text.
struct Placed {
  // Exactly one of `at` and `offset` is used. `made` can reallocate as later batches append to it,
  // so an answer inside it is kept as an offset and turned into a pointer only after the last
  // reallocation.
  const char* at = nullptr;
  std::size_t offset = 0;
  std::size_t size = 0;
};

}  // namespace

// Codes get a fixed list of fourteen columns. Addresses get the default columns, and AddColumns
// then adds the extra ones after them.
std::vector<BookColumn> SheetColumns(SheetDirection direction, bool check) {
  if (direction == SheetDirection::kCodes) {
    return {C::kCode,       C::kPrefecture, C::kCity,  C::kTown,           C::kOffice,
            C::kOfficeKana, C::kStreet,     C::kNote,  C::kPrefectureKana, C::kCityKana,
            C::kTownKana,   C::kJis,        C::kCount, C::kCandidates};
  }
  std::vector<BookColumn> columns = DefaultAddressColumns(check);
  AddColumns(columns, {C::kNote, C::kPrefectureKana, C::kCityKana, C::kTownKana, C::kOffice,
                       C::kOfficeKana, C::kStreet, C::kJis, C::kCandidateCodes, C::kCodeCount});
  return columns;
}

std::vector<BookColumn> SheetDefaultColumns(SheetDirection direction, bool check) {
  if (direction == SheetDirection::kCodes) {
    return {C::kCode, C::kPrefecture, C::kCity, C::kTown, C::kOffice, C::kOfficeKana, C::kStreet};
  }
  return DefaultAddressColumns(check);
}

// A cell holding only spaces or tabs is never a header. For addresses `search` is dereferenced
// without a check.
bool LooksLikeHeader(const Sheet& sheet, SheetDirection direction, std::size_t column,
                     const BookConverter& converter, AddressSearch* search) {
  if (sheet.empty()) return false;
  std::string scratch;
  const std::string_view cell = sheet.cell(0, column, scratch);
  if (cell.find_first_not_of(" \t") == std::string_view::npos) return false;
  if (direction == SheetDirection::kCodes) {
    // A cell marked as a number that lost its zeros counts as a code even though code() would
    // reject it.
    return !sheet.droppedZeros(0, column) && converter.code(cell) < 0;
  }
  return search->find(cell).kind == MatchKind::kNone;
}

std::optional<std::size_t> GuessCheckColumn(const Sheet& sheet, std::size_t column, bool header,
                                            const BookConverter& converter) {
  // The row tested is the first one answered, so with a header it is row 1. A sheet with no such
  // row gives none.
  const std::size_t row = header ? 1 : 0;
  if (sheet.rows() <= row) return std::nullopt;
  std::string scratch;
  for (std::size_t c = 0; c < sheet.columns(); ++c) {
    if (c == column) continue;
    // Columns are tried left to right, and the first marked cell or parsable code wins.
    if (sheet.droppedZeros(row, c) || converter.code(sheet.cell(row, c, scratch)) >= 0) return c;
  }
  return std::nullopt;
}

// Members are built in declaration order, so `converter_` and `row_` exist before the direction's
// helpers that take them. For addresses `*index` is dereferenced here.
SheetAnswers::SheetAnswers(const AddressBook& book, const AddressIndex* index,
                           const SheetSettings& settings)
    : settings_(settings),
      converter_(book, converterOptions(settings.direction)),
      row_(SheetColumns(settings.direction, settings.checkColumn.has_value()), OutputFormat::kTsv,
           false) {
  // The codes direction sets only `codeRows_`, and the address direction sets `search_` and
  // `addressRows_`. answer() dispatches on `codeRows_` alone.
  if (settings.direction == SheetDirection::kCodes) {
    codeRows_.emplace(converter_, row_);
  } else {
    search_.emplace(*index);
    addressRows_.emplace(*search_, row_);
  }
}

void SheetAnswers::answer(const Sheet& sheet, std::size_t first, std::size_t count,
                          std::vector<std::string_view>& answers) {
  if (codeRows_) {
    answerCodes(sheet, first, count, answers);
  } else {
    answerAddresses(sheet, first, count, answers);
  }
}

void SheetAnswers::answerCodes(const Sheet& sheet, std::size_t first, std::size_t count,
                               std::vector<std::string_view>& answers) {
  // Each call gets its own text in the deque. Views handed out by earlier calls stay valid.
  std::string& made = made_.emplace_back();
  std::vector<Placed> placed(count);
  std::array<std::int32_t, AnswerRows::kBatch> codes;
  std::array<std::string_view, AnswerRows::kBatch> found;
  std::string scratch;
  // Rows go to the table in chunks of at most kBatch. For count = 2·kBatch + 5 the chunks are
  // kBatch, kBatch and 5.
  for (std::size_t done = 0; done < count;) {
    const std::size_t n = std::min(AnswerRows::kBatch, count - done);
    for (std::size_t i = 0; i < n; ++i) {
      // One scratch is reused: each cell view is consumed by plainCode/code before the next cell
      // overwrites it.
      const std::string_view cell = sheet.cell(first + done + i, settings_.column, scratch);
      // When plainCode fails, code() gives the code.
      if (!converter_.plainCode(cell, codes[i])) codes[i] = converter_.code(cell);
    }
    const std::size_t before = made.size();
    codeRows_->find(std::span(codes.data(), n), found.data(), made);
    for (std::size_t i = 0; i < n; ++i) {
      Placed& p = placed[done + i];
      p.size = found[i].size();
      const auto at = reinterpret_cast<std::uintptr_t>(found[i].data());
      const auto start = reinterpret_cast<std::uintptr_t>(made.data());
      // Answers written by this chunk lie between `before` and the current end of `made`, because
      // `made` is used only after find() returns. The `<=` also accepts an empty answer placed at
      // the end. Anything else points into the table.
      if (at >= start + before && at <= start + made.size()) {
        p.offset = at - start;
      } else {
        p.at = found[i].data();
      }
    }
    done += n;
  }
  // shrink_to_fit may move the buffer, so views are built only after it.
  made.shrink_to_fit();
  answers.reserve(answers.size() + count);
  for (const Placed& p : placed) {
    answers.emplace_back(p.at != nullptr ? p.at : made.data() + p.offset, p.size);
  }
}

void SheetAnswers::answerAddresses(const Sheet& sheet, std::size_t first, std::size_t count,
                                   std::vector<std::string_view>& answers) {
  std::string& made = made_.emplace_back();
  std::vector<std::size_t> starts(count + 1);
  std::string addressScratch;
  std::string givenScratch;
  for (std::size_t i = 0; i < count; ++i) {
    starts[i] = made.size();
    const std::size_t row = first + i;
    const std::string_view address = sheet.cell(row, settings_.column, addressScratch);
    std::optional<std::string_view> given;
    // The check cell uses a second scratch, so a quoted address cell's view in `addressScratch`
    // survives while both are passed to append().
    if (settings_.checkColumn) given = sheet.cell(row, *settings_.checkColumn, givenScratch);
    addressRows_->append(made, address, given);
  }
  // The final start closes the last row's span, so row i is [starts[i], starts[i+1]).
  starts[count] = made.size();
  made.shrink_to_fit();
  answers.reserve(answers.size() + count);
  for (std::size_t i = 0; i < count; ++i) {
    answers.emplace_back(made.data() + starts[i], starts[i + 1] - starts[i]);
  }
}

void AppendGridRow(std::string& out, std::string_view sheetRow, std::string_view answer,
                   std::span<const GridColumn> columns) {
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) out += '\t';
    const GridColumn& c = columns[i];
    // Cells are copied as they stand, quotes included. An index past a row's last cell yields an
    // empty cell.
    out += TsvField(c.answer ? answer : sheetRow, c.index);
  }
}

}  // namespace quelbin
