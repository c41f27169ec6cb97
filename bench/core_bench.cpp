// Benchmarks of the core over the real list: loading zip.dat, making the
// command line's per-code lines, converting a pasted batch of 100,000 codes,
// and the import's parts (read and decode, parse, sort, write).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "convert/address_line_cache.h"
#include "convert/batch.h"
#include "data/cache_file.h"
#include "data/csv_import.h"
#include "data/quick_sort.h"
#include "platform/cp932.h"
#include "platform/numbers.h"
#include "platform/text_file.h"

namespace fs = std::filesystem;
using namespace quelbin;

namespace {

// A scratch directory holding zip.dat written from the real list, made once.
struct RealData {
  bool present = false;
  fs::path dir;
  fs::path zipDat;
  std::string kenAllBytes;

  RealData() {
    const fs::path kenAll = QUELBIN_BENCH_KEN_ALL;
    if (!FileExists(kenAll) || !ReadWholeFile(kenAll, kenAllBytes).ok()) return;
    dir = fs::temp_directory_path() / ("quelbin-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    zipDat = dir / "zip.dat";
    ZipList list;
    NullStatusLine quiet;
    present = ConvCSV(list, kenAll, zipDat, quiet).ok();
  }
  ~RealData() {
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
  }
};

const RealData& realData() {
  static const RealData data;
  return data;
}

// The real list read into a table, not yet sorted.
ZipList readRealList() {
  NullStatusLine quiet;
  ZipList list;
  std::int32_t n = 0;
  const Status read =
      ReadKenAllText(list, DecodeCp932(realData().kenAllBytes), "ken_all.csv", quiet, n);
  if (!read.ok()) std::fprintf(stderr, "%s\n", read.message().c_str());
  return list;
}

bool skipWithoutData(benchmark::State& state) {
  if (realData().present) return false;
  state.SkipWithError("the real list is not beside the clone");
  return true;
}

// The real zip.dat loaded into `list`; false, the benchmark skipped, where it
// is absent or did not load.
bool loadRealZipDat(benchmark::State& state, ZipList& list) {
  if (skipWithoutData(state)) return false;
  NullStatusLine quiet;
  if (GetZipList(list, realData().zipDat, quiet).ok()) return true;
  state.SkipWithError("zip.dat did not load");
  return false;
}

void BM_LoadZipDat(benchmark::State& state) {
  if (skipWithoutData(state)) return;
  NullStatusLine quiet;
  for (auto _ : state) {
    ZipList list;
    benchmark::DoNotOptimize(GetZipList(list, realData().zipDat, quiet).ok());
  }
}
BENCHMARK(BM_LoadZipDat)->Unit(benchmark::kMillisecond);

// The finished line of every code of the real list, as the command line makes
// them before it answers a long input.
void BM_MakeLineCache(benchmark::State& state) {
  ZipList list;
  if (!loadRealZipDat(state, list)) return;
  for (auto _ : state) {
    const AddressLineCache cache(list, true, AddressChoice{});
    benchmark::DoNotOptimize(&cache);
  }
}
BENCHMARK(BM_MakeLineCache)->Unit(benchmark::kMillisecond);

void BM_ConvertBatch100k(benchmark::State& state) {
  ZipList list;
  if (!loadRealZipDat(state, list)) return;
  // 100,000 hyphenated codes: four of five from the list, the rest random.
  std::mt19937 rng(12345);
  std::string input;
  for (int i = 0; i < 100000; ++i) {
    std::int32_t code = static_cast<std::int32_t>(rng() % 10000000);
    if (i % 5 != 0) code = list[rng() % list.size()].ZipNum;
    char text[16];
    std::snprintf(text, sizeof text, "%03d-%04d\r\n", code / 10000, code % 10000);
    input += text;
  }
  const OutputOptions options;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ConvertBatch(input, list, options));
  }
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_ConvertBatch100k)->Unit(benchmark::kMillisecond);

void BM_ImportDecode(benchmark::State& state) {
  if (skipWithoutData(state)) return;
  for (auto _ : state) {
    benchmark::DoNotOptimize(DecodeCp932(realData().kenAllBytes));
  }
}
BENCHMARK(BM_ImportDecode)->Unit(benchmark::kMillisecond);

void BM_ImportParse(benchmark::State& state) {
  if (skipWithoutData(state)) return;
  NullStatusLine quiet;
  const std::string text = DecodeCp932(realData().kenAllBytes);
  for (auto _ : state) {
    ZipList list;
    std::int32_t n = 0;
    benchmark::DoNotOptimize(ReadKenAllText(list, text, "ken_all.csv", quiet, n).ok());
  }
}
BENCHMARK(BM_ImportParse)->Unit(benchmark::kMillisecond);

void BM_ImportSort(benchmark::State& state) {
  if (skipWithoutData(state)) return;
  NullStatusLine quiet;
  ZipList unsorted = readRealList();
  const std::vector<ZipRecord> original = unsorted.records();
  for (auto _ : state) {
    state.PauseTiming();
    for (std::size_t i = 0; i < original.size(); ++i) unsorted[i] = original[i];
    state.ResumeTiming();
    benchmark::DoNotOptimize(QuickSort(unsorted, 0, unsorted.upperBound(), quiet).ok());
  }
}
BENCHMARK(BM_ImportSort)->Unit(benchmark::kMillisecond);

void BM_ImportWrite(benchmark::State& state) {
  if (skipWithoutData(state)) return;
  NullStatusLine quiet;
  ZipList list = readRealList();
  if (!QuickSort(list, 0, list.upperBound(), quiet).ok()) {
    state.SkipWithError("the sort stopped");
    return;
  }
  const std::int32_t n = list.upperBound() + 1;
  const fs::path out = realData().dir / "bench-zip.dat";
  for (auto _ : state) {
    benchmark::DoNotOptimize(WriteZipDat(list, n, out, quiet).ok());
  }
}
BENCHMARK(BM_ImportWrite)->Unit(benchmark::kMillisecond);

void BM_ImportWhole(benchmark::State& state) {
  if (skipWithoutData(state)) return;
  NullStatusLine quiet;
  const fs::path out = realData().dir / "whole-zip.dat";
  for (auto _ : state) {
    ZipList list;
    benchmark::DoNotOptimize(ConvCSV(list, QUELBIN_BENCH_KEN_ALL, out, quiet).ok());
  }
}
BENCHMARK(BM_ImportWhole)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
