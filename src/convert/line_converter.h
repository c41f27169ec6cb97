// The one place where an input line becomes an output line: hyphens removed,
// the number read, the lookup, and the not-found line of a number that does
// not fit 32 bits. The window's batch conversion and the command line's
// streaming both go through it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "convert/address_line_cache.h"
#include "convert/lookup.h"
#include "data/zip_list.h"

namespace quelbin {

struct OutputOptions {
  bool outputzip = true;  // begin each line with the formatted code and a tab
  AddressChoice choice;   // the address parts that follow
};

// The 32-bit code that a line stands for, the line's hyphens removed first:
// TextToNumber's reading rounded by ToInt32, or nothing when that does not
// fit 32 bits. A line of nothing but digits and hyphens (the usual case) is
// read without the general number reader.
std::optional<std::int32_t> LineCode(std::string_view line);

class LineConverter {
 public:
  enum class Caching {
    // Every line through the lookup; the table may still be filling (the
    // window converts while it loads).
    kNever,
    // After the first kDirectLines lines, the lines are made once per code
    // and looked up in batches (AddressLineCache). The table must be complete
    // and must not change while the converter lives.
    kWhenWorthIt,
  };

  // Lines looked up one by one before the cache is made. Making it takes
  // some ten milliseconds on the real list, longer than an input this short
  // needs without it; for a long input these lookups add little.
  static constexpr std::size_t kDirectLines = 4096;

  LineConverter(const ZipList& list, const OutputOptions& options, std::string_view lineEnd,
                Caching caching = Caching::kNever);

  // Appends the output line for `line`, then the line end. With caching the
  // line may be held back until more lines come or flush() is called, but
  // lines always reach `out` in input order; every call must pass the same
  // `out`.
  void add(std::string_view line, std::string& out);

  // Appends every line still held back.
  void flush(std::string& out);

  // The output line for one input line, without line end, written at once.
  void appendLine(std::string_view line, std::string& out);

 private:
  void appendNotFitting(std::string_view line, std::string& out) const;

  const ZipList& list_;
  OutputOptions options_;
  std::string lineEnd_;
  Caching caching_;
  std::optional<AddressLineCache> cache_;
  std::array<std::int32_t, AddressLineCache::kBatch> pending_{};
  std::size_t pendingSize_ = 0;
  std::size_t directLines_ = 0;
};

}  // namespace quelbin
