// Number conversions shared by the import and the conversion: reading the
// leading number of a text, rounding it to a 32-bit integer, and writing an
// integer back as decimal text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quelbin {

// The number at the start of `text`: an optional sign, decimal digits, and an
// optional "." with a fraction. Blanks, tabs and line feeds are skipped
// wherever they stand; reading stops at the first other character. Returns 0
// when there is no number. Magnitudes beyond the double range saturate at the
// largest finite double, so the result is always finite.
double TextToNumber(std::string_view text);

// The 32-bit signed integer nearest to `x`, a tie going to the even one, or
// nothing when the rounded value lies outside the 32-bit range.
std::optional<std::int32_t> ToInt32(double x);

// The magnitude of the number that TextToNumber reads from `text`, rounded to
// the nearest integer (ties to even), as decimal digits without leading zeros
// ("0" for none). Computed from the digits as typed, so it is exact however
// many there are, where the double that TextToNumber returns keeps only the
// first 15 to 17 of them.
std::string RoundedMagnitudeDigits(std::string_view text);

// Decimal digits of `n`, "-" before a negative value, no blank.
std::string IntToText(std::int32_t n);

// Appends IntToText(n) to `out` without a temporary string.
void AppendIntText(std::string& out, std::int32_t n);

// Appends a postal code as "123-4567": the last seven characters of
// "0000000" + `digits`, a hyphen after the third.
void AppendHyphenatedCode(std::string& out, std::string_view digits);

// The same for IntToText(code).
void AppendHyphenatedCode(std::string& out, std::int32_t code);

// Parses a whole-number field: optional sign and at least one decimal digit,
// nothing else, value within the 32-bit range.
std::optional<std::int32_t> ParseWholeNumber(std::string_view text);

}  // namespace quelbin
