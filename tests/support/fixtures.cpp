// Shared test builders: see fixtures.h.
#include "fixtures.h"

#include <fstream>
#include <iterator>

#include "platform/cp932.h"
#include "platform/file_hash.h"

namespace quelbin {

void FillTable(ZipList& list, const std::vector<TableRow>& rows) {
  // recreate is passed the count minus one, and the loop then fills indices 0 through that value;
  // for example, three rows pass 2 and fill 0 to 2, while an empty vector passes -1.
  list.recreate(static_cast<std::int32_t>(rows.size()) - 1);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Each text is interned into the list before it is stored, in the field order code, ZipText,
    // prefecture, city, district.
    list[i] = {rows[i].code, list.intern(rows[i].zipText), list.intern(rows[i].prefecture),
               list.intern(rows[i].city), list.intern(rows[i].district)};
  }
}

void FillCodes(ZipList& list, const std::vector<std::int32_t>& codes) {
  list.recreate(static_cast<std::int32_t>(codes.size()) - 1);
  for (std::size_t i = 0; i < codes.size(); ++i) {
    list[i].ZipNum = codes[i];
    // Only ZipNum and District are set; the label "#i" shows which of several equal codes a search
    // returned.
    list[i].District = list.intern("#" + std::to_string(i));
  }
}

std::string FirstDifference(const ZipList& a, const ZipList& b) {
  // A size mismatch is reported before any entry is compared.
  if (a.size() != b.size()) {
    return std::to_string(a.size()) + " entries against " + std::to_string(b.size());
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    const ZipRecord& x = a[i];
    const ZipRecord& y = b[i];
    // ZipText is left out of the comparison because a load of zip.dat leaves it empty.
    if (x.ZipNum != y.ZipNum || x.Prefecture != y.Prefecture || x.City != y.City ||
        x.District != y.District) {
      // The report names the index and shows only the code and district of each side.
      return "entry " + std::to_string(i) + ": " + std::to_string(x.ZipNum) + " " +
             std::string(x.District) + " against " + std::to_string(y.ZipNum) + " " +
             std::string(y.District);
    }
  }
  return {};
}

std::string KenAllLine(std::string_view code, std::string_view prefecture, std::string_view city,
                       std::string_view district) {
  // The fields before the code are fixed: a ward code 13101 and an old five-character code field.
  std::string line = "13101,\"100  \",\"";
  line += code;
  // The three kana fields are fixed, so only the code and the three address parts vary.
  line += "\",\"ﾄｳｷｮｳﾄ\",\"ﾁﾖﾀﾞｸ\",\"ﾁﾖﾀﾞ\",\"";
  line += prefecture;
  line += "\",\"";
  line += city;
  line += "\",\"";
  line += district;
  line += "\",0,0,0,0,0,0\r\n";
  return line;
}

std::string Cp932WithCrLf(std::string_view utf8) {
  std::string crlf;
  for (const char c : utf8) {
    // A CR is put before each LF before encoding, so "a\nb" becomes "a\r\nb".
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return EncodeCp932(crlf);
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Sha256Hex(std::string_view bytes) { return Sha256OfBytes(bytes); }

std::filesystem::path RealDataDir() {
  // QUELBIN_REAL_DATA comes from the build; the error_code form of is_directory makes a missing or
  // unreadable path give an empty path rather than throw.
  const std::filesystem::path dir = QUELBIN_REAL_DATA;
  std::error_code ec;
  return std::filesystem::is_directory(dir, ec) ? dir : std::filesystem::path();
}

}  // namespace quelbin
