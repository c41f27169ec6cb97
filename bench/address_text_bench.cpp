// The address normaliser on addresses as people type them (full-width and
// half-width forms, kanji numerals, hyphen look-alikes, spaces, variant
// kanji), once its tables are built: per address, with the offsets back
// into the input and without them.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "data/address_text.h"

using namespace quelbin;

namespace {

const std::vector<std::string>& addresses() {
  static const std::vector<std::string> list = {
      "東京都千代田区千代田１－１",
      "北海道札幌市中央区北三条西六丁目１番地",
      "大阪府大阪市北区梅田３丁目１−１ グランフロント大阪",
      "ｵｵｻｶﾌ ｵｵｻｶｼ ｷﾀｸ ｳﾒﾀﾞ 3-1-1",
      "神奈川県横浜市西区みなとみらい2-3-1 クイーンズタワーA 10F",
      "京都府京都市中京区烏丸通御池上る二条殿町５５２",
      "茨城県龍ケ崎市馴馬町２６１２番地",
      "東京都千代田区霞が関１丁目２−２　中央合同庁舎第５号館",
      "宮﨑県宮崎市橘通東２丁目１０ー１",
      "福岡県福岡市博多区博多駅前二丁目一番一号",
  };
  return list;
}

void BM_NormalizeAddress(benchmark::State& state) {
  const std::vector<std::string>& list = addresses();
  NormalizedText out;
  std::size_t bytes = 0;
  for (const std::string& a : list) {
    NormalizeAddressText(a, out);  // warm: the tables built, the buffers grown
    bytes += a.size();
  }
  for (auto _ : state) {
    for (const std::string& a : list) {
      NormalizeAddressText(a, out);
      benchmark::DoNotOptimize(out.text.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(list.size()));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_NormalizeAddress);

void BM_NormalizeName(benchmark::State& state) {
  const std::vector<std::string>& list = addresses();
  for (auto _ : state) {
    for (const std::string& a : list) benchmark::DoNotOptimize(NormalizeAddressText(a));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(list.size()));
}
BENCHMARK(BM_NormalizeName);

}  // namespace

BENCHMARK_MAIN();
