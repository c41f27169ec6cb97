// Finished lines kept per code, found for many codes at once.
//
// A lookup per input line that probes a large table and then copies text
// from a third place waits for memory several times, one wait after the
// other. This table keeps one line per code, back to back in code order,
// and finds a code through a hash table of where each line stands: postal
// codes crowd together (most of a range of a hundred in use, then none for
// thousands), which a hash spreads evenly, so that a lookup reads one slot
// and then the line. Lines are looked up in batches: each step issues its
// memory reads for the whole batch before it uses any, so the waits overlap.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quelbin {

class CodeLineTable {
 public:
  // The batch size that lookups work best with: enough reads in flight
  // to hide the memory's latency, few enough for the processor to track.
  static constexpr std::size_t kBatch = 32;

  // Building: append a code's line to text(), then call addCode with the
  // code and where its line began. Codes come in ascending order, each once.
  std::string& text() { return lines_; }
  void addCode(std::int32_t code, std::size_t start);
  // Room for this many codes, so that adding them moves nothing.
  void reserve(std::size_t codes) { entries_.reserve(codes); }
  // Makes the hash table. False when the lines are too long for the table's
  // offsets (4 GiB); the table must not be used then.
  bool finish();

  // For each of at most kBatch codes in turn, appends its line, or what
  // `missing(out, code)` appends for a code the table does not hold, then
  // `lineEnd`.
  template <typename Missing>
  void appendLines(std::string& out, std::span<const std::int32_t> codes, std::string_view lineEnd,
                   Missing&& missing) const {
    std::array<std::string_view, kBatch> lines;
    find(codes, lines.data());
    for (std::size_t i = 0; i < codes.size(); ++i) {
      if (lines[i].data() != nullptr) {
        out += lines[i];
      } else {
        missing(out, codes[i]);
      }
      out += lineEnd;
    }
  }

  // For each of at most kBatch codes, its line, or a null view for a code
  // the table does not hold. The views hold while the table stands.
  void find(std::span<const std::int32_t> codes, std::string_view* lines) const {
    Lookup lookup;
    startFind(codes, lookup);
    endFind(codes, lookup, lines);
  }

  // find() in two halves, for a caller with several batches in flight:
  // startFind prefetches the codes' slots; endFind, called with the same
  // codes once other work has let the reads arrive, reads the slots and
  // prefetches the lines it gives.
  struct Lookup {
    std::array<std::uint32_t, kBatch> slot;
  };
  void startFind(std::span<const std::int32_t> codes, Lookup& lookup) const {
    for (std::size_t i = 0; i < codes.size(); ++i) {
      lookup.slot[i] = slotOf(codes[i]);
      if (!slots_.empty()) __builtin_prefetch(&slots_[lookup.slot[i]]);
    }
  }
  void endFind(std::span<const std::int32_t> codes, const Lookup& lookup,
               std::string_view* lines) const {
    for (std::size_t i = 0; i < codes.size(); ++i) {
      lines[i] = {};
      if (slots_.empty()) continue;
      for (std::uint32_t s = lookup.slot[i];; s = (s + 1) & mask_) {
        const Slot& slot = slots_[s];
        if (!slot.used) break;
        if (slot.code == codes[i]) {
          // Both ends: a line often spans two cache lines.
          const char* const line = lines_.data() + slot.offset;
          __builtin_prefetch(line);
          __builtin_prefetch(line + slot.size);
          lines[i] = std::string_view(line, slot.size);
          break;
        }
      }
    }
  }

 private:
  struct Entry {
    std::int32_t code;
    std::uint32_t offset;  // of its line in lines_
    std::uint32_t size;
  };
  // A slot of the hash table: a code and where its line stands, if used.
  struct alignas(16) Slot {
    std::int32_t code;
    std::uint32_t offset;
    std::uint32_t size;
    std::uint32_t used;
  };

  // The first slot to look at for `code`.
  std::uint32_t slotOf(std::int32_t code) const {
    return ((static_cast<std::uint32_t>(code) * 0x9E3779B1u) >> shift_) & mask_;
  }

  std::vector<Entry> entries_;  // while building: one per code, ascending
  std::vector<Slot> slots_;     // a power of two of them, at most two thirds used
  std::uint32_t mask_ = 0;      // slots - 1
  unsigned shift_ = 0;          // 32 - log2(slots)
  std::string lines_;           // the lines of the codes, back to back
  bool tooLong_ = false;
};

}  // namespace quelbin
