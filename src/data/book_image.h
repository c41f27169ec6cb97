// The address book's answer image: every code's answer laid out as 32-bit
// words, stored in quelbin.sqlite as one blob so that opening the book is one
// read. Its layout, the builder that lays it out from the lists' records, and
// the checks that a loaded one passes before use (AddressBook::adopt) are in
// book_image.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/address_book.h"
#include "data/book_sources.h"

namespace quelbin {

inline constexpr std::uint32_t kImageMagic = 0x41424B51;  // "QKBA"
inline constexpr std::size_t kHeaderWords = 9;
inline constexpr std::int32_t kCodeLimit = 10000000;  // codes are seven digits
// Codes are found through buckets of this many codes (code / kBucketWidth).
inline constexpr std::int32_t kBucketWidth = 100;

// The image of `areas` and `offices`; `flags` says which lists the book was
// built with (1 areas, 2 offices).
std::vector<std::uint32_t> MakeBookImage(const AreaTable& areas, const OfficeTable& offices,
                                         std::uint32_t flags);

}  // namespace quelbin
