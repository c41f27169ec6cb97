// Lines kept per code: see code_line_table.h.
#include "convert/code_line_table.h"

#include <algorithm>
#include <bit>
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
  // At most two thirds of the slots used, so that most codes are found in
  // their first slot and a code not held meets an empty one soon.
  const std::size_t slots = std::bit_ceil(std::max<std::size_t>(16, entries_.size() * 3 / 2));
  mask_ = static_cast<std::uint32_t>(slots - 1);
  shift_ = 32 - static_cast<unsigned>(std::countr_zero(slots));
  slots_.assign(slots, Slot{0, 0, 0, 0});
  for (const Entry& e : entries_) {
    std::uint32_t s = slotOf(e.code);
    while (slots_[s].used) s = (s + 1) & mask_;
    slots_[s] = Slot{e.code, e.offset, e.size, 1};
  }
  std::vector<Entry>().swap(entries_);
  return true;
}

}  // namespace quelbin
