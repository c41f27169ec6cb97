// CSV reading and writing: see csv.h.
#include "cli/csv.h"

#include <algorithm>
#include <cstring>

namespace quelbin {
namespace {

constexpr std::size_t kNone = std::string_view::npos;

// Where a record's line end stands at `i` (a CR or an LF): false when a CR
// ends the bytes and an LF may still follow it.
bool lineEndAt(const char* b, std::size_t n, std::size_t i, bool atEnd,
               CsvRecordScanner::End& end) {
  if (b[i] == '\n') {
    end = {i, 1};
    return true;
  }
  if (i + 1 < n) {
    end = {i, b[i + 1] == '\n' ? std::size_t{2} : std::size_t{1}};
    return true;
  }
  if (!atEnd) return false;
  end = {i, 1};
  return true;
}

// The line breaks in [from, to) of `b`: each LF, and each CR that no LF
// follows.
std::size_t countBreaks(const char* b, std::size_t from, std::size_t to, std::size_t n) {
  std::size_t breaks = 0;
  for (std::size_t j = from; j < to; ++j) {
    if (b[j] == '\n' || (b[j] == '\r' && (j + 1 == n || b[j + 1] != '\n'))) ++breaks;
  }
  return breaks;
}

}  // namespace

bool CsvRecordScanner::scan(std::string_view bytes, bool atEnd, End& end) {
  const char* const b = bytes.data();
  const std::size_t n = bytes.size();
  std::size_t i = at_;
  if (i == 0 && n > 0) {
    // Most records hold no quote and no CR: then the first LF ends them.
    const auto* lf = static_cast<const char*>(std::memchr(b, '\n', n));
    const std::size_t stop = lf ? static_cast<std::size_t>(lf - b) : n;
    if (!std::memchr(b, '"', stop) && !std::memchr(b, '\r', stop)) {
      if (lf) {
        end = {stop, 1};
        return true;
      }
      state_ = b[n - 1] == ',' ? State::kFieldStart : State::kUnquoted;
      i = n;
    }
  }
  while (i < n) {
    switch (state_) {
      case State::kFieldStart:
        if (b[i] == '"') {
          state_ = State::kQuoted;
          ++i;
          continue;
        }
        state_ = State::kUnquoted;
        [[fallthrough]];
      case State::kUnquoted: {
        while (i < n && b[i] != ',' && b[i] != '\r' && b[i] != '\n') ++i;
        if (i == n) continue;
        if (b[i] == ',') {
          state_ = State::kFieldStart;
          ++i;
          continue;
        }
        if (lineEndAt(b, n, i, atEnd, end)) return true;
        at_ = i;
        return false;
      }
      case State::kQuoted: {
        const auto* quote = static_cast<const char*>(std::memchr(b + i, '"', n - i));
        std::size_t stop = quote ? static_cast<std::size_t>(quote - b) : n;
        // A CR at the end of the bytes waits for what follows it.
        if (!quote && !atEnd && b[n - 1] == '\r') --stop;
        breaks_ += countBreaks(b, i, stop, n);
        i = stop;
        if (quote) {
          state_ = State::kQuoteSeen;
          ++i;
        } else if (i < n) {
          at_ = i;
          return false;
        }
        continue;
      }
      case State::kQuoteSeen: {
        const char c = b[i];
        if (c == '"') {
          // A doubled quote: still inside.
          state_ = State::kQuoted;
          ++i;
        } else if (c == ',') {
          state_ = State::kFieldStart;
          ++i;
        } else if (c == '\r' || c == '\n') {
          if (lineEndAt(b, n, i, atEnd, end)) return true;
          at_ = i;
          return false;
        } else {
          // Text after the closing quote belongs to the field.
          state_ = State::kUnquoted;
        }
        continue;
      }
    }
  }
  at_ = n;
  if (!atEnd) return false;
  end = {n, 0};
  return true;
}

bool CsvFieldWalker::next(CsvField& field) {
  if (done_) return false;
  std::size_t stop = kNone;  // the comma after the field
  if (rest_.empty() || rest_[0] != '"') {
    stop = rest_.find(',');
    field.raw = rest_.substr(0, stop);
    field.plain = field.raw.find('"') == kNone;
  } else {
    std::size_t i = 1;
    for (;;) {
      const std::size_t quote = rest_.find('"', i);
      if (quote == kNone) {
        // Never closed: the field runs to the record's end.
        field.raw = rest_;
        field.plain = false;
        break;
      }
      if (quote + 1 < rest_.size() && rest_[quote + 1] == '"') {
        i = quote + 2;
        continue;
      }
      stop = rest_.find(',', quote + 1);
      field.raw = rest_.substr(0, stop);
      field.plain = field.raw.size() == quote + 1;
      break;
    }
  }
  if (stop == kNone) {
    done_ = true;
    rest_ = {};
  } else {
    rest_.remove_prefix(stop + 1);
  }
  return true;
}

std::string_view CsvFieldValue(const CsvField& field, std::string& scratch) {
  const std::string_view raw = field.raw;
  if (raw.empty() || raw[0] != '"') return raw;
  if (field.plain) {
    const std::string_view inside = raw.substr(1, raw.size() - 2);
    if (inside.find('"') == kNone) return inside;
  }
  scratch.clear();
  ForEachCsvTextPiece(field, [&](std::string_view piece) { scratch += piece; });
  return scratch;
}

std::vector<std::vector<std::string>> ReadCsvRecords(std::string_view text) {
  std::vector<std::vector<std::string>> records;
  std::string scratch;
  while (!text.empty()) {
    CsvRecordScanner scanner;
    CsvRecordScanner::End end;
    scanner.scan(text, true, end);
    std::vector<std::string>& fields = records.emplace_back();
    CsvFieldWalker walker(text.substr(0, end.text));
    for (CsvField field; walker.next(field);) fields.emplace_back(CsvFieldValue(field, scratch));
    text.remove_prefix(end.text + end.lineEnd);
  }
  return records;
}

bool CsvFieldNeedsQuotes(std::string_view field, char separator) {
  return std::any_of(field.begin(), field.end(), [separator](char c) {
    return c == separator || c == '"' || c == '\r' || c == '\n';
  });
}

void AppendCsvField(std::string& out, std::string_view field, char separator) {
  if (!CsvFieldNeedsQuotes(field, separator)) {
    out += field;
    return;
  }
  out += '"';
  for (const char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

}  // namespace quelbin
