// The command line's cache of output lines gives, for every code, exactly the
// line of the lookup AppendZipToAddress, on tables whose shared codes, gaps,
// extremes and order each stress a different part of it.
#include "convert/address_line_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "convert/lookup.h"
#include "data/cache_file.h"
#include "platform/cp932.h"
#include "platform/status_line.h"
#include "temp_dir.h"

namespace quelbin {
namespace {

// A table with the given codes in the given order; each entry's district
// names its index, so the output shows which entry of a shared code answered.
void fill(ZipList& list, const std::vector<std::int32_t>& codes) {
  list.recreate(static_cast<std::int32_t>(codes.size()) - 1);
  for (std::size_t i = 0; i < codes.size(); ++i) {
    list[i] = {
        codes[i], {}, list.intern("県"), list.intern("市"), list.intern("#" + std::to_string(i))};
  }
}

// Every code of the table and its neighbours, and the ends of the range.
std::vector<std::int32_t> probes(const std::vector<std::int32_t>& codes) {
  std::vector<std::int32_t> out = {INT32_MIN, INT32_MIN + 1, -1, 0, 1, INT32_MAX - 1, INT32_MAX};
  for (const std::int32_t c : codes) {
    for (const std::int64_t d : {-2, -1, 0, 1, 2}) {
      const std::int64_t v = std::int64_t{c} + d;
      if (v >= INT32_MIN && v <= INT32_MAX) out.push_back(static_cast<std::int32_t>(v));
    }
  }
  return out;
}

// Ascending codes in runs of one to four, with gaps of one to three: deep
// searches, where the lines of codes held once are made without one.
std::vector<std::int32_t> manyRuns() {
  std::vector<std::int32_t> codes;
  std::uint32_t seed = 12345;
  auto next = [&seed](std::uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  std::int32_t code = 1000000;
  while (codes.size() < 3000) {
    codes.insert(codes.end(), 1 + next(4), code);
    code += static_cast<std::int32_t>(1 + next(3));
  }
  return codes;
}

TEST(AddressLineCacheTest, GivesTheLookupsLineForEveryCode) {
  const struct {
    const char* name;
    std::vector<std::int32_t> codes;
  } tables[] = {
      {"three thousand entries in runs", manyRuns()},
      {"one entry", {0}},
      {"one code five times", {5, 5, 5, 5, 5}},
      {"two alike", {5, 5}},
      {"shared code last", {1, 5, 5}},
      {"shared code first", {5, 5, 9}},
      {"two runs", {1, 1, 5, 5}},
      {"run of four inside", {1, 2, 5, 5, 5, 5, 9}},
      {"gaps", {10, 20, 30}},
      {"negative codes", {-2000000, -5, -5, -1, 3}},
      {"the whole 32-bit range", {INT32_MIN, INT32_MIN, 0, 7, INT32_MAX, INT32_MAX}},
      {"dense and sparse", {1000000, 1000001, 1000002, 1000003, 1000004, 1000005, 9999999}},
      {"not in ascending order", {30, 10, 20, 10, 5, 40}},
      {"out of order at the end", {0, 0, 7, 3}},
  };
  const struct {
    bool outputzip;
    AddressChoice choice;
  } options[] = {{true, {true, true, true}},
                 {false, {true, true, true}},
                 {true, {false, true, false}},
                 {false, {false, false, false}}};

  for (const auto& table : tables) {
    ZipList list;
    fill(list, table.codes);
    const std::vector<std::int32_t> codes = probes(table.codes);
    for (const auto& o : options) {
      SCOPED_TRACE(testing::Message() << table.name << ", outputzip " << o.outputzip);
      const AddressLineCache cache(list, o.outputzip, o.choice);
      std::string expected;
      for (const std::int32_t code : codes) {
        AppendZipToAddress(expected, list, code, o.outputzip, o.choice);
        expected += '\n';
      }
      std::string actual;
      for (std::size_t at = 0; at < codes.size(); at += AddressLineCache::kBatch) {
        const std::size_t n = std::min(AddressLineCache::kBatch, codes.size() - at);
        cache.appendLines(actual, std::span(codes.data() + at, n), "\n");
      }
      EXPECT_EQ(actual, expected);
    }
  }
}

// A table as zip.dat's loader leaves it, with the three parts of a record
// back to back in one buffer, gives the lookup's lines too, for every choice
// of parts; so do records with empty parts.
TEST(AddressLineCacheTest, ALoadedZipDatGivesTheLookupsLines) {
  TempDir dir;
  dir.write("zip.dat", EncodeCp932("0600000,北海道,札幌市中央区,以下に掲載がない場合\r\n"
                                   "0600041,北海道,札幌市中央区,大通東\r\n"
                                   "0600041,北海道,札幌市中央区,大通西\r\n"
                                   "1000001,東京都,,千代田\r\n"
                                   "1000002,,,\r\n"
                                   "1000003, 東京都 ,\"千代田区\",千代田\r\n"
                                   "9999999,沖縄県,八重山郡与那国町,与那国\r\n"));
  ZipList list;
  NullStatusLine quiet;
  ASSERT_TRUE(GetZipList(list, dir / "zip.dat", quiet).ok());
  const std::vector<std::int32_t> codes =
      probes({600000, 600041, 1000001, 1000002, 1000003, 9999999});
  for (const bool outputzip : {true, false}) {
    for (int parts = 0; parts < 8; ++parts) {
      const AddressChoice choice{(parts & 1) != 0, (parts & 2) != 0, (parts & 4) != 0};
      SCOPED_TRACE(testing::Message() << "outputzip " << outputzip << ", parts " << parts);
      const AddressLineCache cache(list, outputzip, choice);
      std::string expected;
      std::string actual;
      for (std::size_t at = 0; at < codes.size(); at += AddressLineCache::kBatch) {
        const std::size_t n = std::min(AddressLineCache::kBatch, codes.size() - at);
        for (std::size_t k = at; k < at + n; ++k) {
          AppendZipToAddress(expected, list, codes[k], outputzip, choice);
          expected += '\n';
        }
        cache.appendLines(actual, std::span(codes.data() + at, n), "\n");
      }
      EXPECT_EQ(actual, expected);
    }
  }
}

TEST(AddressLineCacheTest, MiddleEntryOfASharedCodeAnswers) {
  // FindZip meets index 3 first (the worked result of the exact search), so
  // neither the first nor the last entry of the run may answer.
  ZipList list;
  fill(list, {1, 2, 5, 5, 5, 5, 9});
  const AddressLineCache cache(list, true, AddressChoice{});
  std::string out;
  const std::int32_t five = 5;
  cache.appendLines(out, std::span(&five, 1), "\r\n");
  EXPECT_EQ(out, "000-0005\t県市#3\r\n");
}

}  // namespace
}  // namespace quelbin
