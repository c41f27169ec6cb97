// Number conversions: see numbers.h.
#include "platform/numbers.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <limits>

namespace quelbin {
namespace {

// The characters skipped anywhere inside a number; a carriage return is not among them, so it ends
// the number.
bool isSkipped(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The number at the start of a text as TextToNumber reads it: the sign, and
// the digits with the skipped characters left out, "." and the fraction after
// the whole part when there is one. A postal code fits the string's inline
// buffer.
struct ScannedNumber {
  bool negative = false;
  std::string digits;
  std::size_t wholeDigits = 0;  // digits before the "."
};

// A sign counts only after the leading skipped characters and before any digit, and digits are
// gathered across skipped characters: "1 23.4 5" gives digits "123.45" with wholeDigits 3, ".5"
// gives ".5" with wholeDigits 0, and "-." gives no digits at all.
ScannedNumber scanNumber(std::string_view text) {
  ScannedNumber s;
  std::size_t i = 0;
  const std::size_t n = text.size();
  auto skip = [&] {
    while (i < n && isSkipped(text[i])) ++i;
  };
  auto takeDigits = [&] {
    for (;;) {
      skip();
      if (i >= n || !isDigit(text[i])) return;
      s.digits.push_back(text[i++]);
    }
  };

  skip();
  if (i < n && (text[i] == '-' || text[i] == '+')) {
    s.negative = text[i] == '-';
    ++i;
  }
  takeDigits();
  s.wholeDigits = s.digits.size();
  if (i < n && text[i] == '.') {
    ++i;
    s.digits.push_back('.');
    takeDigits();
    // Dropping the lone "." makes "12." read as the whole number "12", so it can take the fast
    // path.
    if (s.digits.size() == s.wholeDigits + 1) s.digits.pop_back();  // "." without a fraction
  }
  return s;
}

}  // namespace

double TextToNumber(std::string_view text) {
  ScannedNumber s = scanNumber(text);
  std::string& number = s.digits;
  const std::size_t wholeDigits = s.wholeDigits;
  if (number.empty()) return 0.0;

  double value = 0.0;
  // Fifteen decimal digits stay below 2^53, so the integer is exact in the double; leading zeros
  // count toward the fifteen.
  if (number.size() == wholeDigits && wholeDigits <= 15) {
    // Exact in a double; the common case of a plain code.
    std::uint64_t whole = 0;
    for (char c : number) whole = whole * 10 + static_cast<unsigned>(c - '0');
    value = static_cast<double>(whole);
  } else {
    // from_chars wants a digit before the ".", so ".5" becomes "0.5"; wholeDigits is not moved,
    // which leaves the whole part below empty.
    if (wholeDigits == 0) number.insert(number.begin(), '0');
    const auto result = std::from_chars(number.data(), number.data() + number.size(), value,
                                        std::chars_format::fixed);
    if (result.ec == std::errc::result_out_of_range) {
      // Too large saturates; too small (a fraction with hundreds of zeros) is 0.
      const std::string_view whole(number.data(), wholeDigits);
      // A whole part with any nonzero digit means the value was too large; otherwise it lay below
      // one and underflowed. For example, "0.000…1" gives 0, and a thousand-digit integer gives
      // DBL_MAX.
      value = whole.find_first_not_of('0') == std::string_view::npos ? 0.0 : DBL_MAX;
    }
  }
  return s.negative ? -value : value;
}

// The sign is ignored, and the fraction is everything after the ".", or empty. The value rounds up
// when the first fraction digit is above 5, or is 5 with any later nonzero digit, or is an exact
// .5 after an odd last whole digit: "2.5" gives "2", "3.5" gives "4", "2.51" gives "3". An empty
// whole part counts as even, so ".5" gives "0" and ".6" gives "1".
std::string RoundedMagnitudeDigits(std::string_view text) {
  const ScannedNumber s = scanNumber(text);
  std::string whole = s.digits.substr(0, s.wholeDigits);
  const std::string_view fraction =
      std::string_view(s.digits).substr(std::min(s.digits.size(), s.wholeDigits + 1));
  bool up = false;
  if (!fraction.empty() && fraction[0] >= '5') {
    const bool beyondHalf =
        fraction[0] > '5' || fraction.find_first_not_of('0', 1) != std::string_view::npos;
    const bool odd = !whole.empty() && (whole.back() - '0') % 2 == 1;
    up = beyondHalf || odd;
  }
  if (up) {
    std::size_t i = whole.size();
    while (i > 0 && whole[i - 1] == '9') whole[--i] = '0';
    if (i == 0) {
      whole.insert(whole.begin(), '1');
    } else {
      ++whole[i - 1];
    }
  }
  // Leading zeros as typed are dropped, so "007" gives "7"; an empty or all-zero whole part gives
  // "0".
  const std::size_t first = whole.find_first_not_of('0');
  return first == std::string::npos ? "0" : whole.substr(first);
}

std::optional<std::int32_t> ToInt32(double x) {
  // nearbyint honours the default rounding mode: to nearest, ties to even.
  const double r = std::nearbyint(x);
  // The negated test also rejects NaN, because every comparison with NaN is false; infinities fall
  // outside the bounds.
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) return std::nullopt;
  return static_cast<std::int32_t>(r);
}

std::string IntToText(std::int32_t n) {
  std::string out;
  AppendIntText(out, n);
  return out;
}

void AppendIntText(std::string& out, std::int32_t n) {
  // Sixteen characters hold the longest value, "-2147483648", which has eleven.
  char buffer[16];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, n);
  out.append(buffer, result.ptr);
}

void AppendHyphenatedCode(std::string& out, std::string_view digits) {
  char last7[7] = {'0', '0', '0', '0', '0', '0', '0'};
  // Fewer than seven digits are padded on the left with zeros, and more than seven keep only the
  // last seven: "12345" gives "001-2345".
  const std::size_t n = std::min<std::size_t>(digits.size(), 7);
  std::copy(digits.end() - n, digits.end(), last7 + 7 - n);
  out.append(last7, 3);
  out += '-';
  out.append(last7 + 3, 4);
}

void AppendHyphenatedCode(std::string& out, std::int32_t code) {
  char buffer[16];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, code);
  AppendHyphenatedCode(out,
                       std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
}

std::optional<std::int32_t> ParseWholeNumber(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::size_t start = 0;
  if (text[0] == '+' || text[0] == '-') start = 1;
  // A sign alone is not a number; a second sign, as in "+-5", fails the digit test below.
  if (start == text.size()) return std::nullopt;
  std::int64_t value = 0;
  for (std::size_t i = start; i < text.size(); ++i) {
    if (!isDigit(text[i])) return std::nullopt;
    value = value * 10 + (text[i] - '0');
    // The bound is 2147483648 so that "-2147483648" still parses; stopping there also keeps the
    // 64-bit sum from overflowing.
    if (value > 2147483648LL) return std::nullopt;
  }
  if (text[0] == '-') value = -value;
  // Only the positive 2147483648 is left to reject here.
  if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

}  // namespace quelbin
