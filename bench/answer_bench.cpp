// Benchmarks of the answer rows over the real lists' address book: making the
// per-code table of finished answers in each format, and answering 1,000,000
// codes from it (lookups and copies, no input or output).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "convert/answer_row.h"
#include "data/address_book.h"
#include "platform/cp932.h"
#include "platform/text_file.h"

namespace fs = std::filesystem;
using namespace quelbin;

namespace {

// The real lists' address book, built once in a scratch directory.
struct RealBook {
  fs::path dir;
  AddressBook book;
  bool present = false;

  RealBook() {
    const fs::path real = QUELBIN_BENCH_DATA;
    if (!FileExists(real / "utf_ken_all.csv")) return;
    dir = fs::temp_directory_path() / ("quelbin-answer-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::create_symlink(real / "utf_ken_all.csv", dir / "utf_ken_all.csv");
    fs::create_symlink(real / "JIGYOSYO.CSV", dir / "JIGYOSYO.CSV");
    NullStatusLine quiet;
    present = OpenAddressBook(book, dir, quiet).ok();
  }
  ~RealBook() {
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
  }
};

RealBook& realBook() {
  static RealBook book;
  return book;
}

const std::vector<BookColumn> kDefault = {BookColumn::kCode, BookColumn::kPrefecture,
                                          BookColumn::kCity, BookColumn::kTown};
const std::vector<BookColumn> kAll = {
    BookColumn::kCode,     BookColumn::kPrefecture,     BookColumn::kCity,
    BookColumn::kTown,     BookColumn::kPrefectureKana, BookColumn::kCityKana,
    BookColumn::kTownKana, BookColumn::kCount,          BookColumn::kCandidates};

AnswerRows::Encoder cp932Encoder() {
  return [](std::string& out, std::string_view utf8) { return AppendEncodedCp932(out, utf8) == 0; };
}

// Asks for enough codes that the next lookup makes the table.
void passTheFirstCodes(AnswerRows& rows) {
  const std::vector<std::int32_t> none(AnswerRows::kBatch, -1);
  std::vector<std::string_view> found(AnswerRows::kBatch);
  std::string made;
  for (int i = 0; i < 4096 / static_cast<int>(AnswerRows::kBatch); ++i) {
    rows.find(none, found.data(), made);
    made.clear();
  }
}

// Args: the format, all columns (1) or the default four (0), code page 932
// (1) or UTF-8 (0).
void BM_MakeAnswerTable(benchmark::State& state) {
  RealBook& real = realBook();
  if (!real.present) {
    state.SkipWithError("the real lists are not beside the clone");
    return;
  }
  const auto format = static_cast<OutputFormat>(state.range(0));
  const BookConverter converter(real.book, BookConverter::Options{});
  const std::int32_t code = real.book.areaCode(0);
  for (auto _ : state) {
    AnswerRows rows(converter, AnswerRow(state.range(1) ? kAll : kDefault, format, false),
                    state.range(2) ? cp932Encoder() : AnswerRows::Encoder());
    passTheFirstCodes(rows);
    std::string_view found;
    std::string made;
    rows.find(std::span(&code, 1), &found, made);
    benchmark::DoNotOptimize(found.data());
  }
}
BENCHMARK(BM_MakeAnswerTable)
    ->ArgNames({"format", "all", "cp932"})
    ->Args({0, 0, 0})
    ->Args({0, 0, 1})
    ->Args({2, 0, 0})
    ->Args({0, 1, 0})
    ->Args({2, 1, 0})
    ->Unit(benchmark::kMillisecond);

// 1,000,000 codes (four in five from the list) answered from the table, 32
// at a time, appended to a buffer cleared every MiB; each batch is looked up
// before the one before it is copied, as the command line does.
void BM_AnswerCodes1M(benchmark::State& state) {
  RealBook& real = realBook();
  if (!real.present) {
    state.SkipWithError("the real lists are not beside the clone");
    return;
  }
  const BookConverter converter(real.book, BookConverter::Options{});
  AnswerRows rows(converter, AnswerRow(kDefault, OutputFormat::kTsv, false));
  passTheFirstCodes(rows);
  std::mt19937 rng(12345);
  std::vector<std::int32_t> codes(1000000);
  for (std::size_t i = 0; i < codes.size(); ++i) {
    codes[i] = i % 5 == 0 ? static_cast<std::int32_t>(rng() % 10000000)
                          : real.book.areaCode(rng() % real.book.areaCodeCount());
  }
  std::string out;
  out.reserve(std::size_t{2} << 20);
  constexpr std::size_t kBatch = AnswerRows::kBatch;
  std::vector<std::string_view> found[2] = {std::vector<std::string_view>(kBatch),
                                            std::vector<std::string_view>(kBatch)};
  std::string made[2];
  const auto copy = [&](int b) {
    for (const std::string_view answer : found[b]) {
      out += answer;
      out += '\n';
    }
    made[b].clear();
    if (out.size() >= std::size_t{1} << 20) out.clear();
  };
  for (auto _ : state) {
    int b = 0;
    for (std::size_t at = 0; at < codes.size(); at += kBatch) {
      rows.find(std::span(codes.data() + at, kBatch), found[b].data(), made[b]);
      if (at > 0) copy(b ^ 1);
      b ^= 1;
    }
    copy(b ^ 1);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_AnswerCodes1M)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
