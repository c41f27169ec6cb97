// The richer answers' streaming: see book_stream.h.
#include "cli/book_stream.h"

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <ostream>

#include "cli/fd_stream.h"
#include "platform/cp932.h"
#include "platform/utf8.h"

namespace quelbin {
namespace {

using Json = nlohmann::ordered_json;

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

}  // namespace

BookStream::BookStream(const BookConverter& converter, const Settings& settings, std::ostream& out,
                       std::ostream& err)
    : converter_(converter),
      settings_(settings),
      out_(out),
      err_(err),
      separator_(settings.format == OutputFormat::kCsv ? ',' : '\t'),
      lineEnd_(settings.crlf ? "\r\n" : "\n") {
  output_.reserve(InputReader::kBlockSize + 64 * 1024);
}

bool BookStream::convert(std::streambuf& in, std::string_view name) {
  name_ = name;
  encoding_ = settings_.inputEncoding;
  line_ = 0;
  recordOpen_ = false;
  firstRecord_ = true;
  if (!started_) writeStart();
  const bool read = reader_.read(
      in, [this](const InputLine& line) { takeLine(line); }, [this] { return flush(); });
  if (read && settings_.csvColumn > 0 && csv_.finish()) {
    err_ << "quelbin-cli: " << name_ << ": line " << recordLine_
         << ": a quoted field is not closed before the end; the record is taken as it stands\n";
    takeRecord();
  }
  return flush();
}

bool BookStream::finish() {
  if (!started_) writeStart();
  return flush();
}

void BookStream::writeStart() {
  started_ = true;
  if (settings_.bom && !settings_.outputCp932) output_ += "\xEF\xBB\xBF";
  // With CSV input the header follows the input's own header row.
  if (settings_.header && settings_.csvColumn == 0) writeHeader({});
}

std::string_view BookStream::decode(const InputLine& line) {
  if (encoding_ == InputEncoding::kAuto && HasHighByte(line.text)) {
    // Decided once, from what follows: UTF-8 where it is well-formed, else
    // code page 932. ASCII reads the same either way, so until now nothing
    // had to wait for the decision.
    const std::string_view sample = line.rest.substr(0, kSniffSize);
    encoding_ = IsValidUtf8(sample, sample.size() < line.rest.size() || !line.last)
                    ? InputEncoding::kUtf8
                    : InputEncoding::kCp932;
  }
  if (encoding_ != InputEncoding::kCp932 || !HasHighByte(line.text)) return line.text;
  decoded_.clear();
  AppendDecodedCp932(decoded_, line.text);
  return decoded_;
}

void BookStream::takeLine(const InputLine& line) {
  if (failed_) return;
  ++line_;
  const std::string_view text = decode(line);
  if (settings_.csvColumn == 0 && settings_.format != OutputFormat::kJson) {
    // Plain lines go in batches, whose lookups wait for memory together.
    if (settings_.outputCp932) pendingLines_[pendingSize_] = line_;
    pending_[pendingSize_++] = converter_.code(text).value_or(-1);
    if (pendingSize_ == pending_.size() || settings_.lineBuffered) drainPending();
    return;
  }
  if (settings_.csvColumn == 0) {
    writeRow({}, text);
    return;
  }
  if (!recordOpen_) recordLine_ = line_;
  recordOpen_ = !csv_.addLine(text, line.last ? "" : line.crlf ? "\r\n" : "\n");
  if (!recordOpen_) takeRecord();
}

void BookStream::takeRecord() {
  recordOpen_ = false;
  const std::span<const std::string> fields(csv_.fields().data(), csv_.size());
  const bool header = settings_.header && firstRecord_;
  firstRecord_ = false;
  if (header) {
    // Every input's first row is its header; the output has one.
    if (!headerDone_) writeHeader(fields);
    return;
  }
  if (fields.size() < settings_.csvColumn) {
    err_ << "quelbin-cli: " << name_ << ": line " << recordLine_ << ": no column "
         << settings_.csvColumn << " (the row has " << fields.size()
         << (fields.size() == 1 ? " field)" : " fields)") << "; its answer columns are empty\n";
    writeRow(fields, std::nullopt);
    return;
  }
  writeRow(fields, fields[settings_.csvColumn - 1]);
}

void BookStream::writeHeader(std::span<const std::string> fields) {
  headerDone_ = true;
  if (settings_.format == OutputFormat::kJson) return;
  if (settings_.outputCp932) rowLines_.emplace_back(output_.size(), recordLine_);
  bool first = true;
  for (const std::string& f : fields) {
    if (!first) output_ += separator_;
    first = false;
    AppendCsvField(output_, f, separator_);
  }
  for (const BookColumn c : settings_.columns) {
    if (!first) output_ += separator_;
    first = false;
    output_ += ColumnName(c);
  }
  endRow();
}

void BookStream::appendValue(std::string_view value) { AppendCsvField(output_, value, separator_); }

void BookStream::writeRow(std::span<const std::string> fields,
                          std::optional<std::string_view> codeText) {
  if (settings_.outputCp932) {
    rowLines_.emplace_back(output_.size(), settings_.csvColumn > 0 ? recordLine_ : line_);
  }
  const std::optional<std::int32_t> code =
      codeText ? converter_.code(*codeText) : std::optional<std::int32_t>();
  if (settings_.format == OutputFormat::kJson) {
    writeJsonRow(fields, converter_.answerFor(code));
    return;
  }
  bool first = true;
  for (const std::string& f : fields) {
    if (!first) output_ += separator_;
    first = false;
    appendValue(f);
  }
  if (!settings_.columns.empty()) {
    if (!first) output_ += separator_;
    appendAnswerColumns(output_, converter_.answerFor(code));
  }
  endRow();
}

void BookStream::drainPending() {
  const std::size_t n = pendingSize_;
  pendingSize_ = 0;
  // Code page 932 output keeps every row's start (to name the line of a
  // character it cannot hold), so its rows are made one by one.
  if (!table_ && !settings_.outputCp932 && directLines_ >= kDirectLines) buildTable();
  if (table_) {
    table_->appendLines(output_, std::span(pending_.data(), n), lineEnd_,
                        [this](std::string& out, std::int32_t code) {
                          // Not a code (-1), or one the book does not hold.
                          TypedAnswer missing;
                          if (code >= 0) missing.code = code;
                          appendAnswerColumns(out, missing);
                        });
  } else {
    directLines_ += n;
    for (std::size_t i = 0; i < n; ++i) {
      if (settings_.outputCp932) rowLines_.emplace_back(output_.size(), pendingLines_[i]);
      std::optional<std::int32_t> code;
      if (pending_[i] >= 0) code = pending_[i];
      appendAnswerColumns(output_, converter_.answerFor(code));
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
    appendAnswerColumns(text, converter_.answerFor(code));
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
  if (!table_->finish()) table_.reset();
}

void BookStream::appendAnswerColumns(std::string& out, const TypedAnswer& answer) {
  const BookEntry shared = answer.answer ? answer.answer.shared() : BookEntry{};
  bool first = true;
  for (const BookColumn c : settings_.columns) {
    if (!first) out += separator_;
    first = false;
    value_.clear();
    AppendColumnText(value_, c, answer, shared);
    AppendCsvField(out, value_, separator_);
  }
}

void BookStream::writeJsonRow(std::span<const std::string> fields, const TypedAnswer& answer) {
  Json row;
  if (settings_.csvColumn > 0) {
    Json input = Json::array();
    for (const std::string& f : fields) input.push_back(f);
    row["row"] = std::move(input);
  }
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
  output_ += row.dump(-1, ' ', false, Json::error_handler_t::replace);
  endRow();
}

void BookStream::endRow() {
  output_ += lineEnd_;
  if (settings_.lineBuffered || output_.size() >= InputReader::kBlockSize) flush();
}

bool BookStream::flush() {
  if (pendingSize_ > 0) drainPending();
  if (failed_) return false;
  std::string encoded;
  std::string_view bytes = output_;
  if (settings_.outputCp932 && !output_.empty()) {
    std::size_t replaced = 0;
    encoded = EncodeCp932(output_, &replaced);
    if (replaced > 0 && !settings_.replace) {
      // The rows before the one that holds it are written; its line is named.
      std::size_t bad = 0;
      while (bad + 1 < rowLines_.size()) {
        const std::size_t begin = rowLines_[bad].first;
        std::size_t inRow = 0;
        EncodeCp932(std::string_view(output_).substr(begin, rowLines_[bad + 1].first - begin),
                    &inRow);
        if (inRow > 0) break;
        ++bad;
      }
      const std::size_t good = rowLines_.empty() ? 0 : rowLines_[bad].first;
      const std::string before = EncodeCp932(std::string_view(output_).substr(0, good));
      out_.write(before.data(), static_cast<std::streamsize>(before.size()));
      out_.flush();
      error_ = name_ + ": line " +
               std::to_string(rowLines_.empty() ? line_ : rowLines_[bad].second) +
               ": a character that code page 932 cannot hold (--replace writes '?' instead)";
      failed_ = true;
      output_.clear();
      rowLines_.clear();
      return false;
    }
    bytes = encoded;
  }
  if (!bytes.empty()) out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  output_.clear();
  rowLines_.clear();
  out_.flush();
  if (!out_) {
    failed_ = writeFailed_ = true;
    error_ = WriteFailureMessage(out_);
    return false;
  }
  return true;
}

}  // namespace quelbin
