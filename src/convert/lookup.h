// The postal code lookup ZipToAddress: the exact binary search over ZipList,
// the formatted code, and the output line.
#pragma once

#include <cstdint>
#include <string>

#include "data/zip_list.h"

namespace quelbin {

// Which address parts follow the code: the three Check2 boxes, in order.
struct AddressChoice {
  bool prefecture = true;
  bool city = true;
  bool district = true;
};

// The index of the entry that the search meets for `zipnum`, or -1. Among
// entries sharing a code this is the first one a pass probes, which is part
// of what the user sees; the table must hold at least one entry.
std::int64_t FindZip(const ZipList& list, std::int32_t zipnum);

// Appends the formatted code "123-4567" and a tab: the last seven characters
// of "0000000" + IntToText(zipnum), a hyphen after the third.
void AppendFormattedCode(std::string& out, std::int32_t zipnum);

// The output line for `zipnum`, without line end: the formatted code when
// `outputzip`, then the chosen parts of the entry found.
std::string ZipToAddress(const ZipList& list, std::int32_t zipnum, bool outputzip,
                         const AddressChoice& choice);

// Appends what ZipToAddress returns.
void AppendZipToAddress(std::string& out, const ZipList& list, std::int32_t zipnum, bool outputzip,
                        const AddressChoice& choice);

}  // namespace quelbin
