// The richer answers' streaming: see book_stream.h.
#include "cli/book_stream.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <ostream>
#include <span>
#include <utility>

#include "cli/fd_stream.h"
#include "platform/cp932.h"
#include "platform/utf8.h"

namespace quelbin {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::size_t kNone = std::string_view::npos;

// Input is converted and escaped this much at a time, so that a huge field
// never needs several copies of itself.
constexpr std::size_t kPiece = 64 * 1024;

// No typed code is longer; a longer text is not read as one.
constexpr std::size_t kLongestCode = 1024;

constexpr std::string_view kResave = "save the sheet as \"CSV UTF-8\" or \"CSV\" and try again";

Json candidateJson(const BookEntry& e, bool office) {
  Json c;
  c["prefecture"] = e.prefecture;
  c["city"] = e.city;
  c["town"] = e.town;
  c["note"] = e.note;
  c["prefecture_kana"] = e.prefectureKana;
  c["city_kana"] = e.cityKana;
  c["town_kana"] = e.townKana;
  if (office) {
    c["office"] = e.office;
    c["office_kana"] = e.officeKana;
    c["street"] = e.street;
  }
  return c;
}

// The first byte of a two-byte character of code page 932.
bool isCp932Lead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Where to cut `bytes` (longer than `want`) near `want` without cutting a
// character in two.
std::size_t cutPoint(std::string_view bytes, std::size_t want, bool cp932) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  if (cp932) {
    std::size_t i = 0;
    while (i < want) i += isCp932Lead(b[i]) ? 2 : 1;
    return std::min(i, bytes.size());
  }
  std::size_t i = want;
  while (i > want - 3 && (b[i] & 0xC0) == 0x80) --i;
  return (b[i] & 0xC0) == 0x80 ? want : i;
}

// Appends `text` as the inside of a JSON string, escaped as nlohmann::json
// escapes it. In code page 932 a two-byte character is copied whole: its
// second byte may be a backslash.
void appendJsonText(std::string& out, std::string_view text, bool cp932) {
  const auto* b = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char c = b[i];
    if (cp932 && isCp932Lead(c) && i + 1 < n && b[i + 1] >= 0x40) {
      out += static_cast<char>(c);
      out += static_cast<char>(b[++i]);
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
          out += escaped;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
}

// The line breaks in `bytes` (LF, CR LF or a lone CR each one).
std::size_t lineBreaks(std::string_view bytes) {
  std::size_t breaks = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n')))
      ++breaks;
  }
  return breaks;
}

}  // namespace

BookStream::BookStream(const BookConverter& converter, const Settings& settings, std::ostream& out,
                       std::ostream& err)
    : converter_(converter),
      settings_(settings),
      out_(out),
      err_(err),
      separator_(settings.format == OutputFormat::kCsv ? ',' : '\t'),
      lineEnd_(settings.crlf ? "\r\n" : "\n"),
      reader_(settings.csvColumn > 0 ? InputReader::Cut::kCsvRecords : InputReader::Cut::kLines,
              settings.csvColumn > 0 ? kLongestRecord : InputReader::kLongestLine) {
  output_.reserve(InputReader::kBlockSize + 64 * 1024);
}

bool BookStream::convert(std::streambuf& in, std::string_view name) {
  if (failed_) return false;
  name_ = name;
  encoding_ = settings_.inputEncoding;
  firstOfFile_ = true;
  warnedBytes_ = false;
  if (!started_) writeStart();
  try {
    reader_.read(
        in, [this](const InputLine& line) { return takeLine(line); }, [this] { return flush(); });
  } catch (const LineTooLong& e) {
    if (settings_.csvColumn == 0) throw;
    if (!flush()) return false;
    failed_ = true;
    error_ = name_ + ": line " + std::to_string(e.line) + ": a CSV record longer than " +
             std::to_string(kLongestRecord >> 20) +
             " MiB begins here (a quote that is never closed?); the rows before it are written";
    return false;
  }
  return flush();
}

bool BookStream::finish() {
  if (!started_) writeStart();
  if (longRows_ > 0 && !longWarned_) {
    longWarned_ = true;
    err_ << "quelbin-cli: " << firstLongRow_ << ": ";
    if (longRows_ == 1) {
      err_ << "this row has";
    } else {
      err_ << "this row and " << longRows_ - 1 << " more have";
    }
    err_ << " more fields than the " << (settings_.header ? "header" : "first row") << " ("
         << width_ << "); " << (longRows_ == 1 ? "its" : "their") << " answer columns follow "
         << (longRows_ == 1 ? "its" : "their") << " own fields\n";
  }
  return flush();
}

void BookStream::writeStart() {
  started_ = true;
  if (settings_.bom && !settings_.outputCp932) output_ += "\xEF\xBB\xBF";
  // With CSV input the header follows the input's own header row.
  if (settings_.header && settings_.csvColumn == 0) {
    beginRow(0);
    writeHeader({}, true);
  }
}

bool BookStream::takeLine(const InputLine& line) {
  if (failed_) return true;
  // What a byte order mark alone leaves: nothing.
  if (line.last && line.text.empty()) return true;
  if (firstOfFile_ && refused(line)) return true;
  const bool high = HasHighByte(line.text);
  if (high) {
    if (!chooseEncoding(line)) return false;
    checkBytes(line.text, line.number);
  }
  const bool first = std::exchange(firstOfFile_, false);
  if (settings_.csvColumn == 0) {
    takePlain(line, high);
  } else {
    takeRecord(line, first);
  }
  return true;
}

bool BookStream::refused(const InputLine& line) {
  const std::string_view text = line.text;
  std::string why;
  if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) {
    why = "this is a UTF-16 text (Excel's \"Unicode Text\")";
  } else if (settings_.csvColumn > 0) {
    const std::string_view firstLine = text.substr(0, text.find_first_of("\r\n"));
    if (firstLine.find('\t') != kNone && firstLine.find(',') == kNone) {
      why = "this is tab-separated text, not CSV (its first line has tabs and no commas)";
    }
  }
  if (why.empty()) return false;
  failed_ = true;
  error_ = name_ + ": " + why + "; " + std::string(kResave);
  return true;
}

bool BookStream::chooseEncoding(const InputLine& line) {
  if (encoding_ != InputEncoding::kAuto) return true;
  // ASCII reads the same either way, so nothing had to wait for this. The
  // choice is made once, from what follows.
  if (!line.restIsAll && line.rest.size() < kSniffSize && !settings_.lineBuffered) return false;
  const std::string_view sample = line.rest.substr(0, kSniffSize);
  const bool cut = sample.size() < line.rest.size() || !line.restIsAll;
  encoding_ = ChooseTextEncoding(sample, cut) == TextEncoding::kUtf8 ? InputEncoding::kUtf8
                                                                     : InputEncoding::kCp932;
  return true;
}

void BookStream::checkBytes(std::string_view bytes, std::size_t line) {
  if (warnedBytes_) return;
  const bool cp932 = encoding_ == InputEncoding::kCp932;
  const std::size_t bad = cp932 ? FirstInvalidCp932(bytes) : FirstInvalidUtf8(bytes);
  if (bad == kNone) return;
  warnedBytes_ = true;
  const char* const encoding = cp932 ? "code page 932" : "UTF-8";
  err_ << "quelbin-cli: " << name_ << ": line " << line + lineBreaks(bytes.substr(0, bad))
       << ": not valid " << encoding << " (the input is read as " << encoding << ")";
  if (settings_.csvColumn > 0) {
    const bool json = settings_.format == OutputFormat::kJson;
    if (cp932 == settings_.outputCp932 && !(json && !cp932)) {
      err_ << "; such bytes are written unchanged";
    } else if (settings_.outputCp932) {
      err_ << "; such bytes are written as '?'";
    } else {
      err_ << "; such bytes are written as U+FFFD";
    }
  }
  err_ << "; only the first such line is named\n";
}

std::optional<std::int32_t> BookStream::typedCode(std::string_view bytes, bool high) {
  if (bytes.size() > kLongestCode) return std::nullopt;
  if (encoding_ != InputEncoding::kCp932 || !high) return converter_.code(bytes);
  decoded_.clear();
  AppendDecodedCp932(decoded_, bytes);
  return converter_.code(decoded_);
}

void BookStream::takePlain(const InputLine& line, bool high) {
  const std::optional<std::int32_t> code = typedCode(line.text, high);
  if (settings_.format == OutputFormat::kJson) {
    beginRow(line.number);
    appendJsonAnswer(converter_.answerFor(code), false);
    endRow();
    return;
  }
  // Plain lines go in batches, whose lookups wait for memory together.
  pendingLines_[pendingSize_] = line.number;
  pending_[pendingSize_++] = code.value_or(-1);
  if (pendingSize_ == pending_.size() || settings_.lineBuffered) drainPending();
}

void BookStream::takeRecord(const InputLine& line, bool first) {
  const std::string_view record = line.text;
  if (line.open) {
    err_ << "quelbin-cli: " << name_ << ": line " << line.number
         << ": a quoted field is not closed before the end; the record is taken as it stands\n";
  }
  // One walk over the fields: how many, the code's, and whether the record
  // may be copied as it stands.
  std::size_t count = 0;
  bool asItStands = !line.open;
  CsvField codeField;
  CsvFieldWalker walker(record);
  for (CsvField field; walker.next(field);) {
    asItStands = asItStands && field.plain;
    if (++count == settings_.csvColumn) codeField = field;
  }

  const bool json = settings_.format == OutputFormat::kJson;
  if (settings_.header && first) {
    // Every input's first row is its header; the output has one.
    if (!headerDone_) {
      width_ = count;
      beginRow(line.number);
      writeHeader(record, asItStands);
    }
    return;
  }
  if (width_ == 0) width_ = count;

  std::optional<std::int32_t> code;
  if (count < settings_.csvColumn) {
    err_ << "quelbin-cli: " << name_ << ": line " << line.number << ": no column "
         << settings_.csvColumn << " (the row has " << count
         << (count == 1 ? " field)" : " fields)") << "; its answer columns are empty\n";
  } else {
    if (codeField.raw.size() <= kLongestCode) {
      const std::string_view text = CsvFieldValue(codeField, field_);
      code = typedCode(text, HasHighByte(text));
    }
  }
  const TypedAnswer answer = converter_.answerFor(code);

  beginRow(line.number);
  if (json) {
    output_ += "{\"row\":[";
    appendJsonFields(record);
    output_ += ']';
    appendJsonAnswer(answer, true);
    endRow();
    return;
  }
  appendFields(record, asItStands);
  if (!settings_.columns.empty()) {
    // Short rows are padded, so that the answers stand under their names.
    if (count < width_) output_.append(width_ - count, separator_);
    if (count > width_ && longRows_++ == 0) {
      firstLongRow_ = name_ + ": line " + std::to_string(line.number);
    }
    output_ += separator_;
    if (!appendAnswerColumns(output_, answer)) cannotHold_ = true;
  }
  endRow();
}

void BookStream::writeHeader(std::string_view record, bool asItStands) {
  headerDone_ = true;
  if (settings_.format == OutputFormat::kJson) return;
  bool first = true;
  if (settings_.csvColumn > 0) {
    appendFields(record, asItStands);
    first = false;
  }
  for (const BookColumn c : settings_.columns) {
    if (!first) output_ += separator_;
    first = false;
    output_ += ColumnName(c);
  }
  endRow();
}

void BookStream::appendFields(std::string_view record, bool asItStands) {
  if (asItStands && separator_ == ',') {
    // Fields written as RFC 4180 writes them: the record's own bytes.
    appendInput(record, Escape::kNone);
    return;
  }
  CsvFieldWalker walker(record);
  bool first = true;
  for (CsvField field; walker.next(field);) {
    if (!first) output_ += separator_;
    first = false;
    if (field.plain && (field.raw.empty() || field.raw[0] != '"')) {
      // Unquoted and without quotes: the field is its text.
      const bool quoted = CsvFieldNeedsQuotes(field.raw, separator_);
      if (quoted) output_ += '"';
      appendInput(field.raw, Escape::kNone);
      if (quoted) output_ += '"';
      continue;
    }
    // The field's text in pieces: a huge field is never copied whole.
    bool quoted = false;
    ForEachCsvTextPiece(field, [&](std::string_view piece) {
      quoted = quoted || CsvFieldNeedsQuotes(piece, separator_);
    });
    if (quoted) output_ += '"';
    ForEachCsvTextPiece(field, [&](std::string_view piece) {
      appendInput(piece, quoted ? Escape::kCsv : Escape::kNone);
    });
    if (quoted) output_ += '"';
    spill();
  }
}

void BookStream::appendJsonFields(std::string_view record) {
  CsvFieldWalker walker(record);
  bool first = true;
  for (CsvField field; walker.next(field);) {
    if (!first) output_ += ',';
    first = false;
    output_ += '"';
    ForEachCsvTextPiece(field, [&](std::string_view piece) { appendInput(piece, Escape::kJson); });
    output_ += '"';
    spill();
  }
}

void BookStream::appendInput(std::string_view bytes, Escape escape) {
  const bool cp932In = encoding_ == InputEncoding::kCp932;
  const bool cp932Out = settings_.outputCp932;
  // JSON text must be UTF-8 throughout (in code page 932 output, the bytes
  // stand as they are).
  const bool repair = escape == Escape::kJson && !cp932In && !cp932Out;
  if (escape == Escape::kNone && cp932In == cp932Out && bytes.size() <= kPiece) {
    output_ += bytes;
    spill();
    return;
  }
  while (!bytes.empty()) {
    std::string_view piece = bytes;
    if (piece.size() > kPiece) piece = bytes.substr(0, cutPoint(bytes, kPiece, cp932In));
    bytes.remove_prefix(piece.size());
    std::string_view text = piece;
    if (cp932In != cp932Out || repair) {
      converted_.clear();
      if (repair) {
        AppendValidUtf8(converted_, piece);
      } else if (cp932In) {
        AppendDecodedCp932(converted_, piece);
      } else {
        // Bytes that are not UTF-8 become "?", as they were warned of; a
        // character that code page 932 cannot hold is the output's fault.
        const std::size_t replaced = AppendEncodedCp932(converted_, piece);
        if (replaced > 0 && !settings_.replace) {
          if (FirstInvalidUtf8(piece) == kNone) {
            cannotHold_ = true;
          } else {
            converted_.clear();
            for (std::string_view rest = piece; !rest.empty();) {
              const std::size_t bad = FirstInvalidUtf8(rest);
              if (AppendEncodedCp932(converted_, rest.substr(0, bad)) > 0) cannotHold_ = true;
              if (bad == kNone) break;
              converted_ += '?';
              const auto* p = reinterpret_cast<const unsigned char*>(rest.data()) + bad;
              rest.remove_prefix(bad + ReadUtf8Sequence(p, p + (rest.size() - bad)).length);
            }
          }
        }
      }
      text = converted_;
    }
    switch (escape) {
      case Escape::kNone:
        output_ += text;
        break;
      case Escape::kCsv:
        for (;;) {
          const std::size_t quote = text.find('"');
          output_.append(text.substr(0, quote));
          if (quote == kNone) break;
          output_ += "\"\"";
          text.remove_prefix(quote + 1);
        }
        break;
      case Escape::kJson:
        appendJsonText(output_, text, cp932Out);
        break;
    }
    spill();
  }
}

bool BookStream::appendText(std::string& out, std::string_view utf8) {
  if (!settings_.outputCp932) {
    out += utf8;
    return true;
  }
  return AppendEncodedCp932(out, utf8) == 0 || settings_.replace;
}

bool BookStream::appendAnswerColumns(std::string& out, const TypedAnswer& answer) {
  const BookEntry shared = answer.answer ? answer.answer.shared() : BookEntry{};
  // UTF-8 output takes the text where it is made.
  std::string& text = settings_.outputCp932 ? answer_ : out;
  if (settings_.outputCp932) answer_.clear();
  bool first = true;
  for (const BookColumn c : settings_.columns) {
    if (!first) text += separator_;
    first = false;
    value_.clear();
    AppendColumnText(value_, c, answer, shared);
    AppendCsvField(text, value_, separator_);
  }
  return !settings_.outputCp932 || appendText(out, answer_);
}

bool BookStream::appendJsonAnswer(const TypedAnswer& answer, bool afterRow) {
  Json row = Json::object();
  for (const BookColumn c : settings_.columns) {
    const std::string name(ColumnName(c));
    if (c == BookColumn::kCount) {
      row[name] = answer.answer ? answer.answer.count() : 0;
    } else if (c == BookColumn::kCandidates) {
      Json list = Json::array();
      for (std::size_t i = 0; answer.answer && i < answer.answer.count(); ++i) {
        list.push_back(candidateJson(answer.answer.entry(i), answer.office));
      }
      row[name] = std::move(list);
    } else {
      value_.clear();
      AppendColumnText(value_, c, answer);
      row[name] = value_;
    }
  }
  std::string text = row.dump(-1, ' ', false, Json::error_handler_t::replace);
  if (afterRow) {
    // The input's row came first: its object goes on.
    text.erase(0, 1);
    if (text.size() > 1) output_ += ',';
  }
  const bool held = appendText(output_, text);
  if (!held) cannotHold_ = true;
  return held;
}

void BookStream::drainPending() {
  const std::size_t n = pendingSize_;
  pendingSize_ = 0;
  if (failed_) return;
  if (!table_ && directLines_ >= kDirectLines) buildTable();
  if (table_) {
    std::size_t next = 0;  // the pending line that a call for a missing code is for
    std::size_t failAt = kNone;
    std::size_t failLine = 0;
    table_->appendLines(
        output_, std::span(pending_.data(), n), lineEnd_, [&](std::string& out, std::int32_t code) {
          // Calls come in the lines' order, and every line of
          // a missing code is missing.
          while (pending_[next] != code) ++next;
          const std::size_t line = pendingLines_[next++];
          if (failAt != kNone) return;
          if (code >= 0 && std::binary_search(unheld_.begin(), unheld_.end(), code)) {
            const std::size_t at = out.size();
            if (!appendAnswerColumns(out, converter_.answerFor(code))) {
              failAt = at;
              failLine = line;
            }
            return;
          }
          // Not a code (-1), or one the book does not hold.
          TypedAnswer missing;
          if (code >= 0) missing.code = code;
          appendAnswerColumns(out, missing);
        });
    if (failAt != kNone) {
      failCannotHold(failAt, failLine);
      return;
    }
  } else {
    directLines_ += n;
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t start = output_.size();
      std::optional<std::int32_t> code;
      if (pending_[i] >= 0) code = pending_[i];
      if (!appendAnswerColumns(output_, converter_.answerFor(code))) {
        failCannotHold(start, pendingLines_[i]);
        return;
      }
      output_ += lineEnd_;
    }
  }
  if (settings_.lineBuffered || output_.size() >= InputReader::kBlockSize) flush();
}

void BookStream::buildTable() {
  // Every code the book answers, in ascending order: the area codes, and
  // with offices allowed the office codes that no area holds.
  const AddressBook& book = converter_.book();
  table_.emplace();
  std::string& text = table_->text();
  auto add = [&](std::int32_t code) {
    const std::size_t start = text.size();
    if (!appendAnswerColumns(text, converter_.answerFor(code))) {
      text.resize(start);
      unheld_.push_back(code);
      return;
    }
    table_->addCode(code, start);
  };
  const std::size_t areas = book.areaCodeCount();
  const std::size_t offices = converter_.offices() ? book.officeCodeCount() : 0;
  std::size_t a = 0;
  std::size_t o = 0;
  while (a < areas || o < offices) {
    if (o == offices || (a < areas && book.areaCode(a) <= book.officeCode(o))) {
      if (o < offices && book.officeCode(o) == book.areaCode(a)) ++o;  // the area answers
      add(book.areaCode(a++));
    } else {
      add(book.officeCode(o++));
    }
  }
  if (!table_->finish()) {
    table_.reset();
    unheld_.clear();
  }
}

void BookStream::beginRow(std::size_t line) {
  rowStart_ = output_.size();
  rowLine_ = line;
  cannotHold_ = false;
}

void BookStream::endRow() {
  if (cannotHold_) {
    failCannotHold(rowStart_, rowLine_);
    return;
  }
  output_ += lineEnd_;
  if (settings_.lineBuffered || output_.size() >= InputReader::kBlockSize) flush();
}

void BookStream::failCannotHold(std::size_t rowStart, std::size_t line) {
  // The rows before the one that holds it are written (all of them, unless
  // the row is so long that some of it is written too); its line is named.
  if (rowStart != kSpilled) output_.resize(rowStart);
  if (!writeOut()) return;
  failed_ = true;
  error_ = name_ + ": line " + std::to_string(line) +
           ": a character that code page 932 cannot hold (--replace writes '?' instead)";
}

void BookStream::spill() {
  // A row longer than a block is written as it is made.
  if (output_.size() < InputReader::kBlockSize || failed_) return;
  writeOut();
  rowStart_ = kSpilled;
}

bool BookStream::writeOut() {
  if (!output_.empty()) out_.write(output_.data(), static_cast<std::streamsize>(output_.size()));
  output_.clear();
  out_.flush();
  if (!out_) {
    if (!failed_) {
      failed_ = writeFailed_ = true;
      error_ = WriteFailureMessage(out_);
    }
    return false;
  }
  return true;
}

bool BookStream::flush() {
  if (pendingSize_ > 0) drainPending();
  if (failed_) return false;
  return writeOut();
}

}  // namespace quelbin
