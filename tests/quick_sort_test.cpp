// The record sort: exact order among equal codes and exact captions, checked
// against worked tables and against the plain recursive definition.
#include "data/quick_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "recording_status_line.h"

namespace quelbin {
namespace {

// Entries written as "7a": the code, then a label kept in District.
ZipList tableOf(const std::vector<std::string>& items) {
  // recreate takes the highest index, as recreate(kSize - 1) for kSize entries shows, so -1 starts
  // the table empty and upperBound() ends as the last appended index.
  ZipList list;
  list.recreate(-1);
  for (const std::string& item : items) {
    // The code is the leading run of minus signs and digits, so "-1b" gives -1; the whole item is
    // kept as the label, telling apart entries that share a code.
    const std::size_t digits = item.find_first_not_of("-0123456789");
    list.append(std::stoi(item.substr(0, digits)), "", "", "", item);
  }
  return list;
}

std::vector<std::string> labels(const ZipList& list) {
  std::vector<std::string> out;
  for (const ZipRecord& r : list.records()) out.emplace_back(r.District);
  return out;
}

std::string sortCaption(int first, int size) {
  // The caption shown for a small range: the range's first index counted from one, then the
  // table's entry count.
  return "CSV変換中\u30FB\u30FB\u30FB ソート中(" + std::to_string(first) + "/" +
         std::to_string(size) + ")";
}

std::vector<std::string> ascending(int n) {
  std::vector<std::string> items;
  for (int i = 1; i <= n; ++i) items.push_back(std::to_string(i) + "x" + std::to_string(i));
  return items;
}

struct WorkedCase {
  std::vector<std::string> before;
  std::vector<std::string> after;
  std::vector<int> captionFirsts;  // the first number of each caption, in order
};

TEST(QuickSortTest, WorkedTablesGiveExactOrderAndCaptions) {
  // For 1a 1b 1c the middle entry 1b is swapped to the front as pivot; nothing is smaller, so the
  // range from index 1 to 2 is sorted next and captions 2 before the outer range captions 1,
  // leaving 1b 1a 1c.
  const std::vector<WorkedCase> cases = {
      {{"2a", "1b"}, {"1b", "2a"}, {1}},
      {{"1a", "1b", "1c"}, {"1b", "1a", "1c"}, {2, 1}},
      {{"7a", "7b", "7c", "7d"}, {"7b", "7c", "7a", "7d"}, {3, 2, 1}},
      {{"2a", "1b", "2c", "2d"}, {"1b", "2c", "2a", "2d"}, {3, 2, 1}},
      {{"5a", "3b", "5c", "1d", "5e"}, {"1d", "3b", "5c", "5a", "5e"}, {1, 4, 1}},
      {{"5a", "5b", "5c", "5d", "5e"}, {"5c", "5a", "5d", "5b", "5e"}, {4, 3, 2, 1}},
      {ascending(10), ascending(10), {3, 1, 6, 9, 6, 1}},
      {ascending(11), ascending(11), {1, 4, 1, 7, 10, 7}},
      {{"5a"}, {"5a"}, {}},
      {{"0a", "-1b"}, {"-1b", "0a"}, {1}},
  };
  for (const WorkedCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.before));
    ZipList list = tableOf(c.before);
    RecordingStatusLine status;
    ASSERT_TRUE(QuickSort(list, 0, list.upperBound(), status).ok());
    EXPECT_EQ(labels(list), c.after);
    std::vector<std::string> expected;
    for (int first : c.captionFirsts) {
      expected.push_back(sortCaption(first, static_cast<int>(c.before.size())));
    }
    EXPECT_EQ(status.captions, expected);
    // Each caption comes with exactly one pump of the status line, so the two counts match.
    EXPECT_EQ(status.pumps, static_cast<int>(expected.size()));
  }
}

// The steps as written, recursion and all: the oracle for the explicit stack.
void recursiveSort(ZipList& list, int first, int last, std::vector<std::string>& captions) {
  if (first >= last) return;
  const int middle = (first + last) / 2;
  const std::int32_t pivot = list[middle].ZipNum;
  // The pivot is parked at the front so the scan can start at first + 1; only strictly smaller
  // codes move left of boundary, so equal codes all stay on the right.
  std::swap(list[first], list[middle]);
  int boundary = first;
  for (int scan = first + 1; scan <= last; ++scan) {
    if (list[scan].ZipNum < pivot) {
      ++boundary;
      std::swap(list[boundary], list[scan]);
    }
  }
  // Putting the pivot back at boundary fixes its final place, with only smaller codes before it.
  std::swap(list[first], list[boundary]);
  // Ranges of one entry are never entered and so show no caption; with equal codes the right range
  // shrinks by a single entry per level, so a run of n equal codes nests about n calls deep.
  if (first < boundary - 1) recursiveSort(list, first, boundary - 1, captions);
  if (boundary + 1 < last) recursiveSort(list, boundary + 1, last, captions);
  // The caption is pushed after both halves, so inner ranges report first, and only for ranges of
  // two to ten entries.
  if (last < first + 10) captions.push_back(sortCaption(first + 1, list.upperBound() + 1));
}

TEST(QuickSortTest, MatchesTheRecursiveDefinitionOnTablesFullOfEqualCodes) {
  std::mt19937 rng(2026);
  // Few distinct codes (long runs), runs of a single code, and wide ranges.
  const std::vector<std::pair<int, int>> shapes = {{1, 1},   {2, 1},    {7, 1},   {40, 1},
                                                   {300, 3}, {500, 20}, {64, 2},  {1000, 1000},
                                                   {257, 5}, {33, 33},  {2000, 8}};
  for (const auto& [size, distinct] : shapes) {
    SCOPED_TRACE("size " + std::to_string(size) + ", codes " + std::to_string(distinct));
    std::vector<std::string> items;
    for (int i = 0; i < size; ++i) {
      // Subtracting a third of the count of codes puts some codes below zero.
      const int code = static_cast<int>(rng() % static_cast<unsigned>(distinct)) - distinct / 3;
      items.push_back(std::to_string(code) + "#" + std::to_string(i));
    }
    ZipList expected = tableOf(items);
    std::vector<std::string> expectedCaptions;
    recursiveSort(expected, 0, expected.upperBound(), expectedCaptions);

    ZipList actual = tableOf(items);
    RecordingStatusLine status;
    ASSERT_TRUE(QuickSort(actual, 0, actual.upperBound(), status).ok());
    EXPECT_EQ(labels(actual), labels(expected));
    EXPECT_EQ(status.captions, expectedCaptions);
  }
}

TEST(QuickSortTest, TwoHundredThousandEqualCodesSortWithoutExhaustingTheStack) {
  constexpr int kSize = 200000;
  ZipList list;
  list.recreate(kSize - 1);
  for (int i = 0; i < kSize; ++i) {
    list[i].ZipNum = 4520961;
    list[i].ZipText = list.intern(std::to_string(i));
  }
  RecordingStatusLine status;
  ASSERT_TRUE(QuickSort(list, 0, list.upperBound(), status).ok());

  // Only the innermost nine ranges hold ten entries or fewer.
  std::vector<std::string> expected;
  // Each partition of equal codes leaves the pivot at first and the rest to its right, so the
  // ranges start at 0, 1 and on up to kSize - 2; those from kSize - 10 on fit, and the innermost
  // reports first with kSize - 1.
  for (int first = kSize - 1; first >= kSize - 9; --first) {
    expected.push_back(sortCaption(first, kSize));
  }
  EXPECT_EQ(status.captions, expected);
  // Still every entry exactly once; the front holds the first middle entry.
  std::vector<bool> seen(kSize);
  // ZipText holds each entry's original index, so marking them shows the sort only moved entries.
  for (const ZipRecord& r : list.records()) seen[std::stoi(std::string(r.ZipText))] = true;
  EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](bool b) { return b; }));
  // The first partition swaps the middle entry, index (kSize - 1) / 2, to the front, and with no
  // smaller code nothing moves it again.
  EXPECT_EQ(list[0].ZipText, std::to_string((kSize - 1) / 2));
}

TEST(QuickSortTest, StopsAtAPumpWithEveryEntryStillPresent) {
  std::vector<std::string> items;
  // 37 shares no factor with 200, so the codes are 0 to 199, each once.
  for (int i = 0; i < 200; ++i)
    items.push_back(std::to_string((i * 37) % 200) + "#" + std::to_string(i));
  ZipList list = tableOf(items);
  RecordingStatusLine status;
  // The handler asks to stop at the third pump; exactly three pumps show the sort stops at once,
  // and the sorted labels show no entry lost or doubled midway.
  status.onPump = [&] { status.stop = status.pumps == 3; };
  EXPECT_TRUE(QuickSort(list, 0, list.upperBound(), status).stopped());
  EXPECT_EQ(status.pumps, 3);
  std::vector<std::string> sortedLabels = labels(list);
  std::sort(sortedLabels.begin(), sortedLabels.end());
  std::sort(items.begin(), items.end());
  EXPECT_EQ(sortedLabels, items);
}

}  // namespace
}  // namespace quelbin
