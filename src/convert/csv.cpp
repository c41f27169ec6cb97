// CSV reading: see csv.h.
#include "convert/csv.h"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Sixteen bytes looked at together (with SSE2 where there is; a byte at a
// time elsewhere): for a given byte, a mask with a bit for each of them that
// equals it, the lowest bit for the first.
constexpr std::size_t kBlock = 16;

class Block {
 public:
  // The bytes at `p`: `size` of them, when fewer than sixteen.
  Block(const char* p, std::size_t size) {
#if defined(__SSE2__)
    if (size >= kBlock) {
      bytes_ = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      return;
    }
    char copy[kBlock] = {};
    std::memcpy(copy, p, size);
    bytes_ = _mm_loadu_si128(reinterpret_cast<const __m128i*>(copy));
#else
    std::memcpy(bytes_, p, size < kBlock ? size : kBlock);
#endif
  }

  unsigned equal(char c) const {
#if defined(__SSE2__)
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes_, _mm_set1_epi8(c))));
#else
    unsigned mask = 0;
    for (std::size_t i = 0; i < kBlock; ++i) mask |= unsigned{bytes_[i] == c} << i;
    return mask;
#endif
  }

 private:
#if defined(__SSE2__)
  __m128i bytes_;
#else
  char bytes_[kBlock] = {};  // zeros past the bytes given, which equal none looked for
#endif
};

// How many bits `mask` has set (without a popcount instruction, which the
// baseline x86-64 lacks).
std::size_t bitCount(unsigned mask) {
  mask -= (mask >> 1) & 0x55555555u;
  mask = (mask & 0x33333333u) + ((mask >> 2) & 0x33333333u);
  mask = (mask + (mask >> 4)) & 0x0F0F0F0Fu;
  return (mask * 0x01010101u) >> 24;
}

}  // namespace

bool CsvRecordScanner::scan(std::string_view bytes, bool atEnd, End& end) {
  const char* const b = bytes.data();
  const std::size_t n = bytes.size();
  std::size_t i = at_;
  if (i == 0 && n > 0) {
    // Most records hold no quote, and no CR but the one of a CR LF: then the
    // first LF ends them. One pass, sixteen bytes at a time, finds the LF and
    // what comes before it: quotes, CRs (the last of them) and commas.
    std::size_t stop = n;  // the LF
    std::size_t commas = 0;
    std::size_t crs = 0;
    std::size_t lastCr = 0;
    bool quote = false;
    for (std::size_t at = 0; at < n; at += kBlock) {
      const Block block(b + at, n - at);
      const unsigned lf = block.equal('\n');
      // The bytes before the block's first LF: all of them without one.
      const unsigned before = lf != 0 ? (lf & (~lf + 1)) - 1 : ~0u;
      if ((block.equal('"') & before) != 0) {
        quote = true;
        break;
      }
      if (const unsigned cr = block.equal('\r') & before; cr != 0) {
        crs += bitCount(cr);
        lastCr = at + static_cast<std::size_t>(31 - std::countl_zero(cr));
      }
      commas += bitCount(block.equal(',') & before);
      if (lf != 0) {
        stop = at + static_cast<std::size_t>(std::countr_zero(lf));
        break;
      }
    }
    const bool crlf = stop < n && crs == 1 && lastCr + 1 == stop;
    if (!quote && (crs == 0 || crlf)) {
      if (stop < n) {
        const std::size_t text = crlf ? stop - 1 : stop;
        end = {text, stop + 1 - text};
        quoteFree_ = true;
        commas_ = commas;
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

CsvRecordOutline OutlineCsvRecord(std::string_view record, std::size_t column, bool quoteFree,
                                  std::size_t commas) {
  CsvRecordOutline outline;
  const char* const b = record.data();
  const std::size_t n = record.size();
  // Without a quote every field is plain, and the commas alone cut them.
  // They are found sixteen bytes at a time; the column's ends are looked for
  // only in the block that holds them.
  // With the commas counted already, the walk ends at the column's end.
  const bool counted = quoteFree && commas != kNone;
  std::size_t seen = 0;   // commas
  std::size_t start = 0;  // of the column
  std::size_t stop = n;   // the comma after it
  const auto take = [&](unsigned found, std::size_t at) {
    const std::size_t more = bitCount(found);
    // The column starts after comma column - 1 and ends at comma column.
    if (seen + more >= column - 1 && seen < column) {
      for (std::size_t k = seen; found != 0; ++k, found &= found - 1) {
        const std::size_t pos = at + static_cast<std::size_t>(std::countr_zero(found));
        if (k + 1 == column - 1) start = pos + 1;
        if (k + 1 == column) {
          stop = pos;
          break;
        }
      }
    }
    seen += more;
  };
  bool quote = false;
  for (std::size_t i = 0; i < n && !(counted && seen >= column); i += kBlock) {
    const Block block(b + i, n - i);
    if (!quoteFree && block.equal('"') != 0) {
      quote = true;
      break;
    }
    if (const unsigned found = block.equal(','); found != 0) take(found, i);
  }
  if (!quote) {
    outline.quoteFree = true;
    outline.fields = (counted ? commas : seen) + 1;
    outline.hasColumn = outline.fields >= column;
    if (outline.hasColumn) outline.column.raw = record.substr(start, stop - start);
    return outline;
  }
  CsvFieldWalker walker(record);
  for (CsvField field; walker.next(field);) {
    outline.plain = outline.plain && field.plain;
    if (++outline.fields == column) {
      outline.column = field;
      outline.hasColumn = true;
    }
  }
  return outline;
}

}  // namespace quelbin
