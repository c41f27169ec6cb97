// The lists' text forms: see text_forms.h.
#include "data/text_forms.h"

#include <algorithm>

#include "data/book_sources.h"
#include "platform/utf8.h"

namespace quelbin {

namespace {

// Full-width kana for each half-width form, indexed by the code point minus U+FF61. The last two
// entries are the standalone voiced and semi-voiced marks, which widenInto tries to merge into the
// kana before them.
constexpr char32_t kHalfWidthKana[] = {
    0x3002, 0x300C, 0x300D, 0x3001, 0x30FB, 0x30F2, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9,
    0x30E3, 0x30E5, 0x30E7, 0x30C3, 0x30FC, 0x30A2, 0x30A4, 0x30A6, 0x30A8, 0x30AA, 0x30AB,
    0x30AD, 0x30AF, 0x30B1, 0x30B3, 0x30B5, 0x30B7, 0x30B9, 0x30BB, 0x30BD, 0x30BF, 0x30C1,
    0x30C4, 0x30C6, 0x30C8, 0x30CA, 0x30CB, 0x30CC, 0x30CD, 0x30CE, 0x30CF, 0x30D2, 0x30D5,
    0x30D8, 0x30DB, 0x30DE, 0x30DF, 0x30E0, 0x30E1, 0x30E2, 0x30E4, 0x30E6, 0x30E8, 0x30E9,
    0x30EA, 0x30EB, 0x30EC, 0x30ED, 0x30EF, 0x30F3, 0x309B, 0x309C};  // U+FF61 to U+FF9F

// The katakana with a voiced mark composed onto `base`, or 0.
char32_t composeVoiced(char32_t base, bool semi) {
  // Bases from 0x30CF to 0x30DB in steps of three take both marks: voiced at +1 and semi-voiced at
  // +2. No other base takes the semi-voiced mark.
  const bool hRow = base >= 0x30CF && base <= 0x30DB && (base - 0x30CF) % 3 == 0;
  if (semi) return hRow ? base + 2 : 0;
  if (hRow) return base + 1;
  if ((base >= 0x30AB && base <= 0x30C1 && (base - 0x30AB) % 2 == 0) || base == 0x30C4 ||
      base == 0x30C6 || base == 0x30C8) {
    return base + 1;
  }
  // Any other base, including the 0 that follows a non-kana, gives 0, so the mark stays a
  // character of its own.
  switch (base) {
    case 0x30A6:
      return 0x30F4;
    case 0x30EF:
      return 0x30F7;
    case 0x30F2:
      return 0x30FA;
    default:
      return 0;
  }
}

// True when `text` holds ASCII or half-width katakana (EF BD A1 to EF BE 9F).
bool needsWidening(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) return true;
    // An EF lead byte too close to the end is not checked here; widenInto then copies it
    // unchanged.
    if (b == 0xEF && i + 2 < text.size()) {
      const auto b1 = static_cast<unsigned char>(text[i + 1]);
      const auto b2 = static_cast<unsigned char>(text[i + 2]);
      if ((b1 == 0xBD && b2 >= 0xA1) || (b1 == 0xBE && b2 <= 0x9F)) return true;
    }
  }
  return false;
}

void widenInto(std::string& out, std::string_view text) {
  out.clear();
  char32_t last = 0;  // the katakana just written, for a voiced mark to join
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      last = 0;
      ++i;
      // A space becomes U+3000 and '-' becomes U+2212. Other printable bytes are offset from
      // U+FF00, so 'A' (0x41) gives U+FF21. Control bytes and DEL stay as they are.
      if (b == '-') {
        AppendUtf8(out, 0x2212);
      } else if (b == ' ') {
        AppendUtf8(out, 0x3000);
      } else if (b > 0x20 && b < 0x7F) {
        AppendUtf8(out, 0xFF00 + (b - 0x20));
      } else {
        out += static_cast<char>(b);
      }
      continue;
    }
    if (b == 0xEF && i + 2 < text.size()) {
      const auto b1 = static_cast<unsigned char>(text[i + 1]);
      const auto b2 = static_cast<unsigned char>(text[i + 2]);
      // The lead byte EF supplies the top four bits F, so EF BD A1 decodes to 0xF61 | 0xF000 =
      // U+FF61.
      const char32_t cp = ((b1 & 0x3Fu) << 6 | (b2 & 0x3Fu)) | 0xF000;
      if (cp >= 0xFF61 && cp <= 0xFF9F) {
        i += 3;
        const char32_t wide = kHalfWidthKana[cp - 0xFF61];
        if (wide == 0x309B || wide == 0x309C) {
          if (const char32_t composed = composeVoiced(last, wide == 0x309C); composed != 0) {
            // The kana written before took three bytes in `out`, so those bytes are replaced by
            // the composed kana. `last` is reset so a second mark cannot compose again.
            out.resize(out.size() - 3);
            AppendUtf8(out, composed);
            last = 0;
            continue;
          }
        }
        AppendUtf8(out, wide);
        last = wide;
        continue;
      }
    }
    // Any other character passes through whole.
    std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    // A truncated character at the end is copied as far as it goes.
    length = std::min(length, text.size() - i);
    out.append(text.substr(i, length));
    i += length;
    last = 0;
  }
}

constexpr std::string_view kWaveDash = "\xEF\xBD\x9E";   // U+FF5E
constexpr std::string_view kMinusWide = "\xEF\xBC\x8D";  // U+FF0D

bool needsNormalizing(std::string_view text) {
  return text.find(kWaveDash) != std::string_view::npos ||
         text.find(kMinusWide) != std::string_view::npos;
}

// Every replacement has the same three-byte length as the character it replaces. Stepping by three
// past any EF lead therefore keeps the search aligned.
void normalizeInto(std::string& out, std::string_view text) {
  out.assign(text);
  for (std::size_t at = 0; (at = out.find("\xEF", at)) != std::string::npos;) {
    std::string_view here(out.data() + at, std::min<std::size_t>(3, out.size() - at));
    if (here == kWaveDash) {
      out.replace(at, 3, "\xE3\x80\x9C");  // U+301C
    } else if (here == kMinusWide) {
      out.replace(at, 3, "\xE2\x88\x92");  // U+2212
    }
    at += 3;
  }
}

}  // namespace

// When nothing needs widening, the input view itself comes back. Otherwise the result is built in
// the reused `scratch_` and copied into the arena, so it stays valid after the next field
// overwrites `scratch_`.
std::string_view FieldForms::reading(std::string_view text) {
  if (!needsWidening(text)) return text;
  widenInto(scratch_, text);
  return arena_.keep(scratch_);
}

// Names get the same pattern, with only U+FF5E and U+FF0D rewritten.
std::string_view FieldForms::name(std::string_view text) {
  if (!needsNormalizing(text)) return text;
  normalizeInto(scratch_, text);
  return arena_.keep(scratch_);
}

// These two build a new string every time, even when the text does not change.
std::string WidenReading(std::string_view text) {
  std::string out;
  widenInto(out, text);
  return out;
}

std::string NormalizeName(std::string_view text) {
  std::string out;
  normalizeInto(out, text);
  return out;
}

}  // namespace quelbin
