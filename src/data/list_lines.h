// Reading the lines of one of the postal service's lists: each cut into its
// fields and checked against the list's layout before a parser takes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"
#include "platform/text_file.h"

namespace quelbin {

// The value of a field of exactly seven digits (a code).
inline std::optional<std::int32_t> SevenDigits(std::string_view text) {
  if (text.size() != 7) return std::nullopt;
  std::int32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// The value of a field of one digit (a flag).
inline std::optional<std::uint8_t> SmallNumber(std::string_view text) {
  if (text.size() != 1 || text[0] < '0' || text[0] > '9') return std::nullopt;
  return static_cast<std::uint8_t>(text[0] - '0');
}

// Why field `fieldNumber` (from 1) does not fit: `what` is the rest of the sentence.
inline std::string FieldProblem(std::size_t fieldNumber, std::string_view what) {
  return std::to_string(fieldNumber) + " 番目の項目が" + std::string(what);
}

// `text` without the UTF-8 byte order mark before it, if any.
inline std::string_view DropBom(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  return text;
}

// The layout of one of the postal service's lists, as far as reading checks
// it: how many fields, which holds the code, and from which on every field is
// a single digit (the flags).
struct ListLayout {
  std::size_t fields;
  std::size_t codeField;
  std::size_t flagsFrom;
};

// Calls `take(fields, code, lineNumber)` for every non-empty line of `text`
// whose fields fit `layout`. The first line that does not stops the reading
// with an error naming `name` and the line.
template <typename Take>
Status ReadListLines(std::string_view text, std::string_view name, const ListLayout& layout,
                     Take&& take) {
  LineReader lines(DropBom(text));
  std::vector<std::string_view> fields;
  while (!lines.atEnd()) {
    bool terminated = false;
    const std::string_view line = lines.next(terminated);
    if (line.empty()) continue;
    SplitFields(line, fields);
    std::optional<std::int32_t> code;
    std::string problem;
    if (fields.size() != layout.fields) {
      problem = "項目が " + std::to_string(layout.fields) + " 個ではありません";
    } else if (!(code = SevenDigits(fields[layout.codeField]))) {
      problem = "郵便番号（" + std::to_string(layout.codeField + 1) +
                " 番目の項目）が 7 桁の数字ではありません";
    } else {
      for (std::size_t f = layout.flagsFrom; f < layout.fields && problem.empty(); ++f) {
        if (!SmallNumber(fields[f]))
          problem = FieldProblem(f + 1, " 0 から 9 の数字ではありません");
      }
    }
    if (!problem.empty()) return Status::Error(LineErrorMessage(name, lines.lineNumber(), problem));
    take(fields, *code, lines.lineNumber());
  }
  return Status::Ok();
}

}  // namespace quelbin
