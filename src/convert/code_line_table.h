// Finished lines kept per code, found for many codes at once.
//
// A lookup per input line that probes a large table and then copies text
// from a third place waits for memory several times, one wait after the
// other. This table keeps one line per code, back to back in code order,
// and finds a code through a compact sorted array split into buckets by
// value. Lines are looked up in batches: each step issues its memory reads
// for the whole batch before it uses any, so the waits overlap.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quelbin {

class CodeLineTable {
 public:
  // The batch size that appendLines works best with: enough reads in flight
  // to hide the memory's latency, few enough for the processor to track.
  static constexpr std::size_t kBatch = 32;

  // Building: append a code's line to text(), then call addCode with the
  // code and where its line began. Codes come in ascending order, each once.
  std::string& text() { return lines_; }
  void addCode(std::int32_t code, std::size_t start);
  // Makes the buckets. False when the lines are too long for the table's
  // offsets (4 GiB); the table must not be used then.
  bool finish();

  // For each of at most kBatch codes in turn, appends its line, or what
  // `missing(out, code)` appends for a code the table does not hold, then
  // `lineEnd`.
  template <typename Missing>
  void appendLines(std::string& out, std::span<const std::int32_t> codes, std::string_view lineEnd,
                   Missing&& missing) const {
    const std::size_t n = codes.size();
    std::array<std::uint32_t, kBatch> bucket;
    std::array<const Entry*, kBatch> found;
    for (std::size_t i = 0; i < n; ++i) {
      bucket[i] = bucketOf(codes[i]);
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
        if (entries_[e].code == codes[i]) {
          found[i] = &entries_[e];
          __builtin_prefetch(lines_.data() + found[i]->offset);
          break;
        }
      }
    }
    for (std::size_t i = 0; i < n; ++i) {
      if (found[i]) {
        out.append(lines_, found[i]->offset, found[i]->size);
      } else {
        missing(out, codes[i]);
      }
      out += lineEnd;
    }
  }

 private:
  struct Entry {
    std::int32_t code;
    std::uint32_t offset;  // of its line in lines_
    std::uint32_t size;
  };

  // The bucket of `code`, or kNoBucket when it lies outside the codes.
  std::uint32_t bucketOf(std::int32_t code) const {
    if (entries_.empty() || code < min_) return kNoBucket;
    const std::uint32_t offset =
        static_cast<std::uint32_t>(code) - static_cast<std::uint32_t>(min_);
    return offset > range_ ? kNoBucket : offset >> shift_;
  }
  static constexpr std::uint32_t kNoBucket = UINT32_MAX;

  std::int32_t min_ = 0;
  std::uint32_t range_ = 0;                 // the largest code minus the smallest
  unsigned shift_ = 0;                      // the bucket of a code: (code - min) >> shift
  std::vector<Entry> entries_;              // one per code, ascending
  std::vector<std::uint32_t> bucketStart_;  // first entry of each bucket, then the end
  std::string lines_;                       // the lines of the entries, back to back
  bool tooLong_ = false;
};

}  // namespace quelbin
