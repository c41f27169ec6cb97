// The record sort: see quick_sort.h.
#include "data/quick_sort.h"

#include <string>
#include <utility>
#include <vector>

#include "data/captions.h"

namespace quelbin {
namespace {

// One pending call of the recursive definition.
struct Frame {
  std::int32_t first;
  std::int32_t last;
  std::int32_t boundary;
  enum Stage : std::uint8_t { kPartition, kUpper, kReport } stage;
};

}  // namespace

Status QuickSort(ZipList& list, std::int32_t first, std::int32_t last, StatusLine& status) {
  std::string caption;
  // The caption of a range of 2 to 10 entries, then the pump; false when the
  // user asked to stop.
  auto report = [&](std::int32_t rangeFirst) {
    SortingCaption(caption, rangeFirst + 1, list.upperBound() + 1);
    return ReportProgress(status, caption);
  };
  auto swap = [&](std::int32_t a, std::int32_t b) {
    if (a != b) std::swap(list[static_cast<std::size_t>(a)], list[static_cast<std::size_t>(b)]);
  };
  auto code = [&](std::int32_t i) { return list[static_cast<std::size_t>(i)].ZipNum; };

  std::vector<Frame> stack;
  stack.push_back({first, last, 0, Frame::kPartition});
  while (!stack.empty()) {
    const Frame frame = stack.back();
    switch (frame.stage) {
      case Frame::kPartition: {
        const std::int32_t f = frame.first;
        const std::int32_t l = frame.last;
        if (f >= l) {
          stack.pop_back();
          break;
        }
        const std::int32_t middle = (f + l) / 2;
        const std::int32_t pivot = code(middle);
        swap(f, middle);
        std::int32_t boundary = f;
        bool allEqual = true;
        for (std::int32_t scan = f + 1; scan <= l; ++scan) {
          const std::int32_t c = code(scan);
          if (c < pivot) {
            ++boundary;
            swap(boundary, scan);
          }
          allEqual = allEqual && c == pivot;
        }
        swap(f, boundary);

        if (allEqual) {
          // A range of one code: each nested call would move its middle
          // entry to its front and pass the rest on, then report on the way
          // out. Doing exactly that without rescanning keeps k equal codes
          // linear instead of quadratic.
          for (std::int32_t g = f + 1; g < l; ++g) swap(g, (g + l) / 2);
          stack.pop_back();
          for (std::int32_t g = l - 1; g >= f; --g) {
            if (l < g + 10 && !report(g)) return Status::Stopped();
          }
          break;
        }

        stack.back().boundary = boundary;
        stack.back().stage = Frame::kUpper;
        if (f < boundary - 1) stack.push_back({f, boundary - 1, 0, Frame::kPartition});
        break;
      }
      case Frame::kUpper:
        stack.back().stage = Frame::kReport;
        if (frame.boundary + 1 < frame.last) {
          stack.push_back({frame.boundary + 1, frame.last, 0, Frame::kPartition});
        }
        break;
      case Frame::kReport:
        stack.pop_back();
        if (frame.last < frame.first + 10 && !report(frame.first)) return Status::Stopped();
        break;
    }
  }
  return Status::Ok();
}

}  // namespace quelbin
