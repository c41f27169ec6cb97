// QuickSort: orders ZipList by code in place, with progress captions.
//
// The order among entries that share a code, and the sequence of captions,
// are those of the plain recursive quicksort (middle pivot, strict less-than,
// lower part first, a caption after each range of 2 to 10 entries); the
// recursion runs on an explicit stack so that no input can exhaust the
// thread's stack.
#pragma once

#include <cstdint>

#include "data/zip_list.h"
#include "platform/status.h"
#include "platform/status_line.h"

namespace quelbin {

// Sorts entries `first` to `last` of `list` by ZipNum. Returns
// Status::Stopped() when the status line asks to stop at a pump; the table is
// then a complete rearrangement of its entries, only not yet in order.
Status QuickSort(ZipList& list, std::int32_t first, std::int32_t last, StatusLine& status);

}  // namespace quelbin
