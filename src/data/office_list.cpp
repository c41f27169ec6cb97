// Parsing the business-code list: see ParseOfficeText in book_sources.h.
#include <algorithm>
#include <vector>

#include "data/book_sources.h"
#include "data/list_lines.h"
#include "data/text_forms.h"

namespace quelbin {

// Rebuilds `table.records`. Each line must have 13 fields, with the code in field 8 and
// single-digit flags in fields 11 to 13. On the first bad line the records are cleared, so a
// failure leaves the table empty rather than half filled.
Status ParseOfficeText(std::string_view text, std::string_view name, OfficeTable& table) {
  auto& records = table.records;
  records.clear();
  // One record per newline, plus one for a last line without a newline, is enough for every line.
  records.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  // A field that needs no rewriting stays a view into `text`; a rewritten one is kept in
  // `table.texts`.
  FieldForms forms(table.texts);
  const Status read =
      ReadListLines(text, name, ListLayout{13, 7, 10},
                    [&](const std::vector<std::string_view>& fields, std::int32_t code, long line) {
                      OfficeRecord& r = records.emplace_back();
                      r.code = code;
                      r.codeText = fields[7];
                      r.jis = fields[0];
                      r.officeKana = forms.reading(fields[1]);
                      r.office = forms.name(fields[2]);
                      r.prefecture = forms.name(fields[3]);
                      r.city = forms.name(fields[4]);
                      r.town = forms.name(fields[5]);
                      r.street = forms.name(fields[6]);
                      r.oldCode = fields[8];
                      r.postOffice = forms.name(fields[9]);
                      // ReadListLines has already checked these three fields as single digits
                      // before calling this, so the dereference cannot fail.
                      r.kind = *SmallNumber(fields[10]);
                      r.multiple = *SmallNumber(fields[11]);
                      r.change = *SmallNumber(fields[12]);
                      r.line = line;
                    });
  if (!read.ok()) records.clear();
  return read;
}

}  // namespace quelbin
