// The lookup: see lookup.h.
#include "convert/lookup.h"

#include "platform/numbers.h"

namespace quelbin {

// A binary search whose bounds close onto probes rather than past them, so the loop ends when the
// range is one entry or two neighbours. For codes 100, 200, 300, 400 and 300: probe 1 gives 200
// and low becomes 1; probe 2 gives 300 and the loop stops.
std::int64_t FindZip(const ZipList& list, std::int32_t zipnum) {
  const auto& r = list.records();
  std::int64_t low = 0;
  std::int64_t high = static_cast<std::int64_t>(r.size()) - 1;
  std::int64_t probe = 0;
  while (low < high) {
    probe = (low + high) / 2;
    const std::int32_t code = r[static_cast<std::size_t>(probe)].ZipNum;
    if (code == zipnum) break;
    if (code > zipnum) {
      high = probe;
    } else {
      low = probe;
      // Neighbours: the midpoint would be low again forever, so high is checked once and the
      // search stops.
      if (high == probe + 1) {
        if (r[static_cast<std::size_t>(high)].ZipNum == zipnum) probe = high;
        break;
      }
    }
  }
  return r[static_cast<std::size_t>(probe)].ZipNum == zipnum ? probe : -1;
}

void AppendFormattedCode(std::string& out, std::int32_t zipnum) {
  AppendHyphenatedCode(out, zipnum);
  out += '\t';
}

void AppendZipToAddress(std::string& out, const ZipList& list, std::int32_t zipnum, bool outputzip,
                        const AddressChoice& choice) {
  // The code goes out before the search, so a code that is not found still gets its formatted
  // code.
  if (outputzip) AppendFormattedCode(out, zipnum);
  const std::int64_t found = FindZip(list, zipnum);
  if (found < 0) return;
  const ZipRecord& r = list[static_cast<std::size_t>(found)];
  if (choice.prefecture) out += r.Prefecture;
  if (choice.city) out += r.City;
  if (choice.district) out += r.District;
}

std::string ZipToAddress(const ZipList& list, std::int32_t zipnum, bool outputzip,
                         const AddressChoice& choice) {
  std::string out;
  AppendZipToAddress(out, list, zipnum, outputzip, choice);
  return out;
}

}  // namespace quelbin
