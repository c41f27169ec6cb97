// The lookup's output lines, made once per code, for converting many lines
// against one finished table.
//
// AppendZipToAddress searches with FindZip, whose binary search probes
// 72-byte records spread over megabytes, and then copies fields from a third
// place; on the real list nearly every line waits for memory several times.
// This cache makes, for each distinct code of the table, the line that the
// lookup gives for it (the formatted code and the chosen fields of the entry
// that FindZip itself answers with) and keeps them in a CodeLineTable.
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

#include "convert/code_line_table.h"
#include "convert/lookup.h"
#include "data/zip_list.h"

namespace quelbin {

class AddressLineCache {
 public:
  static constexpr std::size_t kBatch = CodeLineTable::kBatch;

  // `list` must be fully loaded and must not change while the cache is used.
  AddressLineCache(const ZipList& list, bool outputzip, const AddressChoice& choice);

  // For each code in turn, appends what AppendZipToAddress(out, list, zipnum,
  // outputzip, choice) appends, then `lineEnd`. At most kBatch codes.
  void appendLines(std::string& out, std::span<const std::int32_t> zipnums,
                   std::string_view lineEnd) const;

 private:
  const ZipList& list_;
  bool outputzip_;
  AddressChoice choice_;
  bool direct_ = false;  // every line through AppendZipToAddress
  CodeLineTable table_;
};

}  // namespace quelbin
