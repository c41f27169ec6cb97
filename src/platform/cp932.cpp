// Code page 932 conversion: see cp932.h.
#include "platform/cp932.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/utf8.h"

namespace quelbin {
namespace {

constexpr char kReplacementUtf8[] = "\xEF\xBF\xBD";

// One decoded character as UTF-8: up to four bytes plus their count.
struct Utf8Char {
  std::array<char, 4> bytes{};
  std::uint8_t length = 0;  // 0: not a valid character
};

Utf8Char toUtf8(char32_t cp) {
  Utf8Char out;
  out.length = static_cast<std::uint8_t>(EncodeUtf8(cp, out.bytes.data()));
  return out;
}

class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) {
      throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
    }
  }
  ~Iconv() { iconv_close(cd_); }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;

  // One conversion call; returns 0 on success or the errno value.
  int convert(const char*& in, std::size_t& inLeft, char*& out, std::size_t& outLeft) {
    char* src = const_cast<char*>(in);
    const std::size_t r = iconv(cd_, &src, &inLeft, &out, &outLeft);
    in = src;
    return r == static_cast<std::size_t>(-1) ? errno : 0;
  }
  void reset() { iconv(cd_, nullptr, nullptr, nullptr, nullptr); }

 private:
  iconv_t cd_;
};

// Decoding tables read off iconv once per process.
class DecodeTable {
 public:
  enum class Kind : std::uint8_t { kChar, kLead, kInvalid };

  DecodeTable() : pairs_(std::make_unique<Utf8Char[]>(256 * 256)) {
    Iconv cd("UTF-32LE", "CP932");
    for (unsigned b = 0; b < 256; ++b) {
      const char byte = static_cast<char>(b);
      const char* in = &byte;
      std::size_t inLeft = 1;
      char32_t cp = 0;
      char* out = reinterpret_cast<char*>(&cp);
      std::size_t outLeft = sizeof cp;
      cd.reset();
      const int err = cd.convert(in, inLeft, out, outLeft);
      if (err == 0 && outLeft == 0) {
        kind_[b] = Kind::kChar;
        single_[b] = toUtf8(cp);
      } else if (err == EINVAL) {
        kind_[b] = Kind::kLead;
        fillLead(cd, b);
      } else {
        kind_[b] = Kind::kInvalid;
      }
    }
  }

  Kind kind(unsigned char b) const { return kind_[b]; }
  const Utf8Char& single(unsigned char b) const { return single_[b]; }
  const Utf8Char& pair(unsigned char lead, unsigned char trail) const {
    return pairs_[lead * 256u + trail];
  }

 private:
  // Converts every pair that starts with `lead` in as few iconv calls as the
  // unmapped pairs allow.
  void fillLead(Iconv& cd, unsigned lead) {
    std::vector<char> in;
    std::vector<unsigned> trails;
    for (unsigned t = 0x40; t <= 0xFC; ++t) {
      if (t == 0x7F) continue;
      in.push_back(static_cast<char>(lead));
      in.push_back(static_cast<char>(t));
      trails.push_back(t);
    }
    std::size_t done = 0;  // pairs handled so far
    while (done < trails.size()) {
      const char* src = in.data() + 2 * done;
      std::size_t inLeft = in.size() - 2 * done;
      std::vector<char32_t> cps(trails.size() - done);
      char* out = reinterpret_cast<char*>(cps.data());
      std::size_t outLeft = cps.size() * sizeof(char32_t);
      cd.reset();
      cd.convert(src, inLeft, out, outLeft);
      const std::size_t converted = (cps.size() * sizeof(char32_t) - outLeft) / sizeof(char32_t);
      for (std::size_t k = 0; k < converted; ++k) {
        pairs_[lead * 256u + trails[done + k]] = toUtf8(cps[k]);
      }
      done += converted;
      if (done < trails.size()) ++done;  // the pair iconv refused stays invalid
    }
  }

  std::array<Kind, 256> kind_{};
  std::array<Utf8Char, 256> single_{};
  std::unique_ptr<Utf8Char[]> pairs_;
};

const DecodeTable& table() {
  static const DecodeTable instance;
  return instance;
}

// The code page 932 form of every character of the Basic Multilingual Plane
// that has one: 0 for none, a byte below 0x100, else a lead byte and a trail
// byte. Built once per process from the decoding table, and from iconv where
// that table cannot tell iconv's choice: of a character's several codes
// (U+2252 is 0x81E0 and 0x8790, U+2170 0xEEEF and 0xFA40) iconv writes one,
// and it writes some characters that no code decodes to (U+2212 as 0x817C,
// U+00A5 as 0x5C). Those are asked of iconv one by one, as is every
// character that decodes from no code but shares its block of 256 with one
// that does; the blocks without any (Hangul, most of the rare scripts) hold
// nothing iconv writes. A test compares the table with iconv for every
// character.
class EncodeTable {
 public:
  EncodeTable() : codes_(std::make_unique<std::uint16_t[]>(0x10000)) {
    const DecodeTable& t = table();
    std::vector<bool> several(0x10000);  // decoded from more than one code
    std::array<bool, 256> blocks{};      // holding a character decoded from a code
    auto decodedFrom = [&](const Utf8Char& c, unsigned code) {
      const char32_t cp = codePointOf(c);
      if (cp < 0x80 || cp >= 0x10000) return;
      if (codes_[cp] != 0) several[cp] = true;
      codes_[cp] = static_cast<std::uint16_t>(code);
      blocks[cp >> 8] = true;
    };
    for (unsigned b = 0x80; b < 256; ++b) {
      const auto lead = static_cast<unsigned char>(b);
      if (t.single(lead).length != 0) decodedFrom(t.single(lead), b);
      if (t.kind(lead) != DecodeTable::Kind::kLead) continue;
      for (unsigned trail = 0; trail < 256; ++trail) {
        const Utf8Char& c = t.pair(lead, static_cast<unsigned char>(trail));
        if (c.length != 0) decodedFrom(c, b << 8 | trail);
      }
    }
    Iconv cd("CP932", "UTF-32LE");
    for (char32_t cp = 0x80; cp < 0x10000; ++cp) {
      if (cp >= 0xD800 && cp < 0xE000) continue;  // surrogates: not characters
      if (!blocks[cp >> 8] || (codes_[cp] != 0 && !several[cp])) continue;
      codes_[cp] = iconvCode(cd, cp);
    }
  }

  // The codes of U+0000 to U+FFFF, 0 where code page 932 has none.
  const std::uint16_t* codes() const { return codes_.get(); }

 private:
  static char32_t codePointOf(const Utf8Char& c) {
    const auto b = [&c](int k) { return static_cast<unsigned char>(c.bytes[k]); };
    switch (c.length) {
      case 1:
        return b(0);
      case 2:
        return (b(0) & 0x1Fu) << 6 | (b(1) & 0x3Fu);
      case 3:
        return (b(0) & 0x0Fu) << 12 | (b(1) & 0x3Fu) << 6 | (b(2) & 0x3Fu);
      default:
        return 0x10000;  // beyond the plane: not in the table
    }
  }

  // iconv's code for `cp`, 0 when it has none.
  static std::uint16_t iconvCode(Iconv& cd, char32_t cp) {
    const char32_t in = cp;
    const char* src = reinterpret_cast<const char*>(&in);
    std::size_t inLeft = sizeof in;
    unsigned char bytes[8];
    char* out = reinterpret_cast<char*>(bytes);
    std::size_t outLeft = sizeof bytes;
    if (cd.convert(src, inLeft, out, outLeft) != 0) {
      cd.reset();
      return 0;
    }
    const std::size_t length = sizeof bytes - outLeft;
    if (length == 1 && bytes[0] != 0) return bytes[0];
    if (length == 2 && bytes[0] >= 0x80) {
      return static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
    }
    return 0;
  }

  std::unique_ptr<std::uint16_t[]> codes_;
};

const EncodeTable& encodeTable() {
  static const EncodeTable instance;
  return instance;
}

}  // namespace

std::string DecodeCp932(std::string_view bytes) {
  std::string out;
  AppendDecodedCp932(out, bytes);
  return out;
}

void AppendDecodedCp932(std::string& out, std::string_view bytes) {
  const std::size_t start = out.size();
  out.resize(start + DecodedCp932Bound(bytes.size()));
  out.resize(start + DecodeCp932Into(bytes, out.data() + start));
}

namespace {

// Copies the run of ASCII at `p` to `dst`, eight bytes at a time while no
// high bit is set, and leaves both past it: ASCII is the same in UTF-8 and
// code page 932.
inline void copyAsciiRun(const unsigned char*& p, const unsigned char* end, char*& dst) {
  while (end - p >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    if (word & 0x8080808080808080ULL) break;
    std::memcpy(dst, &word, 8);
    p += 8;
    dst += 8;
  }
  while (p < end && *p < 0x80) *dst++ = static_cast<char>(*p++);
}

}  // namespace

std::size_t DecodeCp932Into(std::string_view bytes, char* const out) {
  const DecodeTable& t = table();
  // Each byte yields at most three bytes of UTF-8 (a half-width katakana).
  // The room beyond that lets every character be stored as a full four-byte
  // word and ASCII be copied eight bytes at a time.
  char* dst = out;
  auto put = [&dst](const Utf8Char& c) {
    std::memcpy(dst, c.bytes.data(), 4);
    dst += c.length;
  };
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  while (p < end) {
    const unsigned char b = *p;
    if (b < 0x80) {
      copyAsciiRun(p, end, dst);
      continue;
    }
    // Half-width katakana and the other single bytes, then pairs.
    const Utf8Char& single = t.single(b);
    if (single.length != 0) {
      put(single);
      ++p;
    } else if (t.kind(b) == DecodeTable::Kind::kLead && p + 1 < end &&
               t.pair(b, p[1]).length != 0) {
      put(t.pair(b, p[1]));
      p += 2;
    } else {
      std::memcpy(dst, kReplacementUtf8, 3);
      dst += 3;
      // A lead byte takes a non-ASCII byte after it along into the
      // replacement; an ASCII byte after it keeps its meaning.
      p += (t.kind(b) == DecodeTable::Kind::kLead && p + 1 < end && p[1] >= 0x80) ? 2 : 1;
    }
  }
  return static_cast<std::size_t>(dst - out);
}

std::string EncodeCp932(std::string_view utf8, std::size_t* replaced) {
  std::string out;
  const std::size_t count = AppendEncodedCp932(out, utf8);
  if (replaced) *replaced = count;
  return out;
}

std::size_t AppendEncodedCp932(std::string& out, std::string_view utf8, std::size_t* firstBad) {
  const std::uint16_t* const codes = encodeTable().codes();
  // No character is longer in code page 932 than in UTF-8, and "?" stands
  // for at least one byte.
  const std::size_t start = out.size();
  out.resize(start + utf8.size());
  char* const base = out.data() + start;
  char* dst = base;
  const auto* const begin = reinterpret_cast<const unsigned char*>(utf8.data());
  const auto* const end = begin + utf8.size();
  const auto* p = begin;
  std::size_t replaced = 0;
  std::size_t first = std::string_view::npos;
  while (p < end) {
    if (*p < 0x80) {
      copyAsciiRun(p, end, dst);
      continue;
    }
    const Utf8Sequence s = ReadUtf8Sequence(p, end);
    const unsigned code = s.valid && s.codePoint < 0x10000 ? codes[s.codePoint] : 0;
    if (code == 0) {
      if (replaced++ == 0) first = static_cast<std::size_t>(p - begin);
      *dst++ = '?';
    } else if (code < 0x100) {
      *dst++ = static_cast<char>(code);
    } else {
      dst[0] = static_cast<char>(code >> 8);
      dst[1] = static_cast<char>(code & 0xFF);
      dst += 2;
    }
    p += s.length;
  }
  out.resize(start + static_cast<std::size_t>(dst - base));
  if (firstBad) *firstBad = first;
  return replaced;
}

std::size_t FirstInvalidCp932(std::string_view bytes) {
  const DecodeTable& t = table();
  const auto* const begin = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* const end = begin + bytes.size();
  for (const auto* p = begin; p < end;) {
    const unsigned char b = *p;
    if (b < 0x80 || t.single(b).length != 0) {
      ++p;
    } else if (t.kind(b) == DecodeTable::Kind::kLead && end - p >= 2 &&
               t.pair(b, p[1]).length != 0) {
      p += 2;
    } else {
      return static_cast<std::size_t>(p - begin);
    }
  }
  return std::string_view::npos;
}

}  // namespace quelbin
