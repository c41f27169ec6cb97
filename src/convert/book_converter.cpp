// The address book's answers for typed codes: see book_converter.h.
#include "convert/book_converter.h"

#include <array>
#include <utility>

#include "platform/numbers.h"

namespace quelbin {
namespace {

// Separator between the entries of a column that lists every candidate or office of one answer;
// appendJoined writes it before each entry after the first.
constexpr std::string_view kJoin = "／";

// Name table read by both ColumnName and ColumnNamed, so the names --columns accepts match the
// names written; a BookColumn missing here gets an empty name and cannot be parsed.
constexpr std::array<std::pair<BookColumn, std::string_view>, 23> kColumnNames = {{
    {BookColumn::kCode, "code"},
    {BookColumn::kPrefecture, "prefecture"},
    {BookColumn::kCity, "city"},
    {BookColumn::kTown, "town"},
    {BookColumn::kNote, "note"},
    {BookColumn::kPrefectureKana, "prefecture_kana"},
    {BookColumn::kCityKana, "city_kana"},
    {BookColumn::kTownKana, "town_kana"},
    {BookColumn::kCount, "count"},
    {BookColumn::kCandidates, "candidates"},
    {BookColumn::kOffice, "office"},
    {BookColumn::kOfficeKana, "office_kana"},
    {BookColumn::kStreet, "street"},
    {BookColumn::kJis, "jis"},
    {BookColumn::kCandidateCodes, "candidate_codes"},
    {BookColumn::kCodeCount, "code_count"},
    {BookColumn::kMatch, "match"},
    {BookColumn::kRest, "rest"},
    {BookColumn::kVerdict, "verdict"},
    {BookColumn::kSuggested, "suggested"},
    {BookColumn::kStatus, "status"},
    {BookColumn::kSuccessor, "successor"},
    {BookColumn::kInput, "input"},
}};

// What one character of a typed code is.
enum class Glyph { kDigit, kDash, kBlank, kPostalMark, kOther };

// Reads the character at `text[i]`, advancing `i`; sets `digit` for a digit.
Glyph readGlyph(std::string_view text, std::size_t& i, int& digit) {
  // Yields the byte k places past i, or 0 past the end, so a character cut off at the end of the
  // text fails the checks below instead of reading beyond the text.
  const auto byte = [&](std::size_t k) {
    return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0u;
  };
  const unsigned b0 = byte(0);
  // An ASCII byte is one character; only digits, '-', space and tab mean anything, every other
  // ASCII byte is kOther.
  if (b0 < 0x80) {
    ++i;
    if (b0 >= '0' && b0 <= '9') {
      digit = static_cast<int>(b0 - '0');
      return Glyph::kDigit;
    }
    if (b0 == '-') return Glyph::kDash;
    if (b0 == ' ' || b0 == '\t') return Glyph::kBlank;
    return Glyph::kOther;
  }
  // Every other character that counts is three bytes long.
  const unsigned b1 = byte(1);
  const unsigned b2 = byte(2);
  // Builds the code point of a three-byte UTF-8 sequence; e.g. bytes EF BC 91 give 0xFF11, the
  // full-width 1, read below as digit 1.
  const unsigned cp = ((b0 & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F);
  // Needs a 1110xxxx lead byte, two 10xxxxxx continuation bytes and a code point of at least
  // 0x800, so an overlong form is not taken; anything else, a four-byte character included, skips
  // one byte as kOther, which makes TypedCode refuse the text.
  const bool threeBytes =
      (b0 & 0xF0) == 0xE0 && (b1 & 0xC0) == 0x80 && (b2 & 0xC0) == 0x80 && cp >= 0x800;
  if (!threeBytes) {
    ++i;
    return Glyph::kOther;
  }
  i += 3;
  if (cp >= 0xFF10 && cp <= 0xFF19) {  // full-width digits
    digit = static_cast<int>(cp - 0xFF10);
    return Glyph::kDigit;
  }
  switch (cp) {
    case 0x2010:  // hyphen
    case 0x2011:  // non-breaking hyphen
    case 0x2012:  // figure dash
    case 0x2013:  // en dash
    case 0x2014:  // em dash
    case 0x2015:  // horizontal bar
    case 0x2212:  // minus sign
    case 0x30FC:  // prolonged sound mark, often typed for a dash
    case 0xFF0D:  // full-width hyphen-minus
    case 0xFF70:  // half-width prolonged sound mark
      return Glyph::kDash;
    // The ideographic space counts as a blank, like space and tab.
    case 0x3000:
      return Glyph::kBlank;
    case 0x3012:
      return Glyph::kPostalMark;
    default:
      return Glyph::kOther;
  }
}

// The offset of the first character from `i` on that is not a blank.
std::size_t skipBlanks(std::string_view text, std::size_t i) {
  // The digit is not needed here; it only gives readGlyph somewhere to write.
  int digit = 0;
  // next advances only past blanks, so i stops at the start of the first non-blank character, or
  // at text.size() when only blanks remain.
  for (std::size_t next = i; i < text.size(); i = next) {
    if (readGlyph(text, next, digit) != Glyph::kBlank) break;
  }
  return i;
}

// The text inside the quotes of a cell written ="..." (blanks around it
// allowed), or nothing when `text` is not one.
std::optional<std::string_view> quotedFormulaText(std::string_view text) {
  const std::size_t start = skipBlanks(text, 0);
  // E.g. ` ="0600000" ` gives start 1 and close 10, and the text returned is 0600000.
  if (text.substr(start, 2) != "=\"") return std::nullopt;
  const std::size_t close = text.rfind('"');
  // The last quote must come after the opening one and be followed only by blanks; a lone `="` has
  // close equal to start + 1 and is refused.
  if (close < start + 2 || skipBlanks(text, close + 1) != text.size()) return std::nullopt;
  return text.substr(start + 2, close - start - 2);
}

// One candidate's full address, its parts written back to back with nothing between them.
void appendCandidate(std::string& out, const BookEntry& e) {
  out += e.prefecture;
  out += e.city;
  out += e.town;
  out += e.street;
}

// field is any callable taking (out, entry), so one loop serves candidates, offices and office
// readings; an answer with no entries appends nothing.
template <typename Field>
void appendJoined(std::string& out, const BookAnswer& answer, Field field) {
  for (std::size_t i = 0; i < answer.count(); ++i) {
    if (i > 0) out += kJoin;
    field(out, answer.entry(i));
  }
}

}  // namespace

std::optional<std::int32_t> TypedCode(std::string_view text, bool restoreZero) {
  // A quoted-formula cell is replaced by the text inside its quotes, which is then parsed like any
  // other text.
  if (const auto inner = quotedFormulaText(text)) text = *inner;
  std::int32_t value = 0;
  int digits = 0;
  bool started = false;     // a digit, dash or the postal mark was seen
  bool blankAfter = false;  // blanks after the code: only blanks may follow
  bool markSeen = false;
  std::size_t i = 0;
  while (i < text.size()) {
    int digit = 0;
    switch (readGlyph(text, i, digit)) {
      case Glyph::kBlank:
        // Blanks before the code are skipped; a blank after it closes the code, so any later digit
        // or dash refuses the text, except a blank right after a lone 〒, so "〒 123-4567" is read.
        if (started && !(markSeen && digits == 0)) blankAfter = true;
        break;
      case Glyph::kPostalMark:
        // A mark after a digit or dash, or a second mark, refuses the text.
        if (started) return std::nullopt;
        started = markSeen = true;
        break;
      case Glyph::kDigit:
        // Refusing an eighth digit keeps value at no more than 9999999, so it cannot overflow.
        if (blankAfter || ++digits > 7) return std::nullopt;
        value = value * 10 + digit;
        started = true;
        break;
      case Glyph::kDash:
        // Dashes may fall anywhere among the digits, "1-2-3-4567" included, but not after the
        // blank that closed the code.
        if (blankAfter) return std::nullopt;
        started = true;
        break;
      case Glyph::kOther:
        return std::nullopt;
    }
  }
  // Typed leading zeros are digits, so "0010000" has seven; with restoreZero, "10000" has five and
  // gives value 10000, the code 001-0000.
  if (digits == 7 || (restoreZero && (digits == 5 || digits == 6))) return value;
  return std::nullopt;
}

bool RestoreDroppedZeros(std::string_view number, std::string& code) {
  // Counts the leading ASCII digits; e.g. "10000.0" has 5, leaving rest ".0".
  std::size_t digits = 0;
  while (digits < number.size() && number[digits] >= '0' && number[digits] <= '9') ++digits;
  // The digit count is tested first, so an empty number returns before number[0] is read; a
  // leading zero refuses the number.
  if (digits < 5 || digits > 6 || number[0] == '0') return false;
  std::string_view rest = number.substr(digits);
  if (!rest.empty()) {
    // Allows only a point followed by zeros alone: "10000.0" and "10000.00" pass, "10000." and
    // "10000.5" do not.
    if (rest[0] != '.' || rest.size() == 1) return false;
    for (const char c : rest.substr(1)) {
      if (c != '0') return false;
    }
  }
  // Pads to seven digits: five digits get "00", six get "0", so "123456" becomes "0123456".
  code.assign(7 - digits, '0');
  code += number.substr(0, digits);
  return true;
}

std::string_view ColumnName(BookColumn column) {
  for (const auto& [c, name] : kColumnNames) {
    if (c == column) return name;
  }
  return {};
}

std::optional<BookColumn> ColumnNamed(std::string_view name) {
  for (const auto& [c, n] : kColumnNames) {
    if (n == name) return c;
  }
  return std::nullopt;
}

std::optional<std::vector<BookColumn>> ParseColumns(std::string_view list, std::string& unknown) {
  std::vector<BookColumn> columns;
  for (;;) {
    // Each comma-separated name must be known, so an empty list, an empty name between commas or a
    // trailing comma stops with `unknown` empty; repeated names are kept.
    const std::size_t comma = list.find(',');
    const std::string_view name = list.substr(0, comma);
    const auto column = ColumnNamed(name);
    if (!column) {
      unknown = std::string(name);
      return std::nullopt;
    }
    columns.push_back(*column);
    if (comma == std::string_view::npos) return columns;
    list.remove_prefix(comma + 1);
  }
}

void AddColumns(std::vector<BookColumn>& columns, const std::vector<BookColumn>& more) {
  for (const BookColumn c : more) {
    bool present = false;
    // The check runs against the growing list, so a name repeated within `more` is also added
    // once.
    for (const BookColumn have : columns) present |= have == c;
    if (!present) columns.push_back(c);
  }
}

TypedAnswer BookConverter::answerFor(std::optional<std::int32_t> code) const {
  TypedAnswer a;
  a.code = code;
  // Without a code the answer stays not found, with status kUnknown and no change.
  if (!a.code) return a;
  // The status and change are looked up apart from the book, so a code removed since the earlier
  // month still gets them when the book holds nothing for it.
  if (options_.since != nullptr) {
    a.status = options_.since->status(*a.code);
    a.change = options_.since->find(*a.code);
  }
  a.answer = book_.areas(*a.code);
  // Offices are asked only when no area holds the code, and office is set only when that lookup
  // found something, marking which kind the answer lists.
  if (!a.answer && options_.offices) {
    a.answer = book_.offices(*a.code);
    a.office = a.answer.found();
  }
  return a;
}

void AppendColumnText(std::string& out, BookColumn column, const TypedAnswer& a) {
  // Only columns read from the answer's shared parts pay for shared(); the excluded ones get an
  // empty BookEntry, which they never read.
  const bool shared = a.answer && column != BookColumn::kCode && column != BookColumn::kCount &&
                      column != BookColumn::kCandidates && column != BookColumn::kOffice &&
                      column != BookColumn::kOfficeKana && column != BookColumn::kStatus &&
                      column != BookColumn::kSuccessor && column != BookColumn::kInput;
  AppendColumnText(out, column, a, shared ? a.answer.shared() : BookEntry{});
}

void AppendColumnText(std::string& out, BookColumn column, const TypedAnswer& a,
                      const BookEntry& shared) {
  // Code, count, status, successor and input are written before the found check, so a code not in
  // the book still shows its status and a count of "0".
  if (column == BookColumn::kCode) {
    if (a.code) AppendHyphenatedCode(out, *a.code);
    return;
  }
  if (column == BookColumn::kCount) {
    out += std::to_string(a.answer ? a.answer.count() : 0);
    return;
  }
  if (column == BookColumn::kStatus) {
    if (a.code) out += CodeStatusName(a.status);
    return;
  }
  if (column == BookColumn::kSuccessor) {
    if (a.change != nullptr) AppendSuccessors(out, a.change->successors);
    return;
  }
  if (column == BookColumn::kInput) {
    out += a.input;
    return;
  }
  // Every remaining column is empty for an answer not found.
  if (!a.answer) return;
  const BookAnswer& answer = a.answer;
  switch (column) {
    case BookColumn::kCandidates:
      appendJoined(out, answer, appendCandidate);
      return;
    case BookColumn::kOffice:
      // The office columns are filled only when the answer lists offices.
      if (a.office) {
        appendJoined(out, answer, [](std::string& o, const BookEntry& e) { o += e.office; });
      }
      return;
    case BookColumn::kOfficeKana:
      if (a.office) {
        appendJoined(out, answer, [](std::string& o, const BookEntry& e) { o += e.officeKana; });
      }
      return;
    default:
      break;
  }
  // The other area columns write the value every record of the answer shares; the address search's
  // columns fall to default and add nothing here.
  switch (column) {
    case BookColumn::kPrefecture:
      out += shared.prefecture;
      break;
    case BookColumn::kCity:
      out += shared.city;
      break;
    case BookColumn::kTown:
      out += shared.town;
      break;
    case BookColumn::kNote:
      out += shared.note;
      break;
    case BookColumn::kPrefectureKana:
      out += shared.prefectureKana;
      break;
    case BookColumn::kCityKana:
      out += shared.cityKana;
      break;
    case BookColumn::kTownKana:
      out += shared.townKana;
      break;
    case BookColumn::kStreet:
      out += shared.street;
      break;
    case BookColumn::kJis:
      out += shared.jis;
      break;
    default:
      break;
  }
}

}  // namespace quelbin
