// The cache of output lines: see address_line_cache.h.
#include "convert/address_line_cache.h"

#include <array>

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
  if (textSize > UINT32_MAX) {
    direct_ = true;  // beyond what the entries' offsets can hold
    return;
  }
  lines_.reserve(textSize);
  entries_.reserve(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    const std::int32_t code = records[i].ZipNum;
    if (i > 0 && code == records[i - 1].ZipNum) continue;
    const std::size_t start = lines_.size();
    AppendZipToAddress(lines_, list, code, outputzip, choice);
    entries_.push_back(Entry{code, static_cast<std::uint32_t>(start),
                             static_cast<std::uint32_t>(lines_.size() - start)});
  }

  // A ZipList always holds an entry, so there is a smallest code.
  min_ = entries_.front().code;
  range_ = static_cast<std::uint32_t>(entries_.back().code) - static_cast<std::uint32_t>(min_);
  // About one code a bucket.
  while ((std::uint64_t{range_} >> shift_) + 1 > entries_.size()) ++shift_;
  const std::size_t buckets = (std::uint64_t{range_} >> shift_) + 1;
  bucketStart_.assign(buckets + 1, 0);
  for (const Entry& e : entries_) ++bucketStart_[bucketOf(e.code) + 1];
  for (std::size_t b = 1; b <= buckets; ++b) bucketStart_[b] += bucketStart_[b - 1];
}

std::uint32_t AddressLineCache::bucketOf(std::int32_t zipnum) const {
  if (zipnum < min_) return kNoBucket;
  const std::uint32_t offset =
      static_cast<std::uint32_t>(zipnum) - static_cast<std::uint32_t>(min_);
  return offset > range_ ? kNoBucket : offset >> shift_;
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

  const std::size_t n = zipnums.size();
  std::array<std::uint32_t, kBatch> bucket;
  std::array<const Entry*, kBatch> found;
  for (std::size_t i = 0; i < n; ++i) {
    bucket[i] = bucketOf(zipnums[i]);
    if (bucket[i] != kNoBucket) __builtin_prefetch(&bucketStart_[bucket[i]]);
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (bucket[i] == kNoBucket) continue;
    const std::uint32_t first = bucketStart_[bucket[i]];
    if (first != bucketStart_[bucket[i] + 1]) __builtin_prefetch(&entries_[first]);
  }
  for (std::size_t i = 0; i < n; ++i) {
    found[i] = nullptr;
    if (bucket[i] == kNoBucket) continue;
    for (std::uint32_t e = bucketStart_[bucket[i]]; e < bucketStart_[bucket[i] + 1]; ++e) {
      if (entries_[e].code == zipnums[i]) {
        found[i] = &entries_[e];
        __builtin_prefetch(lines_.data() + found[i]->offset);
        break;
      }
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (found[i]) {
      out.append(lines_, found[i]->offset, found[i]->size);
    } else if (outputzip_) {
      // No entry holds the code: the lookup's not-found line.
      AppendFormattedCode(out, zipnums[i]);
    }
    out += lineEnd;
  }
}

}  // namespace quelbin
