// A workbook's first sheet (.xlsx, Office Open XML), read a row at a time as
// a spreadsheet shows it: each cell's text, from column A on, whatever kind
// of cell holds it. The archive is read with the archive reader
// (archive_file.h) and the sheet streamed through expat, which is opened on
// first use (as libarchive is) so that no other run loads it.
//
// What a cell holds: a shared string (the text directly under <si>, or under
// its runs <r>, never the readings under <rPh>), an inline string (<is>,
// alike), a number as the workbook stores it, a formula's cached value,
// TRUE or FALSE, an error's text (#N/A); _xHHHH_ escapes decoded. The first
// sheet is the first worksheet that xl/workbook.xml names, found through
// xl/_rels/workbook.xml.rels.
//
// A hostile workbook is bounded: the parts read whole (the workbook and its
// relationships) and every cell and row at most 16 MiB, the shared strings
// at most 256 MiB, no XML tag longer than 16 MiB nor nested deeper than 64,
// no row past 1,048,576 nor column past XFD. What breaks a bound, and what
// is damaged, stops the reading with an XlsxError naming the part, and the
// sheet and cell where there is one; the rows before it have been read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelbin {

// The library that the reader opens: expat 2.
inline constexpr const char* kExpatLibrary = "libexpat.so.1";

inline constexpr std::size_t kXlsxLongestPart = std::size_t{16} << 20;
inline constexpr std::size_t kXlsxLongestCell = std::size_t{16} << 20;
inline constexpr std::size_t kXlsxLongestRow = std::size_t{16} << 20;
inline constexpr std::size_t kXlsxMostSharedText = std::size_t{256} << 20;
inline constexpr std::uint32_t kXlsxMostRows = 1048576;
inline constexpr std::uint32_t kXlsxMostColumns = 16384;

enum class XlsxFault {
  kLibrary,            // libarchive or expat cannot be loaded (reason: which, why)
  kUnreadable,         // not a .zip, or damaged or cut short (reason: libarchive's words)
  kMissingPart,        // a part the workbook needs is not in it (part)
  kNoSheet,            // the workbook names no worksheet
  kBadXml,             // a part is not well-formed XML (part, reason: expat's words)
  kPartTooLarge,       // a part read whole is past 16 MiB (part)
  kTooMuchSharedText,  // the shared strings are past 256 MiB (part)
  kCellTooLong,        // a cell's text is past 16 MiB (sheet, cell)
  kRowTooLong,         // a row's text is past 16 MiB (sheet, cell: the row's number)
  kTooManyRows,        // a row past 1,048,576 (sheet, cell: the row's number)
  kTooManyColumns,     // a cell past column XFD (sheet, cell)
  kBadReference,       // a cell out of order, or a shared string it does not hold (sheet, cell)
};

struct XlsxError {
  XlsxFault fault;
  std::string part;    // e.g. xl/worksheets/sheet1.xml
  std::string sheet;   // the sheet's name, where the fault is in it
  std::string cell;    // e.g. B7 (a row's number alone for a row)
  std::string reason;  // the library's words, where it gave some
};

struct XlsxCell {
  std::string_view text;
  bool number = false;  // a number, its text as the workbook stores it (10000, 0.5, 1E+20)
};

struct XlsxRow {
  std::uint32_t number = 0;  // counted from 1
  // From column A on: a cell the row lacks is empty; none follows the last
  // that holds text. The texts hold until the next row is read.
  std::vector<XlsxCell> cells;
};

// The letters of the `column`th column, counted from 1 ("A", "XFD").
std::string XlsxColumnName(std::uint32_t column);

class XlsxSheetReader {
 public:
  XlsxSheetReader();
  ~XlsxSheetReader();
  XlsxSheetReader(const XlsxSheetReader&) = delete;
  XlsxSheetReader& operator=(const XlsxSheetReader&) = delete;

  // Opens the workbook at `path` (or held in `bytes`, which must outlive the
  // reader), finds its first sheet and reads its shared strings; false when
  // it cannot, error() saying why.
  bool open(const std::filesystem::path& path);
  bool openBytes(std::string_view bytes);

  const std::string& sheetName() const;

  // The next row of the sheet that holds one; false at the end, or when
  // the reading stopped (error()).
  bool next(XlsxRow& row);

  const std::optional<XlsxError>& error() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace quelbin
