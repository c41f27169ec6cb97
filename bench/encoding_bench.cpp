// Benchmarks of writing 20 MB of answer rows (TSV of code, prefecture, city
// and town) in code page 932 against writing them in UTF-8, each in the 1 MiB
// blocks that the command line writes: with every character encodable, and
// with one that code page 932 cannot hold in every row (written as "?").
// BM_EncodeCp932Iconv is the way encoding went before its table, iconv
// restarted after each character it refuses, for comparison.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp932.h"
#include "platform/utf8.h"

using namespace quelbin;

namespace {

constexpr std::size_t kTextSize = 20u << 20;
constexpr std::size_t kBlockSize = 1u << 20;

constexpr std::string_view kRows[] = {
    "060-0000\t北海道\t札幌市中央区\t以下に掲載がない場合",
    "100-0001\t東京都\t千代田区\t千代田",
    "150-0002\t東京都\t渋谷区\t渋谷",
    "921-8046\t石川県\t金沢市\t大桑町",
    "530-0001\t大阪府\t大阪市北区\t梅田",
    "900-0001\t沖縄県\t那覇市\t港町",
    "460-0008\t愛知県\t名古屋市中区\t栄",
    "812-0011\t福岡県\t福岡市博多区\t博多駅前",
    "980-0021\t宮城県\t仙台市青葉区\t中央",
    "064-0941\t北海道\t札幌市中央区\t旭ケ丘",
    "049-3104\t北海道\t二海郡八雲町\tｾｲﾜ",
};

// Each row's town ends with one of these when rows are to hold a character
// that code page 932 cannot hold.
constexpr std::string_view kUnencodable[] = {"\u00E9", "\U00020BB7", "\U0001F600"};

// The text cut into blocks at row ends.
std::vector<std::string> makeBlocks(bool unencodable) {
  std::vector<std::string> blocks(1);
  std::size_t total = 0;
  for (std::size_t i = 0; total < kTextSize; ++i) {
    std::string row(kRows[i % std::size(kRows)]);
    if (unencodable) row += kUnencodable[i % std::size(kUnencodable)];
    row += '\n';
    if (blocks.back().size() + row.size() > kBlockSize) blocks.emplace_back();
    blocks.back() += row;
    total += row.size();
  }
  return blocks;
}

const std::vector<std::string>& blocks(bool unencodable) {
  static const std::vector<std::string> clean = makeBlocks(false);
  static const std::vector<std::string> marked = makeBlocks(true);
  return unencodable ? marked : clean;
}

template <typename Write>
void run(benchmark::State& state, Write write) {
  const std::vector<std::string>& text = blocks(state.range(0) != 0);
  std::string out;
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (const std::string& block : text) {
      out.clear();
      write(out, block);
      benchmark::DoNotOptimize(out.data());
      bytes += block.size();
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

// UTF-8 as it is: the floor.
void BM_CopyUtf8(benchmark::State& state) {
  run(state, [](std::string& out, std::string_view block) { out += block; });
}
BENCHMARK(BM_CopyUtf8)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// UTF-8 with its ill-formed bytes replaced (none here): the check's cost.
void BM_RepairUtf8(benchmark::State& state) {
  run(state, [](std::string& out, std::string_view block) { AppendValidUtf8(out, block); });
}
BENCHMARK(BM_RepairUtf8)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_EncodeCp932(benchmark::State& state) {
  run(state, [](std::string& out, std::string_view block) { AppendEncodedCp932(out, block); });
}
BENCHMARK(BM_EncodeCp932)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// iconv over the whole block, restarted after each character it refuses.
void encodeByIconv(std::string& out, std::string_view utf8) {
  static const iconv_t cd = iconv_open("CP932", "UTF-8");
  out.resize(utf8.size());
  char* in = const_cast<char*>(utf8.data());
  std::size_t inLeft = utf8.size();
  char* dst = out.data();
  std::size_t outLeft = out.size();
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  while (inLeft > 0 && iconv(cd, &in, &inLeft, &dst, &outLeft) == static_cast<std::size_t>(-1)) {
    if (errno == E2BIG) break;  // cannot happen: code page 932 is never longer
    *dst++ = '?';
    --outLeft;
    std::size_t skip = 1;
    while (skip < inLeft && skip < 4 && (static_cast<unsigned char>(in[skip]) & 0xC0) == 0x80) {
      ++skip;
    }
    in += skip;
    inLeft -= skip;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  out.resize(out.size() - outLeft);
}

void BM_EncodeCp932Iconv(benchmark::State& state) { run(state, encodeByIconv); }
BENCHMARK(BM_EncodeCp932Iconv)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
