// CSV reading and writing: see csv.h.
#include "cli/csv.h"

namespace quelbin {

std::string& CsvRecordReader::field() { return fields_[count_]; }

void CsvRecordReader::startField() {
  // Fields keep their room from record to record.
  if (fields_.size() <= count_) fields_.emplace_back();
  fields_[count_].clear();
  state_ = State::kFieldStart;
}

void CsvRecordReader::endField() { ++count_; }

bool CsvRecordReader::addLine(std::string_view line, std::string_view lineEnd) {
  if (complete_) {
    count_ = 0;
    startField();
  }
  std::size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    switch (state_) {
      case State::kFieldStart:
        if (c == '"') {
          state_ = State::kQuoted;
          ++i;
          continue;
        }
        state_ = State::kUnquoted;
        continue;
      case State::kUnquoted:
      case State::kAfterQuote: {
        // Up to the next comma in one step.
        const std::size_t comma = line.find(',', i);
        field().append(line.substr(i, comma - i));
        if (comma == std::string_view::npos) {
          i = line.size();
          continue;
        }
        endField();
        startField();
        i = comma + 1;
        continue;
      }
      case State::kQuoted: {
        const std::size_t quote = line.find('"', i);
        field().append(line.substr(i, quote - i));
        if (quote == std::string_view::npos) {
          i = line.size();
          continue;
        }
        if (quote + 1 < line.size() && line[quote + 1] == '"') {
          field() += '"';
          i = quote + 2;
        } else {
          state_ = State::kAfterQuote;
          i = quote + 1;
        }
        continue;
      }
    }
  }
  if (state_ == State::kQuoted) {
    // Inside a quoted field the line break is part of it.
    field() += lineEnd;
    complete_ = false;
    return false;
  }
  endField();
  complete_ = true;
  return true;
}

bool CsvRecordReader::finish() {
  if (complete_) return false;
  endField();
  complete_ = true;
  return true;
}

std::vector<std::vector<std::string>> ReadCsvRecords(std::string_view text) {
  std::vector<std::vector<std::string>> records;
  CsvRecordReader reader;
  auto take = [&] {
    records.emplace_back(reader.fields().begin(),
                         reader.fields().begin() + static_cast<std::ptrdiff_t>(reader.size()));
  };
  while (!text.empty()) {
    const std::size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
    std::string_view end = lf == std::string_view::npos ? "" : "\n";
    if (!end.empty() && line.ends_with('\r')) {
      line.remove_suffix(1);
      end = "\r\n";
    }
    if (reader.addLine(line, end)) take();
  }
  if (reader.finish()) take();
  return records;
}

void AppendCsvField(std::string& out, std::string_view field, char separator) {
  const char specials[] = {separator, '"', '\r', '\n'};
  if (field.find_first_of(std::string_view(specials, sizeof specials)) == std::string_view::npos) {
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
