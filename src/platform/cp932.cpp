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
  auto put = [&](unsigned v) { out.bytes[out.length++] = static_cast<char>(v); };
  if (cp < 0x80) {
    put(cp);
  } else if (cp < 0x800) {
    put(0xC0 | (cp >> 6));
    put(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    put(0xE0 | (cp >> 12));
    put(0x80 | ((cp >> 6) & 0x3F));
    put(0x80 | (cp & 0x3F));
  } else {
    put(0xF0 | (cp >> 18));
    put(0x80 | ((cp >> 12) & 0x3F));
    put(0x80 | ((cp >> 6) & 0x3F));
    put(0x80 | (cp & 0x3F));
  }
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
      // Copy a run of ASCII eight bytes at a time while no high bit is set.
      while (end - p >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        if (word & 0x8080808080808080ULL) break;
        std::memcpy(dst, &word, 8);
        p += 8;
        dst += 8;
      }
      while (p < end && *p < 0x80) *dst++ = static_cast<char>(*p++);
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
  std::size_t replacements = 0;
  std::string out(utf8.size() + 16, '\0');
  Iconv cd("CP932", "UTF-8");
  const char* in = utf8.data();
  std::size_t inLeft = utf8.size();
  char* dst = out.data();
  std::size_t outLeft = out.size();
  while (inLeft > 0) {
    const int err = cd.convert(in, inLeft, dst, outLeft);
    if (err == 0) break;
    if (err == E2BIG) {
      const std::size_t used = out.size() - outLeft;
      out.resize(out.size() * 2);
      dst = out.data() + used;
      outLeft = out.size() - used;
      continue;
    }
    // EILSEQ or EINVAL: not representable, or not valid UTF-8. Skip one
    // character (its lead byte and any continuation bytes) and write "?".
    if (outLeft == 0) {
      const std::size_t used = out.size();
      out.resize(out.size() * 2);
      dst = out.data() + used;
      outLeft = out.size() - used;
    }
    *dst++ = '?';
    --outLeft;
    ++replacements;
    std::size_t skip = 1;
    while (skip < inLeft && (static_cast<unsigned char>(in[skip]) & 0xC0) == 0x80 && skip < 4) {
      ++skip;
    }
    in += skip;
    inLeft -= skip;
    cd.reset();
  }
  out.resize(out.size() - outLeft);
  if (replaced) *replaced = replacements;
  return out;
}

}  // namespace quelbin
