// Shared test builders: see fixtures.h.
#include "fixtures.h"

#include <openssl/evp.h>

#include <fstream>
#include <iterator>

namespace quelbin {

void FillTable(ZipList& list, const std::vector<TableRow>& rows) {
  list.recreate(static_cast<std::int32_t>(rows.size()) - 1);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    list[i] = {rows[i].code, list.intern(rows[i].zipText), list.intern(rows[i].prefecture),
               list.intern(rows[i].city), list.intern(rows[i].district)};
  }
}

void FillCodes(ZipList& list, const std::vector<std::int32_t>& codes) {
  list.recreate(static_cast<std::int32_t>(codes.size()) - 1);
  for (std::size_t i = 0; i < codes.size(); ++i) {
    list[i].ZipNum = codes[i];
    list[i].District = list.intern("#" + std::to_string(i));
  }
}

std::string KenAllLine(std::string_view code, std::string_view prefecture, std::string_view city,
                       std::string_view district) {
  std::string line = "13101,\"100  \",\"";
  line += code;
  line += "\",\"ﾄｳｷｮｳﾄ\",\"ﾁﾖﾀﾞｸ\",\"ﾁﾖﾀﾞ\",\"";
  line += prefecture;
  line += "\",\"";
  line += city;
  line += "\",\"";
  line += district;
  line += "\",0,0,0,0,0,0\r\n";
  return line;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Sha256Hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}

std::filesystem::path RealDataDir() {
  const std::filesystem::path dir = QUELBIN_REAL_DATA;
  std::error_code ec;
  return std::filesystem::is_directory(dir, ec) ? dir : std::filesystem::path();
}

}  // namespace quelbin
