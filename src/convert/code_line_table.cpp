// Lines kept per code: see code_line_table.h.
#include "convert/code_line_table.h"

#include <cstdint>

namespace quelbin {

void CodeLineTable::addCode(std::int32_t code, std::size_t start) {
  if (lines_.size() > UINT32_MAX) {
    tooLong_ = true;
    return;
  }
  entries_.push_back(Entry{code, static_cast<std::uint32_t>(start),
                           static_cast<std::uint32_t>(lines_.size() - start)});
}

bool CodeLineTable::finish() {
  if (tooLong_) return false;
  if (entries_.empty()) return true;
  min_ = entries_.front().code;
  range_ = static_cast<std::uint32_t>(entries_.back().code) - static_cast<std::uint32_t>(min_);
  // About one code a bucket.
  while ((std::uint64_t{range_} >> shift_) + 1 > entries_.size()) ++shift_;
  const std::size_t buckets = (std::uint64_t{range_} >> shift_) + 1;
  bucketStart_.assign(buckets + 1, 0);
  for (const Entry& e : entries_) ++bucketStart_[bucketOf(e.code) + 1];
  for (std::size_t b = 1; b <= buckets; ++b) bucketStart_[b] += bucketStart_[b - 1];
  return true;
}

}  // namespace quelbin
