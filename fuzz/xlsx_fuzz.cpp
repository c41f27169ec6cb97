// The workbook reader on any bytes. The first byte chooses how the rest is
// taken: even, as a whole archive; odd, as the workbook's four parts
// (xl/workbook.xml, its relationships, the shared strings and the sheet,
// split at NUL bytes) put in a stored .zip here, so that the fuzzer reaches
// the XML through the archive. Every row read stands after the one before
// and within a sheet; its cells are well-formed UTF-8, none past the
// longest a cell may be, the last of them not empty; a reading that stops
// says why.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "platform/utf8.h"
#include "platform/xlsx_reader.h"

namespace {

using namespace quelbin;

std::uint32_t crc32(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char c : bytes) {
    crc ^= static_cast<unsigned char>(c);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void put16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// A .zip of `members` (name, bytes), stored without compression.
std::string storedZip(const std::vector<std::pair<std::string, std::string_view>>& members) {
  std::string zip, directory;
  for (const auto& [name, bytes] : members) {
    const auto offset = static_cast<std::uint32_t>(zip.size());
    const std::uint32_t crc = crc32(bytes);
    const auto size = static_cast<std::uint32_t>(bytes.size());
    const auto nameSize = static_cast<std::uint32_t>(name.size());
    put32(zip, 0x04034b50);
    put16(zip, 20);
    put16(zip, 0);
    put16(zip, 0);
    put32(zip, 0);
    put32(zip, crc);
    put32(zip, size);
    put32(zip, size);
    put16(zip, nameSize);
    put16(zip, 0);
    zip += name;
    zip += bytes;
    put32(directory, 0x02014b50);
    put16(directory, 20);
    put16(directory, 20);
    put16(directory, 0);
    put16(directory, 0);
    put32(directory, 0);
    put32(directory, crc);
    put32(directory, size);
    put32(directory, size);
    put16(directory, nameSize);
    put32(directory, 0);
    put16(directory, 0);
    put32(directory, 0);
    put32(directory, offset);
    directory += name;
  }
  const auto at = static_cast<std::uint32_t>(zip.size());
  zip += directory;
  put32(zip, 0x06054b50);
  put32(zip, 0);
  put16(zip, static_cast<std::uint32_t>(members.size()));
  put16(zip, static_cast<std::uint32_t>(members.size()));
  put32(zip, static_cast<std::uint32_t>(directory.size()));
  put32(zip, at);
  put16(zip, 0);
  return zip;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string archive;
  if ((data[0] & 1) == 0) {
    archive = std::string(input);
  } else {
    std::vector<std::string_view> parts;
    std::string_view rest = input;
    for (int i = 0; i < 3; ++i) {
      const std::size_t cut = rest.find('\0');
      parts.push_back(rest.substr(0, cut));
      rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    }
    parts.push_back(rest);
    archive = storedZip({{"xl/workbook.xml", parts[0]},
                         {"xl/_rels/workbook.xml.rels", parts[1]},
                         {"xl/sharedStrings.xml", parts[2]},
                         {"xl/worksheets/sheet1.xml", parts[3]}});
  }

  XlsxSheetReader reader;
  if (!reader.openBytes(archive)) {
    FUZZ_CHECK(reader.error().has_value());
    return 0;
  }
  XlsxRow row;
  std::uint32_t last = 0;
  while (reader.next(row)) {
    FUZZ_CHECK(row.number > last && row.number <= kXlsxMostRows);
    last = row.number;
    FUZZ_CHECK(row.cells.size() <= kXlsxMostColumns);
    FUZZ_CHECK(row.cells.empty() || !row.cells.back().text.empty());
    std::size_t bytes = 0;
    for (const XlsxCell& cell : row.cells) {
      FUZZ_CHECK(cell.text.size() <= kXlsxLongestCell);
      FUZZ_CHECK_MSG(IsValidUtf8(cell.text), cell.text);
      bytes += cell.text.size();
    }
    FUZZ_CHECK(bytes <= kXlsxLongestRow);
  }
  // Once it ends, it stays ended.
  FUZZ_CHECK(!reader.next(row));
  return 0;
}
