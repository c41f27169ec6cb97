// The address normaliser: each step's table on representative rows, the
// offsets back into the input, and ill-formed or arbitrary bytes.
#include "data/address_text.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/utf8.h"

namespace quelbin {
namespace {

// The three bytes that each ill-formed input byte is expected to become, so one bad byte grows to
// three bytes of output.
const std::string kR = "\xEF\xBF\xBD";  // U+FFFD

// One row of a table test: the name labels a failure, and the input must normalise to the expected
// text exactly.
struct Case {
  const char* name;
  std::string input;
  std::string expected;
};

// Checks both overloads on every case: the one that fills a NormalizedText and the one that
// returns a string. Reusing one `out` across the cases also checks that nothing from a previous,
// longer result is left behind in it.
void expectAll(const std::vector<Case>& cases) {
  NormalizedText out;
  for (const Case& c : cases) {
    NormalizeAddressText(c.input, out);
    EXPECT_EQ(out.text, c.expected) << c.name << ": " << c.input;
    EXPECT_EQ(NormalizeAddressText(c.input), c.expected) << c.name << ": " << c.input;
  }
}

// Compatibility and width forms fold as NFKC folds them, including characters outside the BMP,
// while text already in the standard form is left unchanged.
TEST(AddressTextTest, WidthsAndCompatibilityFormsByNfkc) {
  expectAll({
      {"full-width digits", "１２３４５６７", "1234567"},
      {"full-width letters", "ＪＹＯ", "JYO"},
      {"half-width katakana", "ｻｯﾎﾟﾛｼ", "サッポロシ"},
      {"enclosed and squared forms (brackets removed)", "①㈱㍻㌔", "1株平成キロ"},
      {"a compatibility ideograph (U+FA10)", "\uFA10", "塚"},
      {"a Kangxi radical", "\u2F00", "1"},  // ⼀ is 一
      {"beyond the BMP: a mathematical letter", "\U0001D400", "A"},
      {"beyond the BMP: a compatibility ideograph", "\U0002F81F", "㓟"},
      {"unchanged", "東京都千代田区", "東京都千代田区"},
  });
}

// A voiced or semi-voiced mark joins the kana before it, even across a space or a removed
// variation selector. When there is no kana, the kana has no voiced form, or a digit stands
// between, the mark stays as the combining U+3099.
TEST(AddressTextTest, VoicedMarksComposeWithTheKanaBefore) {
  expectAll({
      {"half-width ka, voiced", "ｶﾞ", "ガ"},
      {"half-width ha, semi-voiced", "ﾊﾟ", "パ"},
      {"half-width u, voiced", "ｳﾞ", "ヴ"},
      {"combining mark", "は\u309A", "ぱ"},
      {"spacing mark", "ハ゜", "パ"},
      {"spacing mark after a space", "ハ ゛", "バ"},
      {"after a removed variation selector", "ﾀ\uFE00ﾞ", "ダ"},
      {"nothing to compose with", "Aﾞ", "A\u3099"},
      {"a kana that has no voiced form", "ﾝﾞ", "ン\u3099"},
      {"not with the kana before a digit", "ｶ1ﾞ", "カ1\u3099"},
  });
}

// Spaces of every width, controls, zero-width characters and variation selectors are dropped, and
// so are round brackets of both widths. The text inside the brackets is kept.
TEST(AddressTextTest, SpacesZeroWidthVariationSelectorsAndBracketsRemoved) {
  expectAll({
      {"ideographic space", "東京都　千代田区", "東京都千代田区"},
      {"ASCII blanks and controls", " 千代田\t区\r\n", "千代田区"},
      {"no-break and em spaces", "千\u00A0代\u2003田", "千代田"},
      {"zero-width characters", "千\u200B代\u200C\u200D田\u2060区\uFEFF", "千代田区"},
      {"a variation selector after 﨑", "宮﨑\uFE00市", "宮崎市"},
      {"an ideographic variation selector", "葛\U000E0100飾区", "葛飾区"},
      {"only spaces", " \u3000\t ", ""},
      {"round brackets, full and half width", "名駅ミッドランドスクエア（高層棟）(1F)",
       "名駅ミッドランドスクエア高層棟1F"},
  });
}

// Old and variant kanji are written in the common form. ケ, ヶ, が and ｹ all become ケ, while ノ, 之 and
// ﾉ become の. ASCII letters are upper-cased and other letters keep their case.
TEST(AddressTextTest, VariantFormsAndKanaSpelledAsTheListDoes) {
  expectAll({
      {"﨑", "長﨑", "長崎"},
      {"嵜", "嵜", "崎"},
      {"髙", "髙田馬場", "高田馬場"},
      {"澤", "澤", "沢"},
      {"邊 and 邉", "渡邊渡邉", "渡辺渡辺"},
      {"齋 and 齊", "齋齊", "斎斉"},
      {"龍", "龍ケ崎", "竜ケ崎"},
      {"檜 冨 舘 國 瀧 條", "檜冨舘國瀧條", "桧富館国滝条"},
      {"德 黑 驒 鐵", "德黑驒鐵", "徳黒騨鉄"},
      {"埼 is not 崎", "埼玉県", "埼玉県"},
      {"ケ", "霞ケ関", "霞ケ関"},
      {"ヶ", "霞ヶ関", "霞ケ関"},
      {"が", "霞が関", "霞ケ関"},
      {"half-width ｹ", "霞ｹ関", "霞ケ関"},
      {"の", "丸の内", "丸の内"},
      {"ノ", "丸ノ内", "丸の内"},
      {"之", "丸之内", "丸の内"},
      {"half-width ﾉ", "丸ﾉ内", "丸の内"},
      {"lower-case ASCII", "jyo-5 ｂｌｄｇ", "JYO-5BLDG"},
      {"letters beyond ASCII keep their case", "é", "é"},
  });
}

// A run with 十 is read as a number: 二十三 gives 2×10+3=23, and a second 十 starts a new number, so
// 二十三十 gives 20 then 30, "2030". A run without 十 is written digit by digit. A digit after the
// units starts another run, so 二十三四 gives 23 then 4, "234". Spaces inside a run are dropped.
TEST(AddressTextTest, KanjiNumeralRunsWrittenAsNumbers) {
  expectAll({
      {"十", "十", "10"},
      {"十五", "十五", "15"},
      {"二十", "二十", "20"},
      {"二十三", "二十三", "23"},
      {"九十九", "九十九", "99"},
      {"no 十: digit by digit", "一二三", "123"},
      {"〇", "〇", "0"},
      {"〇 inside", "二〇三", "203"},
      {"十〇", "十〇", "10"},
      {"two tens", "三十十", "3010"},
      {"a digit between two tens", "二十三十", "2030"},
      {"units then another run", "二十三四", "234"},
      {"a run across a space", "十 五", "15"},
      {"a run across an ideographic space", "二十\u3000三", "23"},
      {"runs apart", "北三条西十五丁目", "北3条西15丁目"},
      {"chome", "二丁目", "2丁目"},
      {"in a name", "一宮", "1宮"},
      {"a numeral from NFKC", "㈩", "10"},
  });
  // A kanji numeral and a full-width digit in the same place both end as the same ASCII digit.
  EXPECT_EQ(NormalizeAddressText("北三条西"), "北3条西");
  EXPECT_EQ(NormalizeAddressText("北３条西"), "北3条西");
}

// Dash look-alikes all become '-'. ー becomes '-' only right after a digit or kanji numeral, even
// across a space. It stays ー inside katakana or after a letter, and only the first of two in a row
// is turned.
TEST(AddressTextTest, HyphenLookAlikesWrittenAsAHyphen) {
  expectAll({
      {"ASCII", "1-2", "1-2"},
      {"full-width", "1－2", "1-2"},
      {"U+2010", "1‐2", "1-2"},
      {"U+2011", "1‑2", "1-2"},
      {"U+2012", "1‒2", "1-2"},
      {"U+2013", "1–2", "1-2"},
      {"U+2014", "1—2", "1-2"},
      {"U+2015", "1―2", "1-2"},
      {"U+2212", "1−2", "1-2"},
      {"U+2500", "1─2", "1-2"},
      {"U+2501", "1━2", "1-2"},
      {"small hyphen-minus", "1﹣2", "1-2"},
      {"ー after a digit", "2ー3", "2-3"},
      {"half-width ｰ after a full-width digit", "２ｰ３", "2-3"},
      {"ー after a kanji numeral", "三ー五", "3-5"},
      {"ー after a digit and a space", "2 ー3", "2-3"},
      {"ー inside katakana", "コーポ", "コーポ"},
      {"half-width ｰ inside katakana", "ｺｰﾎﾟ", "コーポ"},
      {"ー after a letter", "Aー", "Aー"},
      {"only the first of two", "2ーー", "2-ー"},
  });
}

// Byte offsets here: ｶ and ﾞ are 3 bytes each, covering 0–5. The space is byte 6, then 二 7, 十 10,
// 三 13, ー 16, 4 at 19, 髙 20, U+FE00 23 and 'a' 26, for 27 bytes in all. Every output byte of the
// 二十三 run maps back to 7, the start of the run.
TEST(AddressTextTest, OffsetsPointWhereEachCharacterStarts) {
  // Each piece of the result with the offset of the input character that
  // made it: ｶﾞ from 0, " " gone, 二十三 from 7, ー from 16, 4 from 19, 髙 from
  // 20, U+FE00 gone, a from 26.
  const std::string input = "ｶﾞ 二十三ー4髙\uFE00a";
  const struct {
    std::string piece;
    std::uint32_t from;
  } pieces[] = {{"ガ", 0}, {"2", 7}, {"3", 7}, {"-", 16}, {"4", 19}, {"高", 20}, {"A", 26}};
  std::string text;
  std::vector<std::uint32_t> from;
  for (const auto& p : pieces) {
    text += p.piece;
    // `from` holds one entry per output byte, so a multi-byte piece repeats its offset once for
    // each of its bytes.
    from.insert(from.end(), p.piece.size(), p.from);
  }
  // A final entry equal to the input length follows the last byte, so `from` is one longer than
  // `text`.
  from.push_back(static_cast<std::uint32_t>(input.size()));

  NormalizedText out;
  // Normalising a longer text first leaves larger buffers in `out`. The next result must still be
  // exactly as long as its own text.
  NormalizeAddressText("a longer text first, so that the buffers are reused: 東京都", out);
  NormalizeAddressText(input, out);
  EXPECT_EQ(out.text, text);
  EXPECT_EQ(out.from, from);

  // Empty input still yields the closing entry, here 0.
  NormalizeAddressText("", out);
  EXPECT_EQ(out.text, "");
  EXPECT_EQ(out.from, std::vector<std::uint32_t>{0});
}

// Every byte that does not start a well-formed sequence becomes one replacement character,
// including each byte of an overlong form, a surrogate or a value past U+10FFFF. A NUL byte is
// kept as it is.
TEST(AddressTextTest, IllFormedBytesBecomeReplacementCharacters) {
  expectAll({
      {"a stray byte",
       "a\xFF"
       "b",
       "A" + kR + "B"},
      {"a cut character, one per byte",
       "\xE6\x9D"
       "a",
       kR + kR + "A"},
      {"a character cut by the end", "東\xE6", "東" + kR},
      {"an overlong form", "\xC0\xAF", kR + kR},
      {"a surrogate", "\xED\xA0\x80", kR + kR + kR},
      {"past U+10FFFF", "\xF4\x90\x80\x80", kR + kR + kR + kR},
      {"NUL kept",
       std::string("1\0"
                   "2",
                   3),
       std::string("1\0"
                   "2",
                   3)},
      {"after a kanji run", "三\xFF", "3" + kR},
  });
  NormalizedText out;
  NormalizeAddressText(
      "\xE6\x9D"
      "a",
      out);
  // Each of the two cut bytes becomes 3 bytes of replacement, so the offsets run 0,0,0 then 1,1,1.
  // 'a' at 2 gives 'A', and the closing entry is the input length, 3.
  EXPECT_EQ(out.from, (std::vector<std::uint32_t>{0, 0, 0, 1, 1, 1, 2, 3}));
}

// Arbitrary bytes, weighted towards the characters that the steps act on:
// the result is well-formed UTF-8 and every offset is where a character of
// the input starts, in order.
TEST(AddressTextTest, ArbitraryBytesGiveWellFormedTextAndOffsets) {
  // Whole characters that the steps act on, plus lone lead and continuation bytes and a cut
  // four-byte start, so inputs often mix valid and broken sequences.
  const std::string pieces[] = {"ｶ",      "ﾞ",          "ﾟ",    "゛",   "十",   "三",
                                "〇",     "ー",         "ｰ",    "2",    " ",    "\u3000",
                                "\uFE00", "\U000E0100", "﨑",   "が",   "a",    "－",
                                "㈩",     "\uFDFA",     "\xE6", "\x9D", "\xFF", "\xF0\x9F"};
  // A fixed seed makes any failure repeat on every run.
  std::mt19937 random(16);
  NormalizedText out;
  for (int round = 0; round < 20000; ++round) {
    std::string input;
    // Inputs are 0 to 23 pieces long, so the empty input is also drawn.
    const int length = static_cast<int>(random() % 24);
    for (int i = 0; i < length; ++i) {
      // About one piece in three is a single random byte rather than a listed piece.
      if (random() % 3 == 0) {
        input += static_cast<char>(random() % 256);
      } else {
        input += pieces[random() % std::size(pieces)];
      }
    }
    // The character starts are marked with the same reader the platform uses. An invalid byte
    // advances by one, matching the one-replacement-per-byte rule, and the extra slot lets the end
    // offset be indexed.
    std::vector<bool> starts(input.size() + 1, false);
    const auto* bytes = reinterpret_cast<const unsigned char*>(input.data());
    for (std::size_t at = 0; at < input.size();) {
      starts[at] = true;
      const Utf8Sequence seq = ReadUtf8Sequence(bytes + at, bytes + input.size());
      at += seq.valid ? seq.length : 1;
    }
    NormalizeAddressText(input, out);
    ASSERT_TRUE(IsValidUtf8(out.text)) << input;
    ASSERT_EQ(out.from.size(), out.text.size() + 1) << input;
    ASSERT_EQ(out.from.back(), input.size()) << input;
    for (std::size_t i = 0; i < out.text.size(); ++i) {
      // Every offset must land on a character start, and the offsets must never decrease.
      ASSERT_TRUE(starts[out.from[i]]) << input;
      if (i > 0) {
        ASSERT_LE(out.from[i - 1], out.from[i]) << input;
      }
    }
    // The returning overload must give the same text as the filling one.
    ASSERT_EQ(NormalizeAddressText(input), out.text) << input;
  }
}

}  // namespace
}  // namespace quelbin
