// A row of answers: see answer_row.h.
#include "convert/answer_row.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "platform/utf8.h"

namespace quelbin {
namespace {

// The first byte of a two-byte character of code page 932.
bool isCp932Lead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Appends the escape of `c`, a byte that JSON does not allow as it is in a
// string: a quote, a backslash or a control character.
void appendJsonEscape(std::string& out, unsigned char c) {
  switch (c) {
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    default: {
      constexpr char kHex[] = "0123456789abcdef";
      const char escaped[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
      out.append(escaped, sizeof escaped);
    }
  }
}

// Bytes from 0x20 up, other than the quote and the backslash, pass through unchanged; that
// includes DEL and every byte of a multi-byte UTF-8 character.
bool needsJsonEscape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

// Appends well-formed UTF-8 `text` as the inside of a JSON string.
void appendJsonUtf8(std::string& out, std::string_view text) {
  // `run` marks the first byte not yet copied, so text between escapes is appended in one piece
  // rather than byte by byte.
  const char* run = text.data();
  const char* const end = run + text.size();
  for (const char* p = run; p < end; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (!needsJsonEscape(c)) continue;
    // The pending run is flushed before the escape so the output keeps the input's order.
    out.append(run, p);
    appendJsonEscape(out, c);
    run = p + 1;
  }
  // The tail after the last escape; with no escapes at all this is the whole text in one append.
  out.append(run, end);
}

// The same for code page 932 text, whose two-byte characters are copied
// whole.
void appendJsonCp932(std::string& out, std::string_view text) {
  // Unlike the UTF-8 path, bytes are copied one at a time, as a trail byte must never be tested on
  // its own.
  const auto* b = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char c = b[i];
    // A lead byte with a following byte of 0x40 or more is taken as one character, so a trail byte
    // of 0x5C is not escaped as a backslash; a lead at the very end, or before a lower byte, is
    // treated as a single byte.
    if (isCp932Lead(c) && i + 1 < n && b[i + 1] >= 0x40) {
      out += static_cast<char>(c);
      out += static_cast<char>(b[++i]);
    } else if (needsJsonEscape(c)) {
      appendJsonEscape(out, c);
    } else {
      out += static_cast<char>(c);
    }
  }
}

// No cp932 flag is passed, so the text is handled as UTF-8, with ill-formed sequences replaced.
void appendJsonString(std::string& out, std::string_view text) {
  out += '"';
  AppendEscaped(out, text, TextEscape::kJson);
  out += '"';
}

// The key is written without escaping, then the colon that the value follows.
void appendJsonKey(std::string& out, std::string_view key) {
  out += '"';
  out += key;
  out += "\":";
}

// One candidate of a code as a JSON object.
void appendCandidate(std::string& out, const BookEntry& e, bool office) {
  // The members' order is the order of the keys in the object.
  const std::pair<std::string_view, std::string_view> members[] = {
      {"prefecture", e.prefecture},
      {"city", e.city},
      {"town", e.town},
      {"note", e.note},
      {"prefecture_kana", e.prefectureKana},
      {"city_kana", e.cityKana},
      {"town_kana", e.townKana},
      {"office", e.office},
      {"office_kana", e.officeKana},
      {"street", e.street},
  };
  // The last three belong to offices only.
  const std::size_t count = office ? std::size(members) : std::size(members) - 3;
  // With `office` false only the first seven members are written; with it true all ten.
  out += '{';
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out += ',';
    appendJsonKey(out, members[i].first);
    appendJsonString(out, members[i].second);
  }
  out += '}';
}

// Quotes the field that `out` holds from `start` on, where CSV or TSV needs
// it: a field is made where it stands, and moved only in the rare case.
void quoteFieldFrom(std::string& out, std::size_t start, char separator) {
  // A view into `out` itself; it must not be used once `out` changes.
  const std::string_view text = std::string_view(out).substr(start);
  if (!CsvFieldNeedsQuotes(text, separator)) return;
  // Copied out before the resize and append, as both change `out` and the view would then read
  // moved or cut text.
  const std::string value(text);
  out.resize(start);
  AppendCsvField(out, value, separator);
}

}  // namespace

// The bitwise ORs evaluate every comparison, so the loop has no early exit and no branch per byte.
bool CsvFieldNeedsQuotes(std::string_view field, char separator) {
  // One pass without a branch per byte.
  bool needs = false;
  for (const char c : field) needs |= (c == separator) | (c == '"') | (c == '\r') | (c == '\n');
  return needs;
}

void AppendCsvField(std::string& out, std::string_view field, char separator) {
  if (!CsvFieldNeedsQuotes(field, separator)) {
    out += field;
    return;
  }
  out += '"';
  AppendEscaped(out, field, TextEscape::kCsv);
  out += '"';
}

// `cp932` matters only for JSON; CSV and plain text are copied byte for byte whatever the
// encoding.
void AppendEscaped(std::string& out, std::string_view text, TextEscape escape, bool cp932) {
  switch (escape) {
    case TextEscape::kNone:
      out += text;
      return;
    case TextEscape::kCsv:
      // Each quote is written twice and the text resumes after it: a"b becomes a""b. substr with
      // npos takes the whole remainder, so the last piece is appended before the return.
      for (;;) {
        const std::size_t quote = text.find('"');
        out.append(text.substr(0, quote));
        if (quote == std::string_view::npos) return;
        out += "\"\"";
        text.remove_prefix(quote + 1);
      }
    case TextEscape::kJson:
      if (cp932) {
        appendJsonCp932(out, text);
      } else if (FirstInvalidUtf8(text) == std::string_view::npos) {
        appendJsonUtf8(out, text);
      } else {
        std::string valid;
        AppendValidUtf8(valid, text);
        appendJsonUtf8(out, valid);
      }
      return;
  }
}

void AppendFieldRow(std::string& out, OutputFormat format, std::span<const RowField> fields) {
  if (format != OutputFormat::kJson) {
    const char separator = format == OutputFormat::kCsv ? ',' : '\t';
    // TSV and CSV rows write every field, repeated names included, each quoted only where its text
    // needs it.
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i > 0) out += separator;
      AppendCsvField(out, fields[i].text, separator);
    }
    return;
  }
  out += '{';
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const RowField& f = fields[i];
    const auto before = fields.begin() + static_cast<std::ptrdiff_t>(i);
    // A name that an earlier field already used is skipped, so the object has no repeated key;
    // this check looks back over all earlier fields for each one.
    if (std::any_of(fields.begin(), before, [&](const RowField& e) { return e.name == f.name; })) {
      continue;
    }
    // Field 0 can never be skipped, so a comma before any later field always follows a written
    // member.
    if (i > 0) out += ',';
    appendJsonKey(out, f.name);
    if (f.number) {
      // A number field goes in unquoted and unescaped, so its text must already be a valid JSON
      // number.
      out += f.text;
    } else {
      appendJsonString(out, f.text);
    }
  }
  out += '}';
}

void AppendFieldNames(std::string& out, OutputFormat format, std::span<const RowField> fields) {
  if (format == OutputFormat::kJson) return;
  const char separator = format == OutputFormat::kCsv ? ',' : '\t';
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += separator;
    out += fields[i].name;
  }
}

// `separator_` is a comma for CSV and a tab otherwise; JSON rows never write it.
AnswerRow::AnswerRow(std::vector<BookColumn> columns, OutputFormat format, bool afterFields)
    : columns_(std::move(columns)),
      format_(format),
      afterFields_(afterFields),
      separator_(format == OutputFormat::kCsv ? ',' : '\t') {
  for (const BookColumn c : columns_) {
    // Repeated columns are dropped, keeping each column's first place, so a JSON object has one
    // key per column.
    if (std::find(jsonColumns_.begin(), jsonColumns_.end(), c) == jsonColumns_.end()) {
      jsonColumns_.push_back(c);
    }
  }
}

void AnswerRow::appendAnswer(std::string& out, const TypedAnswer& answer) const {
  if (format_ != OutputFormat::kJson) {
    if (afterFields_) {
      // After fields, a row without columns adds nothing, so no separator trails the user's
      // fields.
      if (columns_.empty()) return;
      out += separator_;
    }
    appendColumns(out, answer);
    return;
  }
  if (afterFields_) {
    // The row's own fields came first: its object goes on.
    if (!jsonColumns_.empty()) out += ',';
  } else {
    out += '{';
  }
  appendJsonMembers(out, answer);
  out += '}';
}

bool AnswerRow::hasInput() const {
  return std::find(columns_.begin(), columns_.end(), BookColumn::kInput) != columns_.end();
}

// True only when the input is the first column and appears nowhere else; a second input column
// would make the row after it differ from line to line.
bool AnswerRow::inputLeads() const {
  return !columns_.empty() && columns_.front() == BookColumn::kInput &&
         std::find(columns_.begin() + 1, columns_.end(), BookColumn::kInput) == columns_.end();
}

AnswerRow AnswerRow::afterInput() const {
  if (!inputLeads()) return *this;
  // The leading input column is dropped and the row is marked as following fields, so its text
  // begins with the separator or comma that divides it from the input.
  return AnswerRow(std::vector<BookColumn>(columns_.begin() + 1, columns_.end()), format_, true);
}

std::string_view AnswerRow::inputStart() const {
  // After fields, the key follows a comma; otherwise it opens the object.
  if (format_ == OutputFormat::kJson) return afterFields_ ? ",\"input\":" : "{\"input\":";
  return afterFields_ ? std::string_view(format_ == OutputFormat::kCsv ? "," : "\t")
                      : std::string_view();
}

void AnswerRow::appendInput(std::string& out, std::string_view input) const {
  out += inputStart();
  // The input is given as one piece, so its quoting is decided by its own text.
  const FieldForm form = fieldForm([&](auto&& piece) { piece(input); });
  out += form.quote;
  AppendEscaped(out, input, form.escape);
  out += form.quote;
}

void AnswerRow::appendColumns(std::string& out, const TypedAnswer& answer) const {
  // The shared values are worked out once per row, not once per column.
  const BookEntry shared = answer.answer ? answer.answer.shared() : BookEntry{};
  bool first = true;
  for (const BookColumn c : columns_) {
    if (!first) out += separator_;
    first = false;
    // Made where it stands, and quoted afterwards in the rare case it must be.
    const std::size_t start = out.size();
    AppendColumnText(out, c, answer, shared);
    quoteFieldFrom(out, start, separator_);
  }
}

void AnswerRow::appendJsonMembers(std::string& out, const TypedAnswer& answer) const {
  const BookAnswer& found = answer.answer;
  const BookEntry shared = found ? found.shared() : BookEntry{};
  std::string value;
  bool first = true;
  for (const BookColumn c : jsonColumns_) {
    if (!first) out += ',';
    first = false;
    appendJsonKey(out, ColumnName(c));
    // count is written as a bare JSON number, 0 when nothing was found.
    if (c == BookColumn::kCount) {
      out += std::to_string(found ? found.count() : 0);
    } else if (c == BookColumn::kCandidates) {
      out += '[';
      for (std::size_t i = 0; found && i < found.count(); ++i) {
        if (i > 0) out += ',';
        // For an office answer each candidate also carries the office name, its kana and its
        // street.
        appendCandidate(out, found.entry(i), answer.office);
      }
      out += ']';
    } else {
      value.clear();
      AppendColumnText(value, c, answer, shared);
      appendJsonString(out, value);
    }
  }
}

// Follows the same layout as appendAnswer, but each column's text comes from the callback.
void AnswerRow::appendValues(std::string& out, const ColumnText& text) const {
  if (format_ != OutputFormat::kJson) {
    if (afterFields_) {
      if (columns_.empty()) return;
      out += separator_;
    }
    bool first = true;
    for (const BookColumn c : columns_) {
      if (!first) out += separator_;
      first = false;
      const std::size_t start = out.size();
      text(out, c);
      quoteFieldFrom(out, start, separator_);
    }
    return;
  }
  if (afterFields_) {
    if (!jsonColumns_.empty()) out += ',';
  } else {
    out += '{';
  }
  std::string value;
  bool first = true;
  for (const BookColumn c : jsonColumns_) {
    if (!first) out += ',';
    first = false;
    appendJsonKey(out, ColumnName(c));
    // Both counts are taken as numbers and appended unquoted; every other column is collected and
    // escaped as a string.
    if (c == BookColumn::kCount || c == BookColumn::kCodeCount) {
      text(out, c);
    } else {
      value.clear();
      text(value, c);
      appendJsonString(out, value);
    }
  }
  out += '}';
}

void AnswerRow::appendHeader(std::string& out) const {
  if (!hasHeader()) return;
  // After fields every name, the first included, is preceded by the separator.
  bool first = !afterFields_;
  for (const BookColumn c : columns_) {
    if (!first) out += separator_;
    first = false;
    out += ColumnName(c);
  }
}

std::string_view AnswerRow::fieldsStart() const {
  return format_ == OutputFormat::kJson ? "{\"row\":[" : "";
}

std::string_view AnswerRow::fieldsEnd() const { return format_ == OutputFormat::kJson ? "]" : ""; }

bool AnswerRow::appendQuoteFreeRecord(std::string& out, std::string_view record) const {
  if (format_ == OutputFormat::kJson) return false;
  // In TSV a tab inside the record would become a field boundary once the commas are turned into
  // tabs, so such a record is refused.
  if (format_ == OutputFormat::kTsv && record.find('\t') != std::string_view::npos) return false;
  const std::size_t start = out.size();
  out += record;
  // Only the newly appended bytes are rewritten; CSV keeps its commas.
  if (separator_ != ',')
    std::replace(out.begin() + static_cast<std::ptrdiff_t>(start), out.end(), ',', separator_);
  return true;
}

void AnswerRow::appendPadding(std::string& out, std::size_t fields, std::size_t width) const {
  if (format_ == OutputFormat::kJson || columns_.empty() || fields >= width) return;
  // A row of `fields` fields holds fields-1 separators, so width-fields more give it `width`
  // fields: with 2 fields and width 5, three are appended.
  out.append(width - fields, separator_);
}

// made_ is built from row_, which is declared, and therefore set, before it.
AnswerRows::AnswerRows(const BookConverter& converter, AnswerRow row, Encoder encoder,
                       std::string_view rowEnd)
    : converter_(converter),
      row_(std::move(row)),
      made_(row_.afterInput()),
      eachInput_(row_.hasInput() && !row_.inputLeads()),
      encoder_(std::move(encoder)),
      rowEnd_(rowEnd) {}

bool AnswerRows::append(std::string& out, std::int32_t code) {
  TypedAnswer answer;
  // A negative code leaves the default answer, which is the answer for something that is not a
  // code.
  if (code >= 0) answer = converter_.answerFor(code);
  return make(out, answer);
}

bool AnswerRows::make(std::string& out, const TypedAnswer& answer) {
  bool held = true;
  if (!encoder_) {
    // UTF-8 output takes the text where it is made.
    made_.appendAnswer(out, answer);
  } else {
    utf8_.clear();
    made_.appendAnswer(utf8_, answer);
    held = encoder_(out, utf8_);
  }
  // The row end is appended even when encoding failed; callers then throw the whole appended text
  // away.
  out += rowEnd_;
  return held;
}

bool AnswerRows::appendNotHeld(std::string& out, std::int32_t code) {
  // The templates are built on the first call only and reused after that.
  if (!notHeldMade_) {
    notHeldMade_ = true;
    noCodeHeld_ = make(noCode_, TypedAnswer());
    // Two such answers side by side show where the digits stand.
    TypedAnswer zeros;
    zeros.code = 0;
    TypedAnswer ones;
    ones.code = 1111111;
    std::string other;
    unknownHeld_ = make(unknown_, zeros) && make(other, ones) && other.size() == unknown_.size();
    for (std::size_t i = 0; unknownHeld_ && i < other.size(); ++i) {
      if (other[i] != unknown_[i]) unknownDigits_.push_back(i);
    }
    unknownHeld_ = unknownHeld_ && unknownDigits_.size() % 7 == 0;
  }
  if (code < 0) {
    out += noCode_;
    return noCodeHeld_;
  }
  // Codes of more than seven digits, or a template that could not be built, are made in full.
  if (!unknownHeld_ || code > 9999999) {
    TypedAnswer answer;
    answer.code = code;
    return make(out, answer);
  }
  char digits[7];
  // Digits are filled from the right with zero padding: 42 gives 0000042; position k of the
  // template takes digit k mod 7.
  for (int k = 6; k >= 0; --k, code /= 10) digits[k] = static_cast<char>('0' + code % 10);
  const std::size_t start = out.size();
  out += unknown_;
  for (std::size_t k = 0; k < unknownDigits_.size(); ++k) {
    out[start + unknownDigits_[k]] = digits[k % 7];
  }
  return true;
}

void AnswerRows::find(std::span<const std::int32_t> codes, std::string_view* found,
                      std::string& made) {
  Lookup lookup;
  // Both halves run back to back, so nothing is prefetched ahead of time.
  startFind(codes, lookup);
  endFind(codes, lookup, found, made);
}

void AnswerRows::startFind(std::span<const std::int32_t> codes, Lookup& lookup) {
  // Rows that need their input are never looked up in the table.
  if (eachInput_) {
    lookup.inTable = false;
    return;
  }
  // The table is attempted once, after 4096 codes have been answered directly; tableTried_ keeps a
  // failed build from being tried again.
  if (!tableTried_ && directCodes_ >= kDirectCodes) {
    tableTried_ = true;
    buildTable();
  }
  lookup.inTable = table_.has_value();
  if (table_) {
    table_->startFind(codes, lookup.table);
  } else {
    // Codes are counted only while no table exists.
    directCodes_ += codes.size();
  }
}

void AnswerRows::endFind(std::span<const std::int32_t> codes, const Lookup& lookup,
                         std::string_view* found, std::string& made,
                         std::span<const std::string_view> inputs) {
  const std::size_t n = codes.size();
  if (eachInput_) {
    endFindEach(codes, found, made, inputs);
    return;
  }
  if (lookup.inTable) {
    table_->endFind(codes, lookup.table, found);
  } else {
    // Without the table every view starts null and every answer is made below.
    std::fill_n(found, n, std::string_view());
  }
  // What the table does not give is made; where, is known once all is made,
  // as `made` may move meanwhile.
  constexpr std::size_t kUnheld = SIZE_MAX;
  // Sized kBatch, so `codes` must hold at most kBatch entries.
  std::array<std::size_t, kBatch> start;
  std::array<std::size_t, kBatch> size;
  for (std::size_t i = 0; i < n; ++i) {
    if (found[i].data() != nullptr) continue;
    start[i] = made.size();
    bool held = true;
    // With a table, a code it lacks is one the book does not hold, unless unheld_ lists it; unheld
    // codes are made so that their encoding failure shows again.
    if (codes[i] < 0 ||
        (lookup.inTable && !std::binary_search(unheld_.begin(), unheld_.end(), codes[i]))) {
      // Not a code, or not in the table: one the book does not hold.
      held = appendNotHeld(made, codes[i]);
    } else {
      held = make(made, converter_.answerFor(codes[i]));
    }
    if (!held) {
      // The failed answer's text is cut off and its view stays null.
      made.resize(start[i]);
      start[i] = kUnheld;
    }
    size[i] = made.size() - start[i];
  }
  // Views are taken only after every append, as `made` may move its buffer while it grows.
  for (std::size_t i = 0; i < n; ++i) {
    if (found[i].data() != nullptr || start[i] == kUnheld) continue;
    found[i] = std::string_view(made).substr(start[i], size[i]);
  }
}

void AnswerRows::endFindEach(std::span<const std::int32_t> codes, std::string_view* found,
                             std::string& made, std::span<const std::string_view> inputs) {
  const std::size_t n = codes.size();
  constexpr std::size_t kUnheld = SIZE_MAX;
  std::array<std::size_t, kBatch> start;
  for (std::size_t i = 0; i < n; ++i) {
    start[i] = made.size();
    TypedAnswer answer;
    if (codes[i] >= 0) answer = converter_.answerFor(codes[i]);
    // Codes with no matching input keep an empty input.
    if (i < inputs.size()) answer.input = inputs[i];
    if (!make(made, answer)) {
      made.resize(start[i]);
      start[i] = kUnheld;
    }
  }
  std::size_t end = made.size();
  // Walking backwards, each answer ends where the next held one starts; failed answers were cut
  // away, so they leave no gap.
  for (std::size_t i = n; i-- > 0;) {
    if (start[i] == kUnheld) {
      found[i] = {};
      continue;
    }
    found[i] = std::string_view(made).substr(start[i], end - start[i]);
    end = start[i];
  }
}

void AnswerRows::buildTable() {
  // Every code the book answers, in ascending order: the area codes, with
  // offices allowed the office codes that no area holds, and the codes that
  // answer beyond the book (those of an earlier month's lists).
  const AddressBook& book = converter_.book();
  const std::span<const std::int32_t> more = converter_.moreCodes();
  CodeLineTable table;
  std::string& text = table.text();
  const std::size_t areas = book.areaCodeCount();
  // Office codes are included only when the converter answers for offices.
  const std::size_t offices = converter_.offices() ? book.officeCodeCount() : 0;
  const std::size_t total = areas + offices + more.size();
  // Room for all it may hold, never moved: memory is taken only as the text
  // reaches it.
  text.reserve(kTableBudget);
  table.reserve(total);
  std::size_t made = 0;
  bool tooLarge = false;
  auto add = [&](std::int32_t code) {
    const std::size_t start = text.size();
    // Room for one more answer of any likely length.
    if (start + (std::size_t{1} << 20) > kTableBudget) {
      tooLarge = true;
      return;
    }
    // An eighth of the way, the rest is foreseen.
    if (++made == total / 8 && start / made * total > kTableBudget) {
      tooLarge = true;
      return;
    }
    if (!make(text, converter_.answerFor(code))) {
      text.resize(start);
      // Codes arrive in ascending order, so unheld_ stays sorted for the binary search in endFind.
      unheld_.push_back(code);
      return;
    }
    table.addCode(code, start);
  };
  std::size_t a = 0;
  std::size_t o = 0;
  std::size_t m = 0;
  // A three-way merge of ascending lists; the lowest code is taken each round.
  while ((a < areas || o < offices || m < more.size()) && !tooLarge) {
    // The lowest code of the three, once (for a code the book holds as an
    // area and an office, the area answers).
    std::int32_t code = INT32_MAX;
    if (a < areas) code = std::min(code, book.areaCode(a));
    if (o < offices) code = std::min(code, book.officeCode(o));
    if (m < more.size()) code = std::min(code, more[m]);
    // Every list holding the code moves past it, so a code held twice is added once.
    if (a < areas && book.areaCode(a) == code) ++a;
    if (o < offices && book.officeCode(o) == code) ++o;
    if (m < more.size() && more[m] == code) ++m;
    add(code);
  }
  // The table is kept only if every code fitted and finish succeeds; otherwise unheld_ is cleared,
  // as every answer will then be made directly.
  if (!tooLarge && table.finish()) {
    table_ = std::move(table);
  } else {
    unheld_.clear();
  }
}

}  // namespace quelbin
