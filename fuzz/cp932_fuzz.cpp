// The code page 932 decoder and encoder, and the UTF-8 checks, on any bytes.
// The decoder must agree with iconv character by character (each character
// alone through iconv; what iconv refuses is U+FFFD, a lead byte taking a
// non-ASCII byte after it along), and text that decodes without a
// replacement must encode back without one and decode again to itself. The
// first invalid byte found, in either encoding, is where the conversion
// first replaces, and the repair of UTF-8 replaces just what the encoder
// does.
#include <iconv.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "platform/cp932.h"
#include "platform/utf8.h"

namespace {

constexpr std::size_t kMaxInput = 16 * 1024;
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

class Converter {
 public:
  Converter() : cd_(iconv_open("UTF-8", "CP932")) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) std::abort();
  }
  ~Converter() { iconv_close(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // The UTF-8 of exactly `bytes` as one character, or nothing when iconv
  // refuses them, needs more, or makes more than one character of them.
  std::optional<std::string> one(std::string_view bytes) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char in[2];
    std::memcpy(in, bytes.data(), bytes.size());
    char* src = in;
    std::size_t inLeft = bytes.size();
    char out[16];
    char* dst = out;
    std::size_t outLeft = sizeof out;
    if (iconv(cd_, &src, &inLeft, &dst, &outLeft) == static_cast<std::size_t>(-1)) {
      return std::nullopt;
    }
    if (inLeft != 0) return std::nullopt;
    const std::string text(out, sizeof out - outLeft);
    if (text.empty()) return std::nullopt;
    // One code point: the first byte's length covers the whole text.
    const auto lead = static_cast<unsigned char>(text[0]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (length != text.size()) return std::nullopt;
    return text;
  }

  // True when iconv takes `byte` as the start of a longer character.
  bool leadByte(char byte) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* src = &byte;
    std::size_t inLeft = 1;
    char out[16];
    char* dst = out;
    std::size_t outLeft = sizeof out;
    return iconv(cd_, &src, &inLeft, &dst, &outLeft) == static_cast<std::size_t>(-1) &&
           errno == EINVAL;
  }

 private:
  iconv_t cd_;
};

std::string expectedDecoding(std::string_view bytes, Converter& iconvCp932) {
  std::string out;
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (auto single = iconvCp932.one(bytes.substr(i, 1))) {
      out += *single;
      ++i;
      continue;
    }
    const bool lead = iconvCp932.leadByte(bytes[i]);
    if (lead && i + 1 < bytes.size()) {
      if (auto pair = iconvCp932.one(bytes.substr(i, 2))) {
        out += *pair;
        i += 2;
        continue;
      }
    }
    out += kReplacement;
    i += (lead && i + 1 < bytes.size() && static_cast<unsigned char>(bytes[i + 1]) >= 0x80) ? 2 : 1;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quelbin;
  if (size > kMaxInput) return -1;
  static Converter iconvCp932;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  const std::string decoded = DecodeCp932(bytes);
  FUZZ_CHECK(decoded.size() <= DecodedCp932Bound(size));
  const std::string expected = expectedDecoding(bytes, iconvCp932);
  FUZZ_CHECK(decoded == expected);

  // The appending form gives the same text after what is already there.
  std::string appended = "x";
  AppendDecodedCp932(appended, bytes);
  FUZZ_CHECK(std::string_view(appended).substr(1) == decoded);

  if (!fuzz::Contains(decoded, kReplacement)) {
    std::size_t replaced = 99;
    const std::string encoded = EncodeCp932(decoded, &replaced);
    FUZZ_CHECK(replaced == 0);
    FUZZ_CHECK(DecodeCp932(encoded) == decoded);
  }

  // The first invalid byte: all before it decodes without a replacement,
  // and the decoding goes on with one there.
  const std::size_t badCp932 = FirstInvalidCp932(bytes);
  FUZZ_CHECK((badCp932 == std::string_view::npos) == !fuzz::Contains(decoded, kReplacement));
  if (badCp932 != std::string_view::npos) {
    const std::string_view good = bytes.substr(0, badCp932);
    FUZZ_CHECK(FirstInvalidCp932(good) == std::string_view::npos);
    const std::string goodDecoded = DecodeCp932(good);
    FUZZ_CHECK(std::string_view(decoded).substr(0, goodDecoded.size()) == goodDecoded);
    FUZZ_CHECK(std::string_view(decoded).substr(goodDecoded.size(), kReplacement.size()) ==
               kReplacement);
  }

  // Any bytes taken as UTF-8 encode without fault; what cannot be held is
  // "?", and the result is valid code page 932 that decodes without a
  // replacement.
  std::size_t replaced = 0;
  const std::string encoded = EncodeCp932(bytes, &replaced);
  FUZZ_CHECK(replaced <= size);
  FUZZ_CHECK(!fuzz::Contains(DecodeCp932(encoded), kReplacement));
  FUZZ_CHECK(FirstInvalidCp932(encoded) == std::string_view::npos);

  // The appending form gives the same, and its first replacement is where
  // the text before it encodes without one.
  std::string appendedCp932 = "x";
  std::size_t firstBad = 0;
  FUZZ_CHECK(AppendEncodedCp932(appendedCp932, bytes, &firstBad) == replaced);
  FUZZ_CHECK(std::string_view(appendedCp932).substr(1) == encoded);
  FUZZ_CHECK((firstBad == std::string_view::npos) == (replaced == 0));
  if (firstBad != std::string_view::npos) {
    FUZZ_CHECK(firstBad < size);
    std::size_t before = 99;
    const std::string head = EncodeCp932(bytes.substr(0, firstBad), &before);
    FUZZ_CHECK(before == 0);
    FUZZ_CHECK(std::string_view(encoded).substr(0, head.size() + 1) == head + "?");
  }

  // UTF-8: the repair replaces exactly the ill-formed parts, each by U+FFFD,
  // which code page 932 cannot hold: encoding the repaired text gives what
  // encoding the bytes gives.
  std::string repaired;
  const std::size_t repairs = AppendValidUtf8(repaired, bytes);
  const std::size_t badUtf8 = FirstInvalidUtf8(bytes);
  FUZZ_CHECK(IsValidUtf8(repaired));
  FUZZ_CHECK((repairs == 0) == (badUtf8 == std::string_view::npos));
  FUZZ_CHECK((repairs == 0) == IsValidUtf8(bytes));
  if (repairs == 0) FUZZ_CHECK(repaired == bytes);
  if (badUtf8 != std::string_view::npos) {
    FUZZ_CHECK(IsValidUtf8(bytes.substr(0, badUtf8)));
    FUZZ_CHECK(std::string_view(repaired).substr(0, badUtf8 + kReplacement.size()) ==
               std::string(bytes.substr(0, badUtf8)) + std::string(kReplacement));
  }
  FUZZ_CHECK(repairs <= replaced);
  FUZZ_CHECK(EncodeCp932(repaired) == encoded);

  // The choice of encoding: ASCII and well-formed UTF-8 are UTF-8, and a
  // prefix is never less likely UTF-8 than the whole.
  const TextEncoding whole = ChooseTextEncoding(bytes, false);
  if (!HasHighByte(bytes) || IsValidUtf8(bytes)) FUZZ_CHECK(whole == TextEncoding::kUtf8);
  if (whole == TextEncoding::kUtf8) FUZZ_CHECK(ChooseTextEncoding(bytes, true) == whole);
  return 0;
}
