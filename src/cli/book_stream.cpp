// The richer answers' streaming: see book_stream.h.
#include "cli/book_stream.h"

#include <ostream>
#include <span>
#include <utility>

#include "convert/csv.h"
#include "platform/cp932.h"
#include "platform/utf8.h"

namespace quelbin {
namespace {

// The "not found" value of the string_view searches, compared with the positions they return.
constexpr std::size_t kNone = std::string_view::npos;

// A quote-free record this long or shorter is copied at once.
constexpr std::size_t kLongestQuickRecord = 64 * 1024;

// Added after the reason when an input is refused as the wrong kind of text.
constexpr std::string_view kResave = "save the sheet as \"CSV UTF-8\" or \"CSV\" and try again";

// The line breaks in `bytes` (LF, CR LF or a lone CR each one).
std::size_t lineBreaks(std::string_view bytes) {
  std::size_t breaks = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n')))
      ++breaks;
  }
  return breaks;
}

// Copies the output settings the writer needs from the stream's settings.
OutputWriter::Settings writerSettings(const BookStream::Settings& s) {
  OutputWriter::Settings w;
  w.cp932 = s.outputCp932;
  w.bom = s.bom;
  w.replace = s.replace;
  w.crlf = s.crlf;
  w.lineBuffered = s.lineBuffered;
  return w;
}

}  // namespace

// The encoder is given only for code page 932 output and sends text through writer_.encode. CSV
// input is cut into records with the larger record limit; other input is cut into lines.
BookStream::BookStream(const BookConverter& converter, const Settings& settings, std::ostream& out,
                       std::ostream& err, AddressSearch* addresses)
    : settings_(settings),
      err_(err),
      writer_(out, writerSettings(settings)),
      rows_(converter, AnswerRow(settings.columns, settings.format, settings.csvColumn > 0),
            settings.outputCp932 ? AnswerRows::Encoder([this](std::string& o, std::string_view t) {
              return writer_.encode(o, t);
            })
                                 : AnswerRows::Encoder(),
            writer_.lineEnd()),
      reader_(settings.csvColumn > 0 ? InputReader::Cut::kCsvRecords : InputReader::Cut::kLines,
              settings.csvColumn > 0 ? kLongestRecord : InputReader::kLongestLine) {
  // With an address search, addresses_ builds each answer. Otherwise inputLead_ decides whether
  // the input is written before its answers, and inputEach_ whether each row's input text is kept
  // for the answers.
  if (addresses) {
    addresses_.emplace(*addresses, rows_.row(),
                       settings.outputCp932
                           ? AnswerRows::Encoder([this](std::string& o, std::string_view t) {
                               return writer_.encode(o, t);
                             })
                           : AnswerRows::Encoder(),
                       writer_.lineEnd(), converter.restoreZero());
  } else {
    inputLead_ = rows_.inputLeads();
    inputEach_ = rows_.needsInputs();
  }
}

// Called once per input. The per-file state is reset, while the start of the output is written
// only once across all inputs. A sheet's rows are always UTF-8 and are numbered as rows, not
// lines.
bool BookStream::convert(std::streambuf& in, std::string_view name, bool sheet) {
  if (failed_) return false;
  name_ = name;
  sheet_ = sheet;
  lineWord_ = sheet ? "row" : "line";
  reader_.numberRecords(sheet);
  encoding_ = sheet ? InputEncoding::kUtf8 : settings_.inputEncoding;
  firstOfFile_ = true;
  warnedBytes_ = false;
  if (!started_) writeStart();
  try {
    reader_.read(
        in, [this](const InputLine& line) { return takeLine(line); }, [this] { return flush(); });
  } catch (const LineTooLong& e) {
    // Only CSV records are caught here; an overlong plain line goes on to the caller.
    if (settings_.csvColumn == 0) throw;
    // The rows before the overlong record are written first, so the message can say they were.
    if (!flush()) return false;
    failed_ = true;
    error_ = name_ + ": line " + std::to_string(e.line) + ": a CSV record longer than " +
             std::to_string(kLongestRecord >> 20) +
             " MiB begins here (a quote that is never closed?); the rows before it are written";
    return false;
  }
  return flush();
}

// writeStart runs here too when no input came, so even an empty run writes the start and, for
// plain lines, the header.
bool BookStream::finish() {
  if (!started_) writeStart();
  if (holding()) drain();
  if (longRows_ > 0 && !longWarned_) {
    longWarned_ = true;
    err_ << "quelbin-cli: " << firstLongRow_ << ": ";
    // With longRows_ at 3 the message reads "this row and 2 more have".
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

// For CSV input, takeRecord writes the header later, with the input header's own fields in front
// of it.
void BookStream::writeStart() {
  started_ = true;
  writer_.start();
  // With CSV input the header follows the input's own header row.
  if (settings_.header && settings_.csvColumn == 0) {
    writer_.beginRow(0);
    writeHeader(nullptr);
  }
}

// Returns false only when chooseEncoding turns down a sample too short to choose from; every other
// line is taken, or dropped after a failure.
bool BookStream::takeAnyLine(const InputLine& line) {
  if (failed_) return true;
  // What a byte order mark alone leaves: nothing.
  if (line.last && line.text.empty()) return true;
  // Only the first line of a text input is checked for the wrong kind of text; sheets are read as
  // UTF-8.
  if (firstOfFile_ && !sheet_ && refused(line)) return true;
  if (takePlainCode(line)) {
    firstOfFile_ = false;
    return true;
  }
  // Once the encoding is chosen, records are checked against it a batch at
  // a time, without a look for high bytes first.
  const bool high =
      (settings_.csvColumn > 0 && encoding_ != InputEncoding::kAuto) || HasHighByte(line.text);
  if (high && encoding_ == InputEncoding::kAuto) {
    // The rows waiting are views of the block, which moves when more of it
    // is read.
    if (holding()) drain();
    if (failed_) return true;
    if (!chooseEncoding(line)) return false;
  }
  // `first` is true only for the first record of each input, which takeRecord uses to find the
  // header.
  const bool first = std::exchange(firstOfFile_, false);
  if (settings_.csvColumn == 0) {
    takePlain(line, high);
  } else {
    takeRecord(line, high, first);
  }
  return true;
}

// Either byte order of UTF-16 is refused. The tab test looks only at the first line, and only in
// CSV mode: "name\tcode" is refused, while "a,b\tc" has a comma and passes. A refusal sets
// failed_, so later lines are dropped.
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
  // ASCII reads the same either way, so nothing had to wait for this. The
  // choice is made once, from what follows.
  if (!line.restIsAll && line.rest.size() < kSniffSize && !settings_.lineBuffered) return false;
  const std::string_view sample = line.rest.substr(0, kSniffSize);
  // `cut` tells ChooseTextEncoding that the sample may end partway through a character. Anything
  // it does not call UTF-8 is read as code page 932.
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
  // Says how such bytes come out. They are copied unchanged when the input and output encodings
  // match, except UTF-8 into JSON. Code page 932 output writes '?', and anything else writes
  // U+FFFD.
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

// Text longer than any code gives -1 without a lookup. Code page 932 text is decoded to UTF-8 only
// when it has high bytes.
std::int32_t BookStream::typedCode(std::string_view bytes, bool high) {
  if (bytes.size() > kLongestCode) return -1;
  if (encoding_ != InputEncoding::kCp932 || !high) return rows_.converter().code(bytes);
  decoded_.clear();
  AppendDecodedCp932(decoded_, bytes);
  return rows_.converter().code(decoded_);
}

// row.text is a view into the reader's block, so it is good only until more is read. The text is
// copied into the batch only when addresses or per-row inputs need it; a givenSize of SIZE_MAX
// means there is no given code.
void BookStream::takePlain(const InputLine& line, bool high) {
  Pending& row = next();
  row.text = line.text;
  row.line = line.number;
  row.code = addresses_ ? -1 : typedCode(line.text, high);
  row.check = high;
  if (addresses_ || inputEach_) {
    keepText(line.text, row.address, row.addressSize);
    row.givenSize = SIZE_MAX;
  }
  hold();
}

// Keeps an offset and a size rather than a view, as `texts` may reallocate when later rows are
// added. Code page 932 text is stored decoded.
void BookStream::keepText(std::string_view bytes, std::size_t& start, std::size_t& size) {
  std::string& texts = batches_[current_].texts;
  start = texts.size();
  if (encoding_ == InputEncoding::kCp932 && HasHighByte(bytes)) {
    AppendDecodedCp932(texts, bytes);
  } else {
    texts += bytes;
  }
  size = texts.size() - start;
}

void BookStream::answerAddresses(Batch& batch) {
  // As the answers from the per-code table come: `found` views of `made`,
  // taken once all is made, as `made` may move meanwhile.
  constexpr std::size_t kUnheld = SIZE_MAX;
  std::array<std::size_t, AnswerRows::kBatch> start;
  std::string& made = batch.made;
  const std::string_view texts = batch.texts;
  for (std::size_t i = 0; i < batch.size; ++i) {
    const Pending& row = batch.rows[i];
    start[i] = made.size();
    std::optional<std::string_view> given;
    if (row.givenSize != SIZE_MAX) given = texts.substr(row.given, row.givenSize);
    // A row that cannot be answered gives up what it appended and is marked unheld, so `made`
    // stays contiguous.
    if (!addresses_->append(made, texts.substr(row.address, row.addressSize), given)) {
      made.resize(start[i]);
      start[i] = kUnheld;
    }
  }
  std::size_t end = made.size();
  // Walked backwards so that each held row ends where the next held row begins. With starts 0, 5,
  // unheld, 9 and `made` 14 bytes long, the rows get 9–14, none, 5–9 and 0–5.
  for (std::size_t i = batch.size; i-- > 0;) {
    if (start[i] == kUnheld) {
      batch.found[i] = {};
      continue;
    }
    batch.found[i] = std::string_view(made).substr(start[i], end - start[i]);
    end = start[i];
  }
  // The kept texts were needed only for the search, so they are dropped once the answers are made.
  batch.texts.clear();
}

void BookStream::takeRecord(const InputLine& line, bool high, bool first) {
  const CsvRecordOutline outline =
      OutlineCsvRecord(line.text, settings_.csvColumn, line.quoteFree,
                       line.quoteFree ? line.commas : std::string_view::npos);
  Pending& record = next();
  record.text = line.text;
  record.line = line.number;
  record.code = -1;
  record.check = high;
  record.fields = outline.fields;
  // Copied as it stands only when the outline found it plain and its quotes are closed.
  record.asItStands = outline.plain && !line.open;
  record.quoteFree = outline.quoteFree;
  record.open = line.open;

  // Every input's header row is dropped, and only the first one is written; its field count sets
  // the width that later rows are padded to.
  if (settings_.header && first) {
    // Every input's first row is its header; the output has one.
    warnRecord(record);
    if (!headerDone_) {
      width_ = record.fields;
      writer_.beginRow(line.number);
      writeHeader(&record);
    }
    return;
  }
  // Without a header, the first data record sets the width.
  if (width_ == 0) width_ = record.fields;
  if (addresses_) {
    record.givenSize = SIZE_MAX;
    record.addressSize = 0;
    record.address = 0;
    if (outline.hasColumn) {
      keepText(CsvFieldValue(outline.column, field_), record.address, record.addressSize);
    }
    // A givenSize of 0 records that the check column was asked for but is missing from this
    // record, unlike SIZE_MAX, which means no check column.
    if (settings_.checkColumn > 0) {
      const CsvRecordOutline check = OutlineCsvRecord(line.text, settings_.checkColumn);
      record.givenSize = 0;
      record.given = 0;
      if (check.hasColumn) {
        keepText(CsvFieldValue(check.column, field_), record.given, record.givenSize);
      }
    }
  } else if (outline.hasColumn && outline.column.raw.size() <= kLongestCode) {
    const std::string_view text = CsvFieldValue(outline.column, field_);
    if (!rows_.converter().plainCode(text, record.code)) {
      record.code = typedCode(text, HasHighByte(text));
    }
  }
  if (inputEach_) {
    record.addressSize = 0;
    if (outline.hasColumn) {
      keepText(CsvFieldValue(outline.column, field_), record.address, record.addressSize);
    }
  }
  hold();
}

// The warnings that a record earns, said as it is written.
void BookStream::warnRecord(const Pending& record, bool check) {
  if (record.check && check) checkBytes(record.text, record.line);
  if (record.open) {
    err_ << "quelbin-cli: " << name_ << ": line " << record.line
         << ": a quoted field is not closed before the end; the record is taken as it stands\n";
  }
}

bool BookStream::holdsValidText(const Pending* rows, std::size_t n) const {
  // The rows stand one after the other in the reader's block, apart only by
  // their line ends, which end any character: the bytes from the first that
  // is to be checked to the end of the last are valid when each row is.
  const Pending* first = rows;
  const Pending* last = rows + n;
  while (first != last && !first->check) ++first;
  while (last != first && !last[-1].check) --last;
  if (first == last) return true;
  const std::string_view span(
      first->text.data(),
      static_cast<std::size_t>(last[-1].text.data() + last[-1].text.size() - first->text.data()));
  return (encoding_ == InputEncoding::kCp932 ? FirstInvalidCp932(span) : FirstInvalidUtf8(span)) ==
         kNone;
}

// A line-buffered run writes each row at once. Otherwise batches overlap: the current one's lookup
// starts, the one started on the previous call ends, the oldest is written, and the ring turns.
void BookStream::answerBatch() {
  if (settings_.lineBuffered) {
    drain();
    return;
  }
  Batch& previous = batches_[(current_ + 2) % batches_.size()];
  Batch& oldest = batches_[(current_ + 1) % batches_.size()];
  start(batches_[current_]);
  if (previous.stage == Batch::Stage::kStarted) end(previous);
  write(oldest);
  current_ = (current_ + 1) % batches_.size();
}

bool BookStream::holding() const {
  for (const Batch& batch : batches_) {
    if (batch.size > 0) return true;
  }
  return false;
}

// Goes from the slot after current_ round to current_ itself, so batches come out in input order.
// Each batch passes through whatever stages it still lacks.
void BookStream::drain() {
  for (std::size_t k = 1; k <= batches_.size(); ++k) {
    Batch& batch = batches_[(current_ + k) % batches_.size()];
    if (batch.size == 0) continue;
    if (batch.stage == Batch::Stage::kFilling) start(batch);
    if (batch.stage == Batch::Stage::kStarted) end(batch);
    write(batch);
  }
}

// Address answers are made at once and need no end(); codes are copied out for the two-step
// lookup.
void BookStream::start(Batch& batch) {
  if (addresses_) {
    answerAddresses(batch);
    batch.stage = Batch::Stage::kFound;
    return;
  }
  for (std::size_t i = 0; i < batch.size; ++i) batch.codes[i] = batch.rows[i].code;
  rows_.startFind(std::span(batch.codes.data(), batch.size), batch.lookup);
  batch.stage = Batch::Stage::kStarted;
}

// Input texts are passed only when the answers need them; the span is empty otherwise.
void BookStream::end(Batch& batch) {
  std::array<std::string_view, AnswerRows::kBatch> inputs;
  if (inputEach_) {
    const std::string_view texts = batch.texts;
    for (std::size_t i = 0; i < batch.size; ++i) {
      inputs[i] = texts.substr(batch.rows[i].address, batch.rows[i].addressSize);
    }
  }
  rows_.endFind(std::span(batch.codes.data(), batch.size), batch.lookup, batch.found.data(),
                batch.made, std::span(inputs.data(), inputEach_ ? batch.size : 0));
  batch.texts.clear();
  batch.stage = Batch::Stage::kFound;
}

void BookStream::write(Batch& batch) {
  const std::size_t n = batch.size;
  const bool found = batch.stage == Batch::Stage::kFound;
  // The batch is reset before anything else, so it is ready for reuse even when nothing is written
  // or the writer fails.
  batch.size = 0;
  batch.stage = Batch::Stage::kFilling;
  if (!found || failed_) {
    batch.made.clear();
    return;
  }
  std::string& out = writer_.text();
  // The batch's span is checked once. Only when it holds invalid bytes do the rows look for the
  // first bad one.
  const bool check = !warnedBytes_ && !holdsValidText(batch.rows.data(), n);
  if (settings_.csvColumn == 0) {
    for (std::size_t i = 0; i < n; ++i) {
      const Pending& row = batch.rows[i];
      if (row.check && check) checkBytes(row.text, row.line);
      // A found answer with no input before it is a whole row already built, so it is written in
      // one call.
      if (batch.found[i].data() != nullptr && !inputLead_) {
        if (!writer_.writeRow(batch.found[i])) return failFromWriter();
        continue;
      }
      writer_.beginRow(row.line);
      if (inputLead_) writeInput(row);
      if (batch.found[i].data() != nullptr) {
        out += batch.found[i];
      } else {
        writer_.markUnheld();
      }
      if (!writer_.endEndedRow()) return failFromWriter();
    }
    batch.made.clear();
    return;
  }
  for (std::size_t i = 0; i < n; ++i) {
    const Pending& row = batch.rows[i];
    warnRecord(row, check);
    // Each short record gets its own warning, and its answer columns are left empty.
    if (row.fields < settings_.csvColumn) {
      err_ << "quelbin-cli: " << name_ << ": " << lineWord_ << ' ' << row.line << ": no column "
           << settings_.csvColumn << " (the row has " << row.fields
           << (row.fields == 1 ? " field)" : " fields)") << "; its answer columns are empty\n";
    }
    writer_.beginRow(row.line);
    writeFields(row);
    rows_.row().appendPadding(out, row.fields, width_);
    // Counted only when answer columns follow the fields and the output is not JSON. Only the
    // first long row's place is kept, for finish().
    if (row.fields > width_ && !settings_.columns.empty() &&
        settings_.format != OutputFormat::kJson && longRows_++ == 0) {
      firstLongRow_ = name_ + ": " + std::string(lineWord_) + " " + std::to_string(row.line);
    }
    if (inputLead_) writeInput(row);
    if (batch.found[i].data() != nullptr) {
      out += batch.found[i];
    } else {
      writer_.markUnheld();
    }
    if (!writer_.endEndedRow()) return failFromWriter();
  }
  batch.made.clear();
}

void BookStream::writeHeader(const Pending* record) {
  // Set even when the row has no header, so later inputs' header rows are not written either.
  headerDone_ = true;
  if (!rows_.row().hasHeader()) return;
  if (record) writeFields(*record);
  rows_.row().appendHeader(writer_.text());
  if (!writer_.endRow()) failFromWriter();
}

// Three paths: a plain record copied as it came; a quote-free record of at most
// kLongestQuickRecord bytes, already in the output encoding, copied at once when
// appendQuoteFreeRecord takes it; or field by field, each quoted and escaped as fieldForm decides.
void BookStream::writeFields(const Pending& pending) {
  const std::string_view record = pending.text;
  const AnswerRow& row = rows_.row();
  const bool cp932 = encoding_ == InputEncoding::kCp932;
  std::string& out = writer_.text();
  out += row.fieldsStart();
  if (pending.asItStands && row.writesPlainRecordsAsTheyCame()) {
    writer_.appendInput(record, cp932, TextEscape::kNone);
  } else if (pending.quoteFree && cp932 == settings_.outputCp932 &&
             record.size() <= kLongestQuickRecord && row.appendQuoteFreeRecord(out, record)) {
    writer_.spill();
  } else {
    CsvFieldWalker walker(record);
    bool first = true;
    for (CsvField field; walker.next(field);) {
      if (!first) out += row.fieldSeparator();
      first = false;
      const auto pieces = [&](auto&& piece) { ForEachCsvTextPiece(field, piece); };
      const AnswerRow::FieldForm form = row.fieldForm(pieces);
      out += form.quote;
      pieces([&](std::string_view piece) { writer_.appendInput(piece, cp932, form.escape); });
      out += form.quote;
      if (row.format() == OutputFormat::kJson || !field.plain ||
          (!field.raw.empty() && field.raw[0] == '"')) {
        writer_.spill();
      }
    }
  }
  out += row.fieldsEnd();
}

// For plain lines the whole line is the input; for CSV it is the address column's field, or
// nothing when the record lacks it.
void BookStream::writeInput(const Pending& row) {
  const AnswerRow& answer = rows_.row();
  const bool cp932 = encoding_ == InputEncoding::kCp932;
  writer_.text() += answer.inputStart();
  CsvField cell;
  if (settings_.csvColumn == 0) {
    cell.raw = row.text;
  } else if (const CsvRecordOutline outline = OutlineCsvRecord(row.text, settings_.csvColumn);
             outline.hasColumn) {
    cell = outline.column;
  }
  const auto pieces = [&](auto&& piece) {
    if (settings_.csvColumn == 0) {
      piece(row.text);
    } else {
      ForEachCsvTextPiece(cell, piece);
    }
  };
  const AnswerRow::FieldForm form = answer.fieldForm(pieces);
  writer_.text() += form.quote;
  pieces([&](std::string_view piece) { writer_.appendInput(piece, cp932, form.escape); });
  writer_.text() += form.quote;
}

// Either writing to the output failed, or a character cannot be held in code page 932; the message
// tells which.
void BookStream::failFromWriter() {
  failed_ = true;
  if (writer_.writeFailed()) {
    error_ = writer_.writeError();
    return;
  }
  error_ = name_ + ": " + std::string(lineWord_) + " " + std::to_string(writer_.unheldLine()) +
           ": a character that code page 932 cannot hold (--replace writes '?' instead)";
}

// Held batches are written before the writer flushes; a failure recorded earlier or met now gives
// false.
bool BookStream::flush() {
  if (holding()) drain();
  if (failed_) return false;
  if (!writer_.flush()) {
    failFromWriter();
    return false;
  }
  return true;
}

}  // namespace quelbin
