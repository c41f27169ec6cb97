// A workbook (.xlsx) written a row at a time with libxlsxwriter, in its
// constant-memory mode: one sheet, every cell a string. libxlsxwriter is
// opened on first use, as libarchive and expat are, so that no other run
// loads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quelbin {

// The library that the writer opens: libxlsxwriter's fourth interface.
inline constexpr const char* kXlsxWriterLibrary = "libxlsxwriter.so.4";

// The most characters a cell holds.
inline constexpr std::size_t kXlsxMostCellCharacters = 32767;

enum class XlsxWriteFault {
  kNone,
  kLibrary,         // libxlsxwriter cannot be loaded (reason: which, why)
  kTooManyRows,     // past the 1,048,576 rows a sheet holds
  kTooManyColumns,  // past the 16,384 columns a sheet holds
  kCellTooLong,     // past kXlsxMostCellCharacters
  kFailed,          // libxlsxwriter failed (reason: its words)
};

class XlsxWriter {
 public:
  XlsxWriter() = default;
  ~XlsxWriter();
  XlsxWriter(const XlsxWriter&) = delete;
  XlsxWriter& operator=(const XlsxWriter&) = delete;

  // Starts the workbook that close() writes to `path`; false when it cannot
  // be (fault(), reason()).
  bool open(const std::filesystem::path& path);

  // Writes the next row, each cell's text (well-formed UTF-8) as a string;
  // an empty text leaves its cell empty. False, nothing written, when the
  // sheet cannot hold it (fault(); column() names the cell).
  bool addRow(const std::vector<std::string_view>& cells);

  // Writes the workbook out; false when that failed.
  bool close();

  XlsxWriteFault fault() const { return fault_; }
  const std::string& reason() const { return reason_; }
  std::uint32_t rows() const { return rows_; }    // written so far
  std::size_t column() const { return column_; }  // the faulty cell's, from 1

 private:
  bool fail(XlsxWriteFault fault, std::string reason = {});

  void* workbook_ = nullptr;
  void* sheet_ = nullptr;
  std::uint32_t rows_ = 0;
  std::size_t column_ = 0;
  XlsxWriteFault fault_ = XlsxWriteFault::kNone;
  std::string reason_;
};

}  // namespace quelbin
