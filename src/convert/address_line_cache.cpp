// The cache of output lines: see address_line_cache.h.
#include "convert/address_line_cache.h"

namespace quelbin {

AddressLineCache::AddressLineCache(const ZipList& list, bool outputzip, const AddressChoice& choice)
    : list_(list), outputzip_(outputzip), choice_(choice) {
  const auto& records = list.records();
  for (std::size_t i = 1; i < records.size(); ++i) {
    if (records[i].ZipNum < records[i - 1].ZipNum) {
      direct_ = true;
      return;
    }
  }

  // Records in code order put the fields of neighbouring codes side by side,
  // and FindZip for neighbouring codes walks mostly the same path, so making
  // every line in one pass costs little next to waiting for each on demand.
  std::size_t textSize = 0;
  for (const ZipRecord& r : records) {
    textSize += 9 + r.Prefecture.size() + r.City.size() + r.District.size();
  }
  std::string& lines = table_.text();
  lines.reserve(textSize);
  for (std::size_t i = 0; i < records.size(); ++i) {
    const std::int32_t code = records[i].ZipNum;
    if (i > 0 && code == records[i - 1].ZipNum) continue;
    const std::size_t start = lines.size();
    AppendZipToAddress(lines, list, code, outputzip, choice);
    table_.addCode(code, start);
  }
  // Beyond what the table's offsets can hold: line by line instead.
  direct_ = !table_.finish();
}

void AddressLineCache::appendLines(std::string& out, std::span<const std::int32_t> zipnums,
                                   std::string_view lineEnd) const {
  if (direct_) {
    for (const std::int32_t zipnum : zipnums) {
      AppendZipToAddress(out, list_, zipnum, outputzip_, choice_);
      out += lineEnd;
    }
    return;
  }
  // No entry holds the code: the lookup's not-found line.
  table_.appendLines(out, zipnums, lineEnd, [this](std::string& o, std::int32_t code) {
    if (outputzip_) AppendFormattedCode(o, code);
  });
}

}  // namespace quelbin
