// The form in which the address search compares text: an address as someone
// typed it and the names of the postal list, both brought to one spelling so
// that only the equality of the two matters. In this order:
//  1. UTF-8 read; each ill-formed byte becomes U+FFFD.
//  2. NFKC, code point by code point (full-width and half-width forms,
//     compatibility characters), and a kana followed by a voiced or
//     semi-voiced mark (U+3099/U+309A, which ﾞ ﾟ ゛ ゜ become) composed into
//     the voiced kana: ｶﾞ → ガ, ﾊﾟ → パ, ｳﾞ → ヴ. The tables are ICU's, made
//     at build time (tools/make_nfkc_table.cpp); nothing here loads ICU.
//  3. White space of every kind, zero-width characters, variation
//     selectors and round brackets removed. A mark composes with the kana before it even across
//     what is removed, so "ハ ゛" is "バ" as "ハ゛" is.
//  4. Old and variant forms of kanji written as the list mostly writes them
//     (﨑 嵜 → 崎, 髙 → 高, 澤 → 沢, ...).
//  5. ケ ヶ が → ケ and の ノ 之 → の (霞が関 = 霞ヶ関 = 霞ケ関).
//  6. ASCII letters upper-cased.
//  7. Each maximal run of 〇一二三四五六七八九十 written as a decimal number:
//     十 → 10, 十五 → 15, 二十三 → 23, 一二三 → 123 (digit by digit where no 十
//     stands). A run read left to right: a digit 1-9 before 十 is its tens
//     (1 where none), a digit after it its units, unless that digit is the tens
//     of a 十 that follows (三十十 → 3010).
//  8. The hyphen look-alikes (－ ‐ ‑ ‒ – — ― − ─ ━) written "-", and the
//     long-vowel mark ー too where it follows an ASCII digit ("2ー3" →
//     "2-3", but "コーポ" keeps its ー).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quelbin {

// An address, or a name of the list, in the form the search compares.
struct NormalizedText {
  std::string text;  // the normalised form, UTF-8
  // text.size() + 1 entries: for each byte of `text`, the byte offset in the
  // input where the character that produced it starts (for the digits of a
  // run of kanji numerals, where the run starts; for a composed kana, where the
  // kana starts); the last entry is the input's size.
  std::vector<std::uint32_t> from;
};

// Normalises `input` (any bytes) into `out`, reusing its buffers: once they
// have grown, a call allocates nothing.
void NormalizeAddressText(std::string_view input, NormalizedText& out);

// The same without the offsets, for the list's names when the index is built.
std::string NormalizeAddressText(std::string_view input);

}  // namespace quelbin
