// CSV as RFC 4180 has it, for --csv-column: a reader that takes the input
// line by line (a quoted field may hold commas, quotes and line breaks, so a
// record may span lines) and a writer that quotes a field only where it must.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quelbin {

class CsvRecordReader {
 public:
  // Adds one input line without its line end, which `lineEnd` gives ("\r\n",
  // "\n", or "" for a last line that has none). Returns true when the line
  // completes a record, whose fields are then in fields() until the next
  // call.
  bool addLine(std::string_view line, std::string_view lineEnd);

  // At the end of the input: true when a record was left open (a quoted
  // field not closed); it is then completed as it stands, in fields().
  bool finish();

  // The fields of the current record: the first size() of fields().
  const std::vector<std::string>& fields() const { return fields_; }
  std::size_t size() const { return count_; }

 private:
  enum class State { kFieldStart, kUnquoted, kQuoted, kAfterQuote };
  std::string& field();
  void startField();
  void endField();

  std::vector<std::string> fields_;  // reused from record to record
  std::size_t count_ = 0;
  State state_ = State::kFieldStart;
  bool complete_ = true;
};

// Every record of a whole text, read as the command line reads its input:
// lines cut at LF, a CR before the LF going with the line end, a last line
// without one, a quoted field left open at the end taken as it stands.
std::vector<std::vector<std::string>> ReadCsvRecords(std::string_view text);

// Appends `field`, in double quotes (its quotes doubled) when it holds the
// separator, a quote, CR or LF.
void AppendCsvField(std::string& out, std::string_view field, char separator = ',');

}  // namespace quelbin
