// The address normaliser: one table lookup per code point. At first use the
// steps that act on one code point alone (NFKC, the removals, the variant
// forms, the kana, the upper case, the hyphens) are folded into one table:
// for each code point, the UTF-8 of what it becomes, or nothing when it is
// unchanged (two levels for the BMP, a sorted list beyond). What depends on
// the neighbours (a mark composing with the kana before it, runs of kanji
// numerals, ー after a digit) is done as the text is read.
#include "data/address_text.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/utf8.h"

namespace quelbin {
namespace {

struct NfkcEntry {
  char32_t codePoint;
  std::uint16_t at;     // in kNfkcForms
  std::uint8_t length;  // code points
};
struct KanaPair {
  char32_t base;
  char32_t mark;
  char32_t composite;
};

// kNfkcForms, kNfkcEntries (sorted), kKanaPairs, kWhiteSpace.
#include "address_text_nfkc.inc"

// Removed besides white space: the zero-width characters and the variation
// selectors (ranges, inclusive).
constexpr char32_t kZeroWidth[] = {0x200B, 0x200C, 0x200D, 0x2060, 0xFEFF};
// Round brackets, which people write around a building's part or a Kyoto
// street phrase as the list does (名駅ミッドランドスクエア（高層棟）), and
// which the list's clean names leave out.
constexpr char32_t kBrackets[] = {U'(', U')'};
constexpr std::pair<char32_t, char32_t> kVariationSelectors[] = {{0xFE00, 0xFE0F},
                                                                 {0xE0100, 0xE01EF}};

// Old and variant forms of kanji, each to the form the postal list mostly
// uses. Only true variants: 埼 (埼玉) is not 崎.
constexpr std::pair<char32_t, char32_t> kVariantForms[] = {
    {U'﨑', U'崎'}, {U'嵜', U'崎'}, {U'髙', U'高'}, {U'澤', U'沢'}, {U'邊', U'辺'}, {U'邉', U'辺'},
    {U'嶋', U'島'}, {U'嶌', U'島'}, {U'濱', U'浜'}, {U'齋', U'斎'}, {U'齊', U'斉'}, {U'廣', U'広'},
    {U'龍', U'竜'}, {U'檜', U'桧'}, {U'冨', U'富'}, {U'舘', U'館'}, {U'國', U'国'}, {U'瀧', U'滝'},
    {U'條', U'条'}, {U'櫻', U'桜'}, {U'藏', U'蔵'}, {U'惠', U'恵'}, {U'莊', U'荘'}, {U'眞', U'真'},
    {U'壽', U'寿'}, {U'峯', U'峰'}, {U'曾', U'曽'}, {U'槇', U'槙'}, {U'德', U'徳'}, {U'黑', U'黒'},
    {U'淺', U'浅'}, {U'與', U'与'}, {U'驒', U'騨'}, {U'萬', U'万'}, {U'舊', U'旧'}, {U'彌', U'弥'},
    {U'亞', U'亜'}, {U'鐵', U'鉄'},
    // 塚 (U+FA10) needs no row: NFKC makes it 塚.
};

// Kana that names write either way.
constexpr std::pair<char32_t, char32_t> kSameKana[] = {
    {U'ヶ', U'ケ'}, {U'が', U'ケ'}, {U'ノ', U'の'}, {U'之', U'の'}};

// Written "-" (NFKC has already made － and ﹣ the ASCII hyphen, ‑ ‐).
constexpr char32_t kHyphens[] = {U'‐', U'‒', U'–', U'—', U'―', U'−', U'─', U'━'};

// "-" after an ASCII digit, itself elsewhere.
constexpr char32_t kLongVowel = U'ー';

// The kanji numerals: the digits by value, and ten.
constexpr char32_t kKanjiDigits[] = {U'〇', U'一', U'二', U'三', U'四',
                                     U'五', U'六', U'七', U'八', U'九'};
constexpr char32_t kKanjiTen = U'十';

constexpr char32_t kGone = 0xFFFFFFFF;  // a code point removed
constexpr char32_t kBmpEnd = 0x10000;

// Every kanji numeral lies in [kKanjiFirst, kKanjiEnd), so that most code
// points are told apart at once.
constexpr char32_t kKanjiFirst = U'〇';
constexpr char32_t kKanjiEnd = 0x5800;
constexpr bool kanjiInRange() {
  for (const char32_t c : kKanjiDigits) {
    if (c < kKanjiFirst || c >= kKanjiEnd) return false;
  }
  return kKanjiTen >= kKanjiFirst && kKanjiTen < kKanjiEnd;
}
static_assert(kanjiInRange());

// The value of a kanji numeral (10 for 十), or -1.
int kanjiValue(char32_t c) {
  if (c < kKanjiFirst || c >= kKanjiEnd) return -1;
  if (c == kKanjiTen) return 10;
  for (int v = 0; v < 10; ++v) {
    if (kKanjiDigits[v] == c) return v;
  }
  return -1;
}

// True for the code points that their neighbours act on or that act on them.
bool special(char32_t c) {
  return c == kLongVowel || c == 0x3099 || c == 0x309A || kanjiValue(c) >= 0;
}

// What a code point becomes: the UTF-8 of its final form (after every step
// that acts on it alone), and what the neighbours need to know.
struct Record {
  std::uint32_t at = 0;     // in Tables::bytes_
  std::uint8_t length = 0;  // bytes; 0: removed
  std::uint8_t flags = 0;
  // The last code point of its NFKC form that is kept: what a mark that
  // follows composes with.
  char32_t base = 0;
};
// Record::flags: holds a kanji numeral or ー, so read code point by code
// point; is U+3099 or U+309A alone, so may compose.
constexpr std::uint8_t kContextual = 1;
constexpr std::uint8_t kMark = 2;
constexpr std::uint8_t kAsciiGone = 0x80;

// Records are numbered in 16 bits: one per code point that NFKC changes,
// and a few hundred more.
static_assert(std::size(kNfkcEntries) < 0xF000);

class Tables {
 public:
  Tables() {
    // Steps 3 to 6 and the hyphens, for the BMP: each code point of an NFKC
    // form becomes spelled[c] (the code points beyond the BMP are kept,
    // bar the variation selectors).
    std::vector<char32_t> spelled(kBmpEnd);
    for (char32_t c = 0; c < kBmpEnd; ++c) spelled[c] = c;
    for (const char32_t c : kWhiteSpace) spelled[c] = kGone;
    for (const char32_t c : kZeroWidth) spelled[c] = kGone;
    for (const char32_t c : kBrackets) spelled[c] = kGone;
    for (const auto& [first, last] : kVariationSelectors) {
      for (char32_t c = first; c <= last && c < kBmpEnd; ++c) spelled[c] = kGone;
    }
    for (const auto& [from, to] : kVariantForms) spelled[from] = to;
    for (const auto& [from, to] : kSameKana) spelled[from] = to;
    for (char32_t c = U'a'; c <= U'z'; ++c) spelled[c] = c - U'a' + U'A';
    for (const char32_t c : kHyphens) spelled[c] = U'-';
    const auto spell = [&](char32_t c) { return c < kBmpEnd ? spelled[c] : c; };

    records_.emplace_back();  // index 0: unchanged
    gone_ = add({}, 0);
    // The BMP, a block of 256 at a time; a block with nothing to change
    // shares block 0.
    blocks_.assign(256, 0);
    const NfkcEntry* entry = std::begin(kNfkcEntries);
    std::vector<char32_t> form;
    for (char32_t page = 0; page < 256; ++page) {
      std::array<std::uint16_t, 256> block{};
      bool any = false;
      for (char32_t low = 0; low < 256; ++low) {
        const char32_t c = page << 8 | low;
        if (entry != std::end(kNfkcEntries) && entry->codePoint == c) {
          form.assign(kNfkcForms + entry->at, kNfkcForms + entry->at + entry->length);
          ++entry;
        } else if (spelled[c] == c && !special(c)) {
          continue;  // the most of them: unchanged
        } else {
          form.assign(1, c);
        }
        block[low] = recordFor(c, form, spell);
        any = any || block[low] != 0;
      }
      if (any) {
        pages_[page] = static_cast<std::uint16_t>(blocks_.size() / 256);
        blocks_.insert(blocks_.end(), block.begin(), block.end());
      }
    }
    for (; entry != std::end(kNfkcEntries); ++entry) {
      form.assign(kNfkcForms + entry->at, kNfkcForms + entry->at + entry->length);
      beyond_.emplace_back(entry->codePoint, recordFor(entry->codePoint, form, spell));
    }
    for (const auto& [first, last] : kVariationSelectors) {
      for (char32_t c = std::max(first, kBmpEnd); c <= last; ++c) beyond_.emplace_back(c, gone_);
    }
    std::sort(beyond_.begin(), beyond_.end());
    for (unsigned b = 0; b < 0x80; ++b) {
      const std::uint16_t i = index(b);
      ascii_[b] = i == 0                    ? static_cast<std::uint8_t>(b)
                  : records_[i].length == 0 ? kAsciiGone
                                            : static_cast<std::uint8_t>(bytes_[records_[i].at]);
    }
  }

  // The record of `c`, 0 when it stays as it is.
  std::uint16_t index(char32_t c) const {
    if (c < kBmpEnd) return blocks_[pages_[c >> 8] * 256u + (c & 0xFF)];
    const auto it =
        std::lower_bound(beyond_.begin(), beyond_.end(), std::pair<char32_t, std::uint16_t>(c, 0));
    return it != beyond_.end() && it->first == c ? it->second : 0;
  }
  const Record& record(std::uint16_t i) const { return records_[i]; }
  const char* bytes(const Record& r) const { return bytes_.data() + r.at; }
  // What ASCII byte b becomes, or kAsciiGone.
  std::uint8_t ascii(unsigned char b) const { return ascii_[b]; }

  static char32_t compose(char32_t base, char32_t mark) {
    for (const KanaPair& p : kKanaPairs) {
      if (p.base == base && p.mark == mark) return p.composite;
    }
    return 0;
  }

 private:
  template <typename Spell>
  std::uint16_t recordFor(char32_t c, const std::vector<char32_t>& form, const Spell& spell) {
    std::u32string final;
    char32_t base = 0;
    for (const char32_t d : form) {
      const char32_t s = spell(d);
      if (s == kGone) continue;
      final.push_back(s);
      base = d;
    }
    const bool contextual = std::any_of(final.begin(), final.end(), [](char32_t s) {
      return s == kLongVowel || kanjiValue(s) >= 0;
    });
    const bool mark = final.size() == 1 && (final[0] == 0x3099 || final[0] == 0x309A);
    if (!contextual && !mark && final.size() == 1 && final[0] == c) return 0;
    if (final.empty()) return gone_;
    return add(final,
               static_cast<std::uint8_t>((contextual ? kContextual : 0) | (mark ? kMark : 0)),
               base);
  }

  std::uint16_t add(const std::u32string& final, std::uint8_t flags, char32_t base = 0) {
    Record r;
    r.at = static_cast<std::uint32_t>(bytes_.size());
    for (const char32_t s : final) AppendUtf8(bytes_, s);
    r.length = static_cast<std::uint8_t>(bytes_.size() - r.at);
    r.flags = flags;
    r.base = base;
    records_.push_back(r);
    return static_cast<std::uint16_t>(records_.size() - 1);
  }

  std::array<std::uint16_t, 256> pages_{};
  std::vector<std::uint16_t> blocks_;
  std::vector<std::pair<char32_t, std::uint16_t>> beyond_;
  std::vector<Record> records_;
  std::string bytes_;
  std::uint16_t gone_ = 0;
  std::array<std::uint8_t, 128> ascii_{};
};

const Tables& tables() {
  static const Tables t;
  return t;
}

// Writes the normalised text, with the offsets when kOffsets, keeping the
// state that spans code points: the run of kanji numerals being read and the
// kana that a mark would compose with.
template <bool kOffsets>
class Writer {
 public:
  Writer(std::string& text, std::vector<std::uint32_t>& from) : text_(text), from_(from) {
    text_.clear();
    if (kOffsets) from_.clear();
  }

  void run(std::string_view input) {
    const Tables& t = tables();
    const auto* p = reinterpret_cast<const unsigned char*>(input.data());
    const auto* const end = p + input.size();
    std::uint32_t at = 0;
    while (p != end) {
      if (*p < 0x80) {
        const std::uint8_t a = t.ascii(*p);
        if (a != kAsciiGone) {
          endRun();
          base_ = 0;
          put(static_cast<char>(a), at);
        }
        ++p;
        ++at;
        continue;
      }
      const Utf8Sequence seq = ReadUtf8Sequence(p, end);
      if (!seq.valid) {
        endRun();
        base_ = 0;
        put("\xEF\xBF\xBD", 3, at);  // U+FFFD for one byte
        ++p;
        ++at;
        continue;
      }
      codePoint(t, seq.codePoint, reinterpret_cast<const char*>(p), seq.length, at);
      p += seq.length;
      at += seq.length;
    }
    endRun();
    if (kOffsets) from_.push_back(at);
  }

 private:
  // `c`, read at input offset `at` from `length` bytes at `bytes` (or made
  // by a composition, then `bytes` is null).
  void codePoint(const Tables& t, char32_t c, const char* bytes, std::size_t length,
                 std::uint32_t at) {
    const std::uint16_t i = t.index(c);
    if (i == 0) {
      endRun();
      keep(c, at);
      if (bytes) {
        put(bytes, length, at);
      } else {
        char utf8[4];
        put(utf8, EncodeUtf8(c, utf8), at);
      }
      return;
    }
    const Record& r = t.record(i);
    if (r.length == 0) return;  // removed: runs and compositions go on across it
    if (r.flags & kMark) {
      const char32_t composite = base_ ? Tables::compose(base_, r.base) : 0;
      if (composite) {
        text_.resize(baseAt_);
        if (kOffsets) from_.resize(baseAt_);
        base_ = 0;
        codePoint(t, composite, nullptr, 0, baseFrom_);
        return;
      }
    }
    if (r.flags & kContextual) {
      spellOut(t.bytes(r), r.length, at);
      return;
    }
    endRun();
    keep(r.base, at);
    put(t.bytes(r), r.length, at);
  }

  // A final form holding kanji numerals or ー, a code point at a time.
  void spellOut(const char* bytes, std::size_t length, std::uint32_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    const auto* const end = p + length;
    while (p != end) {
      const Utf8Sequence seq = ReadUtf8Sequence(p, end);
      const int value = kanjiValue(seq.codePoint);
      if (value >= 0) {
        numeral(value, at);
      } else {
        endRun();
        if (seq.codePoint == kLongVowel && !text_.empty() && text_.back() >= '0' &&
            text_.back() <= '9') {
          put('-', at);
        } else {
          put(reinterpret_cast<const char*>(p), seq.length, at);
        }
      }
      p += seq.length;
    }
    base_ = 0;
  }

  // The runs of kanji numerals, read with one numeral of look-ahead: a digit
  // may turn out to be the tens of a 十 that follows.
  enum class Run : std::uint8_t { kNone, kDigit, kTen, kTenUnits };

  void numeral(int value, std::uint32_t at) {
    const auto v = static_cast<std::uint8_t>(value);
    switch (run_) {
      case Run::kNone:
        runFrom_ = at;
        if (v == 10) {
          startTen(1);
        } else {
          digit_ = v;
          run_ = Run::kDigit;
        }
        break;
      case Run::kDigit:
        if (v == 10) {
          startTen(digit_);
        } else {
          putDigit(digit_);
          digit_ = v;
        }
        break;
      case Run::kTen:
        if (v == 10) {
          putNumber(tens_, 0);
          startTen(1);
        } else {
          digit_ = v;
          run_ = Run::kTenUnits;
        }
        break;
      case Run::kTenUnits:
        if (v == 10) {  // the digit after 十 is the tens of the next one
          putNumber(tens_, 0);
          startTen(digit_);
        } else {
          putNumber(tens_, digit_);
          digit_ = v;
          run_ = Run::kDigit;
        }
        break;
    }
    base_ = 0;
  }

  // A 十 with `tens` before it (〇十 is 0, then 10).
  void startTen(std::uint8_t tens) {
    if (tens == 0) {
      putDigit(0);
      tens = 1;
    }
    tens_ = tens;
    run_ = Run::kTen;
  }

  void endRun() {
    switch (run_) {
      case Run::kNone:
        return;
      case Run::kDigit:
        putDigit(digit_);
        break;
      case Run::kTen:
        putNumber(tens_, 0);
        break;
      case Run::kTenUnits:
        putNumber(tens_, digit_);
        break;
    }
    run_ = Run::kNone;
  }

  void putDigit(std::uint8_t d) { put(static_cast<char>('0' + d), runFrom_); }
  void putNumber(std::uint8_t tens, std::uint8_t units) {
    putDigit(tens);
    putDigit(units);
  }

  // What the next mark composes with: `base`, whose bytes start now.
  void keep(char32_t base, std::uint32_t at) {
    base_ = base;
    baseAt_ = text_.size();
    baseFrom_ = at;
  }

  void put(char c, std::uint32_t at) {
    text_.push_back(c);
    if (kOffsets) from_.push_back(at);
  }
  void put(const char* bytes, std::size_t length, std::uint32_t at) {
    text_.append(bytes, length);
    if (kOffsets) from_.insert(from_.end(), length, at);
  }

  std::string& text_;
  std::vector<std::uint32_t>& from_;
  Run run_ = Run::kNone;
  std::uint8_t digit_ = 0;
  std::uint8_t tens_ = 0;
  std::uint32_t runFrom_ = 0;
  char32_t base_ = 0;
  std::size_t baseAt_ = 0;
  std::uint32_t baseFrom_ = 0;
};

}  // namespace

void NormalizeAddressText(std::string_view input, NormalizedText& out) {
  Writer<true>(out.text, out.from).run(input);
}

std::string NormalizeAddressText(std::string_view input) {
  std::string text;
  std::vector<std::uint32_t> unused;
  Writer<false>(text, unused).run(input);
  return text;
}

}  // namespace quelbin
