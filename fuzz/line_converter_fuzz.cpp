// The line converter over any text and a small table made from the input.
// The batch conversion gives exactly one line per CR LF-separated piece of
// the hyphen-free text, each the line converter's line for that piece; the
// lookup agrees with a linear scan of the table; the per-code cache gives
// the lines the lookup gives.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "convert/address_line_cache.h"
#include "convert/batch.h"
#include "convert/line_converter.h"
#include "convert/lookup.h"
#include "data/quick_sort.h"
#include "fuzz_support.h"

namespace {

constexpr std::size_t kMaxInput = 64 * 1024;

// The pieces of `text` between CR LF pairs, found the plain way.
std::vector<std::string> crlfPieces(std::string_view text) {
  std::vector<std::string> pieces(1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      pieces.emplace_back();
      ++i;
    } else {
      pieces.back() += text[i];
    }
  }
  return pieces;
}

std::string addressOf(const quelbin::ZipRecord& r, const quelbin::AddressChoice& choice) {
  std::string out;
  if (choice.prefecture) out += r.Prefecture;
  if (choice.city) out += r.City;
  if (choice.district) out += r.District;
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quelbin;
  if (size > kMaxInput) return -1;
  FuzzedDataProvider in(data, size);

  // A table of up to 40 records, codes near each other so that lines meet
  // them, sorted the way the import sorts.
  ZipList list;
  const auto count = in.ConsumeIntegralInRange<int>(0, 40);
  const auto base = in.ConsumeIntegral<std::int32_t>() / 2;
  if (count > 0) {
    list.recreate(count - 1);
    for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
      ZipRecord& r = list[i];
      r.ZipNum = in.ConsumeBool() ? in.ConsumeIntegralInRange<std::int32_t>(0, 9999999)
                                  : base + in.ConsumeIntegralInRange<std::int32_t>(0, 64);
      const std::string id = std::to_string(i);
      r.Prefecture = list.intern("P" + id);
      r.City = list.intern("C" + id);
      r.District = list.intern("D" + id);
    }
    NullStatusLine status;
    if (!QuickSort(list, 0, list.upperBound(), status).ok()) return 0;  // it never stops
  }

  OutputOptions options;
  options.outputzip = in.ConsumeBool();
  options.choice.prefecture = in.ConsumeBool();
  options.choice.city = in.ConsumeBool();
  options.choice.district = in.ConsumeBool();
  const std::string text = in.ConsumeRemainingBytesAsString();

  // Lookups against a linear scan, for every code in the table and beside it.
  auto scanHas = [&](std::int32_t code) {
    return std::any_of(list.records().begin(), list.records().end(),
                       [&](const ZipRecord& r) { return r.ZipNum == code; });
  };
  auto checkLookup = [&](std::int32_t code) {
    const std::int64_t found = FindZip(list, code);
    FUZZ_CHECK((found >= 0) == scanHas(code));
    if (found >= 0) FUZZ_CHECK(list[static_cast<std::size_t>(found)].ZipNum == code);
  };
  for (const ZipRecord& r : list.records()) {
    checkLookup(r.ZipNum);
    if (r.ZipNum > INT32_MIN) checkLookup(r.ZipNum - 1);
    if (r.ZipNum < INT32_MAX) checkLookup(r.ZipNum + 1);
  }

  // The batch: one line per piece, each the converter's line for it.
  std::string cleaned = text;
  cleaned.erase(std::remove(cleaned.begin(), cleaned.end(), '-'), cleaned.end());
  const std::vector<std::string> pieces = crlfPieces(cleaned);
  const std::string batch = ConvertBatch(text, list, options);
  LineConverter converter(list, options, "\r\n");
  std::string expected;
  std::vector<std::int32_t> codes;
  for (const std::string& piece : pieces) {
    const std::size_t start = expected.size();
    converter.appendLine(piece, expected);
    const std::string_view line = std::string_view(expected).substr(start);
    if (const auto code = LineCode(piece)) {
      checkLookup(*code);
      codes.push_back(*code);
      std::string_view address = line;
      if (options.outputzip) {
        std::string formatted;
        AppendFormattedCode(formatted, *code);
        FUZZ_CHECK(line.substr(0, formatted.size()) == formatted);
        address.remove_prefix(formatted.size());
      }
      // The address is that of a record with this code, or nothing.
      const bool matches =
          std::any_of(list.records().begin(), list.records().end(), [&](const ZipRecord& r) {
            return r.ZipNum == *code && addressOf(r, options.choice) == address;
          });
      FUZZ_CHECK(matches || (address.empty() && !scanHas(*code)));
    } else if (options.outputzip) {
      // A number beyond 32 bits: its last seven digits as a code.
      FUZZ_CHECK(line.size() == 9 && line[3] == '-' && line[8] == '\t');
    } else {
      FUZZ_CHECK(line.empty());
    }
    expected += "\r\n";
  }
  FUZZ_CHECK(batch == expected);

  // The cache of finished lines gives the lookup's lines.
  if (!codes.empty()) {
    const AddressLineCache cache(list, options.outputzip, options.choice);
    std::string cached, direct;
    for (std::size_t at = 0; at < codes.size(); at += AddressLineCache::kBatch) {
      const std::size_t n = std::min(AddressLineCache::kBatch, codes.size() - at);
      cache.appendLines(cached, std::span<const std::int32_t>(codes.data() + at, n), "\n");
    }
    for (const std::int32_t code : codes) {
      AppendZipToAddress(direct, list, code, options.outputzip, options.choice);
      direct += '\n';
    }
    FUZZ_CHECK(cached == direct);
  }
  return 0;
}
