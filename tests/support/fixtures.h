// Builders and readers that many tests share: a table from rows, a record of
// the postal service's list, a file's bytes and their SHA-256.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "data/zip_list.h"

namespace quelbin {

// One entry of a test table. `zipText` is left empty unless given, as after
// a load of zip.dat.
struct TableRow {
  std::int32_t code;
  std::string_view prefecture, city, district;
  std::string_view zipText = {};
};

// Makes `list` hold exactly `rows`, in order.
void FillTable(ZipList& list, const std::vector<TableRow>& rows);

// A table of the given codes, each entry's district labelled "#<index>" so
// that an answer shows which of several equal codes was met.
void FillCodes(ZipList& list, const std::vector<std::int32_t>& codes);

// "" when the two tables hold the same entries (ZipNum and the three
// address parts; ZipText aside, which a load leaves empty), else where and
// how they first differ.
std::string FirstDifference(const ZipList& a, const ZipList& b);

// One line of ken_all.csv as UTF-8 text (encode it for the file): 15
// fields, the code in field 3, the address in fields 7 to 9, CR LF.
std::string KenAllLine(std::string_view code, std::string_view prefecture, std::string_view city,
                       std::string_view district);

// UTF-8 text as the postal service ships its code page 932 lists: encoded,
// each LF made CR LF.
std::string Cp932WithCrLf(std::string_view utf8);

// The whole file, or "" when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

// SHA-256 of `bytes` in lower-case hex.
std::string Sha256Hex(std::string_view bytes);

// The postal service's May 2026 files beside the clone, for the real-data
// set; empty when they are not there.
std::filesystem::path RealDataDir();

}  // namespace quelbin
