// Benchmarks of the address book over the postal service's real lists:
// building quelbin.sqlite from each form of the lists, and opening it and
// loading what answering needs, beside loading zip.dat in the same run.
//
// `book_bench --rebuild DIR` builds DIR's store once and exits, so that
// hyperfine can time a whole build as a process against iconv decoding the
// same files.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "data/address_book.h"
#include "data/cache_file.h"
#include "data/csv_import.h"
#include "platform/text_file.h"

namespace fs = std::filesystem;
using namespace quelbin;

namespace {

// Scratch directories holding links to the real files, one per form of the
// lists, and zip.dat imported from KEN_ALL.CSV; made once.
struct RealData {
  bool present = false;
  fs::path root, kenAll, utfKenAll, archives, zipDat;

  RealData() {
    const fs::path real = QUELBIN_BENCH_DATA;
    if (!FileExists(real / "KEN_ALL.CSV")) return;
    root = fs::temp_directory_path() / ("quelbin-book-bench-" + std::to_string(::getpid()));
    kenAll = link(real, "csv", {"KEN_ALL.CSV", "JIGYOSYO.CSV"});
    utfKenAll = link(real, "utf", {"utf_ken_all.csv", "JIGYOSYO.CSV"});
    archives = link(real, "zip", {"utf_ken_all.zip", "jigyosyo.zip"});
    zipDat = root / "zip.dat";
    ZipList list;
    NullStatusLine quiet;
    AddressBook book;
    present = ConvCSV(list, real / "KEN_ALL.CSV", zipDat, quiet).ok() &&
              OpenAddressBook(book, utfKenAll, quiet).ok();
  }
  ~RealData() {
    std::error_code ec;
    if (!root.empty()) fs::remove_all(root, ec);
  }

  fs::path link(const fs::path& real, const char* name, std::initializer_list<const char*> files) {
    const fs::path dir = root / name;
    fs::create_directories(dir);
    for (const char* file : files) fs::create_symlink(real / file, dir / file);
    return dir;
  }
};

const RealData& realData() {
  static const RealData data;
  return data;
}

bool skipWithoutData(benchmark::State& state) {
  if (realData().present) return false;
  state.SkipWithError("the real lists are not beside the clone");
  return true;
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

// Opening an up-to-date store: finding the lists, comparing them with the
// store's record of them, and reading the answer image.
void BM_OpenAddressBook(benchmark::State& state) {
  if (skipWithoutData(state)) return;
  NullStatusLine quiet;
  for (auto _ : state) {
    AddressBook book;
    benchmark::DoNotOptimize(OpenAddressBook(book, realData().utfKenAll, quiet).ok());
    if (book.rebuilt()) state.SkipWithError("the store was rebuilt");
  }
}
BENCHMARK(BM_OpenAddressBook)->Unit(benchmark::kMillisecond);

void buildFrom(benchmark::State& state, const fs::path& dir) {
  if (skipWithoutData(state)) return;
  NullStatusLine quiet;
  const BookSources sources = FindBookSources(dir);
  for (auto _ : state) {
    AddressBook book;
    const Status built = BuildAddressBook(book, dir / kAddressBookName, sources, quiet);
    if (!built.ok()) state.SkipWithError(built.message().c_str());
  }
}

void BM_BuildFromKenAllCsv(benchmark::State& state) { buildFrom(state, realData().kenAll); }
BENCHMARK(BM_BuildFromKenAllCsv)->Unit(benchmark::kMillisecond);

void BM_BuildFromUtfKenAllCsv(benchmark::State& state) { buildFrom(state, realData().utfKenAll); }
BENCHMARK(BM_BuildFromUtfKenAllCsv)->Unit(benchmark::kMillisecond);

void BM_BuildFromArchives(benchmark::State& state) { buildFrom(state, realData().archives); }
BENCHMARK(BM_BuildFromArchives)->Unit(benchmark::kMillisecond);

// 1,000,000 lookups of codes from the list (four in five) and random codes.
void BM_AreaLookups1M(benchmark::State& state) {
  if (skipWithoutData(state)) return;
  NullStatusLine quiet;
  AddressBook book;
  if (!OpenAddressBook(book, realData().utfKenAll, quiet).ok()) {
    state.SkipWithError("the address book did not open");
    return;
  }
  std::mt19937 rng(12345);
  std::vector<std::int32_t> codes(1000000);
  for (std::size_t i = 0; i < codes.size(); ++i) {
    codes[i] = i % 5 == 0 ? static_cast<std::int32_t>(rng() % 10000000)
                          : book.areaCode(rng() % book.areaCodeCount());
  }
  for (auto _ : state) {
    std::size_t letters = 0;
    for (std::int32_t code : codes) {
      const BookAnswer answer = book.areas(code);
      if (answer) letters += answer.shared().town.size();
    }
    benchmark::DoNotOptimize(letters);
  }
  state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_AreaLookups1M)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--rebuild") == 0) {
    NullStatusLine quiet;
    AddressBook book;
    const fs::path dir = argv[2];
    const Status built =
        BuildAddressBook(book, dir / kAddressBookName, FindBookSources(dir), quiet);
    if (!built.ok()) std::fprintf(stderr, "%s\n", built.message().c_str());
    return built.ok() ? 0 : 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
