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
  // so making every line in one pass costs little next to waiting for each
  // on demand. In a table in ascending order, FindZip answers a code that
  // one record holds with that record; only a code that several share needs
  // its search, which decides among them.
  std::size_t textSize = 0;
  for (const ZipRecord& r : records) {
    textSize += 9 + r.Prefecture.size() + r.City.size() + r.District.size();
  }
  std::string& lines = table_.text();
  lines.reserve(textSize);
  const bool allParts = choice.prefecture && choice.city && choice.district;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const std::int32_t code = records[i].ZipNum;
    if (i > 0 && code == records[i - 1].ZipNum) continue;
    const std::size_t start = lines.size();
    if (i + 1 < records.size() && records[i + 1].ZipNum == code) {
      AppendZipToAddress(lines, list, code, outputzip, choice);
    } else {
      if (outputzip) AppendFormattedCode(lines, code);
      const ZipRecord& r = records[i];
      const std::size_t size = r.Prefecture.size() + r.City.size() + r.District.size();
      if (allParts && size > 0 && r.City.data() == r.Prefecture.data() + r.Prefecture.size() &&
          r.District.data() == r.City.data() + r.City.size()) {
        // As zip.dat's loader leaves them: the three parts back to back.
        lines.append(r.Prefecture.data(), size);
      } else {
        if (choice.prefecture) lines += r.Prefecture;
        if (choice.city) lines += r.City;
        if (choice.district) lines += r.District;
      }
    }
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
