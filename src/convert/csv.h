// CSV as RFC 4180 has it, for --csv-column, read as spreadsheets read it: a
// record ends at LF, CR LF or a lone CR (old Mac exports) outside quotes; a
// quoted field may hold commas, quotes and line breaks, so a record may span
// lines. Reading works on a record's bytes as they stand: a scanner finds
// where a record ends as its bytes arrive, and a walker cuts a whole record
// into fields one by one, so that no field needs room of its own. Only the
// ASCII comma, quote, CR and LF have a meaning, so the bytes may be UTF-8 or
// code page 932 (whose second bytes are never one of these).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quelbin {

// Finds the end of one record whose bytes arrive a piece at a time: each
// call passes all the record's bytes received so far, from its start.
class CsvRecordScanner {
 public:
  struct End {
    std::size_t text = 0;     // the record's bytes, without its line end
    std::size_t lineEnd = 0;  // 1 (LF or CR), 2 (CR LF), 0 (the input ended)
  };

  // True when `bytes` holds the record's end, given in `end`. Without
  // `atEnd` (more input may come) false asks for more bytes; with it the
  // record ends at the end of `bytes` at the latest, and bytes must not be
  // empty then. Only the bytes not yet looked at are scanned.
  bool scan(std::string_view bytes, bool atEnd, End& end);

  // After a record's end was found: the line breaks inside it (in quoted
  // fields), and whether the input ended inside a quoted field.
  std::size_t breaks() const { return breaks_; }
  bool open() const { return state_ == State::kQuoted; }
  // True when the record is known to hold no quote (false: it may); its
  // commas are counted then.
  bool quoteFree() const { return quoteFree_; }
  std::size_t commas() const { return commas_; }

  // Ready for the next record.
  void reset() { *this = CsvRecordScanner(); }

 private:
  enum class State { kFieldStart, kUnquoted, kQuoted, kQuoteSeen };
  std::size_t at_ = 0;  // bytes scanned
  std::size_t breaks_ = 0;
  State state_ = State::kFieldStart;
  bool quoteFree_ = false;
  std::size_t commas_ = 0;
};

// One field of a record, as it stands in the record's bytes.
struct CsvField {
  std::string_view raw;
  // Written as RFC 4180 writes it: unquoted without a quote inside, or
  // quoted and closed right before the comma or the record's end. A record
  // of such fields reads back the same when copied as it stands.
  bool plain = true;
};

// Cuts a record's bytes (without its line end) into fields, in order.
// Every record has at least one field; "" is one empty field.
class CsvFieldWalker {
 public:
  explicit CsvFieldWalker(std::string_view record) : rest_(record) {}

  // The next field; false after the last.
  bool next(CsvField& field);

 private:
  std::string_view rest_;
  bool done_ = false;
};

// Calls `piece(std::string_view)` for each run of a field's text, in order:
// views of `field.raw` that together make the field's text (its quotes
// removed and doubled quotes made single, text after a closing quote kept)
// without a copy of it.
template <typename Piece>
void ForEachCsvTextPiece(const CsvField& field, Piece&& piece) {
  const std::string_view raw = field.raw;
  if (raw.empty() || raw[0] != '"') {
    piece(raw);
    return;
  }
  std::size_t i = 1;
  for (;;) {
    const std::size_t quote = raw.find('"', i);
    if (quote == std::string_view::npos) {
      piece(raw.substr(i));
      return;
    }
    if (quote + 1 < raw.size() && raw[quote + 1] == '"') {
      piece(raw.substr(i, quote + 1 - i));  // up to and with one of the two quotes
      i = quote + 2;
      continue;
    }
    piece(raw.substr(i, quote - i));
    piece(raw.substr(quote + 1));
    return;
  }
}

// The text of a field (as above): a view of `field.raw` where that suffices,
// else of `scratch`, which it fills.
std::string_view CsvFieldValue(const CsvField& field, std::string& scratch);

// Every record of a whole text, read as the command line reads its input
// (the scanner and walker above), a quoted field left open at the end taken
// as it stands. A byte order mark is not removed.
std::vector<std::vector<std::string>> ReadCsvRecords(std::string_view text);

// What one walk over a record's fields finds: how many there are, the
// field in a given column, and whether every field is plain (so that the
// record reads back the same when copied as it stands).
struct CsvRecordOutline {
  std::size_t fields = 0;
  bool hasColumn = false;  // the record reaches the column
  CsvField column;
  bool plain = true;
  bool quoteFree = false;  // the record holds no quote
};

// Outlines `record` (its bytes without the line end) for its `column`th
// field, counted from 1. A record without a quote, as most are, is read in
// one pass over its bytes; `quoteFree` says that it is one, and `commas`
// (with it) how many commas it holds, when the reader counted them: then
// the pass ends with the column.
CsvRecordOutline OutlineCsvRecord(std::string_view record, std::size_t column,
                                  bool quoteFree = false,
                                  std::size_t commas = std::string_view::npos);

}  // namespace quelbin
