// The lookup's output lines, made once per code, for converting many lines
// against one finished table.
//
// AppendZipToAddress searches with FindZip, whose binary search probes
// 72-byte records spread over megabytes, and then copies fields from a third
// place; on the real list nearly every line waits for memory several times,
// one wait after the other. This cache makes, for each distinct code of the
// table, the line that the lookup gives for it (the formatted code and the
// chosen fields of the entry that FindZip itself answers with), stores the
// lines back to back in code order, and finds a code through a compact
// sorted array split into buckets by value. Lines are looked up in batches:
// each step issues its memory reads for the whole batch before it uses any,
// so the waits overlap.
//
// A code that no entry holds gets the formatted code alone, which is the
// lookup's answer for it on a table in ascending order. A table that is not
// in ascending order (a zip.dat edited by hand) is passed to
// AppendZipToAddress line by line, so the lines are always the lookup's.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "convert/lookup.h"
#include "data/zip_list.h"

namespace quelbin {

class AddressLineCache {
 public:
  // The batch size that appendLines works best with: enough reads in flight
  // to hide the memory's latency, few enough for the processor to track.
  static constexpr std::size_t kBatch = 32;

  // `list` must be fully loaded and must not change while the cache is used.
  AddressLineCache(const ZipList& list, bool outputzip, const AddressChoice& choice);

  // For each code in turn, appends what AppendZipToAddress(out, list, zipnum,
  // outputzip, choice) appends, then `lineEnd`. At most kBatch codes.
  void appendLines(std::string& out, std::span<const std::int32_t> zipnums,
                   std::string_view lineEnd) const;

 private:
  struct Entry {
    std::int32_t code;
    std::uint32_t offset;  // of its line in lines_
    std::uint32_t size;
  };

  // The bucket of `zipnum`, or kNoBucket when it lies outside the codes.
  std::uint32_t bucketOf(std::int32_t zipnum) const;
  static constexpr std::uint32_t kNoBucket = UINT32_MAX;

  const ZipList& list_;
  bool outputzip_;
  AddressChoice choice_;
  bool direct_ = false;  // every line through AppendZipToAddress
  std::int32_t min_ = 0;
  std::uint32_t range_ = 0;                 // the largest code minus the smallest
  unsigned shift_ = 0;                      // the bucket of a code: (code - min) >> shift
  std::vector<Entry> entries_;              // one per distinct code, ascending
  std::vector<std::uint32_t> bucketStart_;  // first entry of each bucket, then the end
  std::string lines_;                       // the lines of the entries, back to back
};

}  // namespace quelbin
