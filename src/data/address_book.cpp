// The address book's answers for a code: see address_book.h.
#include "data/address_book.h"

#include <algorithm>

#include "data/book_image.h"

namespace quelbin {

BookEntry BookAnswer::shared() const { return book_->entryAt(ids_); }

// A code with one entry stores a single block that is both shared and entry 0. Otherwise the
// shared block comes first, so entry 1 starts at ids_ + 2·11.
BookEntry BookAnswer::entry(std::size_t i) const {
  return book_->entryAt(count_ == 1 ? ids_ : ids_ + (1 + i) * AddressBook::kEntryFields);
}

BookAnswer AddressBook::areas(std::int32_t code) const { return find(areas_, code); }
BookAnswer AddressBook::offices(std::int32_t code) const { return find(offices_, code); }

BookAnswer AddressBook::find(const Section& section, std::int32_t code) const {
  BookAnswer answer;
  // Codes outside [0, kCodeLimit) and sections without buckets are not found.
  if (code < 0 || code >= kCodeLimit || section.buckets.empty()) return answer;
  const auto bucket = static_cast<std::size_t>(code / kBucketWidth);
  // The bucket's slice runs from buckets[bucket] to buckets[bucket + 1], and the binary search
  // covers only that slice.
  const std::int32_t* end = section.codes + section.buckets[bucket + 1];
  const std::int32_t* at = std::lower_bound(section.codes + section.buckets[bucket], end, code);
  if (at == end || *at != code) return answer;
  const std::size_t i = static_cast<std::size_t>(at - section.codes);
  const std::uint32_t entries = section.starts[i + 1] - section.starts[i];
  answer.book_ = this;
  answer.code_ = code;
  answer.ids_ = section.entries + std::size_t{section.starts[i]} * kEntryFields;
  // Several entries carry a leading shared block: 3 stored blocks mean count 2.
  answer.count_ = entries == 1 ? 1 : entries - 1;
  return answer;
}

BookEntry AddressBook::entryAt(const std::uint32_t* ids) const {
  auto text = [this](std::uint32_t id) {
    // A string's length is the gap between its offset and the next id's offset.
    return std::string_view(stringBytes_ + stringOffsets_[id],
                            stringOffsets_[id + 1] - stringOffsets_[id]);
  };
  return {text(ids[0]), text(ids[1]), text(ids[2]), text(ids[3]), text(ids[4]), text(ids[5]),
          text(ids[6]), text(ids[7]), text(ids[8]), text(ids[9]), text(ids[10])};
}

}  // namespace quelbin
