// Writes the Unicode tables of the address normaliser (src/convert/
// address_text.cpp) from ICU, at build time, so that the programs carry the
// data and never load ICU themselves:
//   kNfkcForms / kNfkcEntries  every code point whose NFKC form differs from
//                              itself, with that form (code points, in order);
//   kKanaPairs                 the canonical compositions of a character with
//                              U+3099 or U+309A (the voiced and semi-voiced
//                              marks), which NFKC makes across characters;
//   kWhiteSpace                the code points of the White_Space property.
// Usage: make_nfkc_table OUTPUT
#include <unicode/uchar.h>
#include <unicode/uclean.h>
#include <unicode/unorm2.h>
#include <unicode/utf16.h>
#include <unicode/uversion.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr UChar32 kLast = 0x10FFFF;
constexpr UChar32 kMarks[] = {0x3099, 0x309A};

bool isSurrogate(UChar32 c) { return c >= 0xD800 && c <= 0xDFFF; }

std::string hex(UChar32 c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%04X", static_cast<unsigned>(c));
  return buf;
}

// The NFKC form of the one code point `c`, as code points.
std::vector<UChar32> nfkcOf(const UNormalizer2* nfkc, UChar32 c) {
  UChar in[2];
  int32_t inLength = 0;
  UBool error = false;
  U16_APPEND(in, inLength, 2, c, error);
  UChar out[64];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t outLength = unorm2_normalize(nfkc, in, inLength, out, 64, &status);
  if (U_FAILURE(status) || error) {
    std::cerr << "make_nfkc_table: cannot normalise " << hex(c) << ": " << u_errorName(status)
              << "\n";
    std::exit(1);
  }
  std::vector<UChar32> form;
  for (int32_t i = 0; i < outLength;) {
    UChar32 d;
    U16_NEXT(out, i, outLength, d);
    form.push_back(d);
  }
  return form;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_nfkc_table OUTPUT\n";
    return 2;
  }
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* nfkc = unorm2_getNFKCInstance(&status);
  if (U_FAILURE(status)) {
    std::cerr << "make_nfkc_table: no NFKC data: " << u_errorName(status) << "\n";
    return 1;
  }

  std::ostringstream forms;
  std::ostringstream entries;
  std::ostringstream pairs;
  std::ostringstream spaces;
  std::size_t formCount = 0;
  std::size_t entryCount = 0;
  std::size_t pairCount = 0;
  std::size_t longest = 0;
  for (UChar32 c = 0; c <= kLast; ++c) {
    if (isSurrogate(c)) continue;
    const std::vector<UChar32> form = nfkcOf(nfkc, c);
    if (!(form.size() == 1 && form[0] == c)) {
      entries << "    {" << hex(c) << ", " << formCount << ", " << form.size() << "},\n";
      forms << "   ";
      for (const UChar32 d : form) forms << ' ' << hex(d) << ',';
      forms << "  // " << hex(c) << "\n";
      formCount += form.size();
      ++entryCount;
      if (form.size() > longest) longest = form.size();
    }
    for (const UChar32 mark : kMarks) {
      const UChar32 composite = unorm2_composePair(nfkc, c, mark);
      if (composite >= 0) {
        pairs << "    {" << hex(c) << ", " << hex(mark) << ", " << hex(composite) << "},\n";
        ++pairCount;
      }
    }
    if (u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) spaces << "    " << hex(c) << ",\n";
  }
  // The entries hold a form's start in 16 bits and its length in 8.
  if (formCount > 0xFFFF || longest > 0xFF || pairCount == 0) {
    std::cerr << "make_nfkc_table: the tables do not fit their entries\n";
    return 1;
  }

  UVersionInfo version;
  u_getUnicodeVersion(version);
  char unicode[U_MAX_VERSION_STRING_LENGTH];
  u_versionToString(version, unicode);
  u_getVersion(version);
  char icu[U_MAX_VERSION_STRING_LENGTH];
  u_versionToString(version, icu);

  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << "// Made by tools/make_nfkc_table.cpp from ICU " << icu << " (Unicode " << unicode
      << ") when Quelbin is built; not edited by hand.\n"
      << "// " << entryCount << " code points change under NFKC (" << formCount
      << " code points in their forms, at most " << longest << " in one); " << pairCount
      << " compositions with U+3099/U+309A.\n\n"
      << "constexpr char32_t kNfkcForms[] = {\n"
      << forms.str() << "};\n\n"
      << "constexpr NfkcEntry kNfkcEntries[] = {\n"
      << entries.str() << "};\n\n"
      << "constexpr KanaPair kKanaPairs[] = {\n"
      << pairs.str() << "};\n\n"
      << "constexpr char32_t kWhiteSpace[] = {\n"
      << spaces.str() << "};\n";
  out.close();
  u_cleanup();
  if (!out) {
    std::cerr << "make_nfkc_table: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
