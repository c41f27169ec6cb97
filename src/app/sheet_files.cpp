// The files the address-book window opens and saves: see sheet_files.h.
#include "app/sheet_files.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <deque>
#include <fstream>
#include <string>

#include "app/qt_platform.h"
#include "convert/answer_row.h"
#include "convert/book_converter.h"
#include "platform/cp932.h"
#include "platform/temp_file.h"
#include "platform/text_file.h"
#include "platform/utf8.h"
#include "platform/xlsx_reader.h"
#include "platform/xlsx_writer.h"

namespace quelbin {
namespace {

// The file's own name without its folders, as every message to the user begins with it.
QString nameOf(const std::filesystem::path& path) { return PathText(path.filename()); }

// path.extension() keeps the dot and the name's case, so "Book.CSV" gives ".csv" after the
// lowering; a name with no extension gives an empty string, which no format claims.
std::string lowerExtension(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

// The first bytes of a file (fewer when it is shorter or cannot be read).
std::string firstBytes(const std::filesystem::path& path, std::size_t count) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes(count, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(count));
  // gcount() is the number of bytes the read really took. Asking for 4 bytes of a 2-byte file
  // leaves 2; a file that cannot be opened leaves 0 and an empty string.
  bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  return bytes;
}

// SheetFormatToRead compares this with the first kZipStart.size() bytes of a file whose name no
// format claims.
constexpr std::string_view kZipStart = "PK\x03\x04";
// A compound file: Excel 97-2003's .xls among others.
constexpr std::string_view kCompoundFileStart = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";

// The advice added after the messages for files the CSV reader refuses as a kind (old workbook,
// UTF-16, tab-separated). It is not added to the message for an overlong record.
constexpr auto kResave =
    u"表計算ソフトで「CSV UTF-8」か「Excel ブック」の形式で保存しなおしてください。";

// CSV: read with ReadCsvText, which fills the sheet and reports the first problem, and written as
// CsvText, then encoded as the save choice asks.
class CsvFormat final : public SheetFormat {
 public:
  // The order matters: choiceFor reads index 1 as code page 932 and any other index as UTF-8 with
  // a byte order mark.
  QStringList filters() const override {
    return {QStringLiteral("CSV UTF-8、BOM 付き (*.csv)"),
            QStringLiteral("CSV シフト JIS、コードページ 932 (*.csv)")};
  }
  // .txt is opened as CSV too, and handles() claims it, so SheetFormatFor also answers CSV for a
  // .txt name.
  QString patterns() const override { return QStringLiteral("*.csv *.txt"); }
  std::string extension() const override { return ".csv"; }
  bool handles(const std::filesystem::path& path) const override {
    const std::string ext = lowerExtension(path);
    return ext == ".csv" || ext == ".txt";
  }
  // Only filter 1 asks for code page 932; 0, or a number out of range such as -1, gives UTF-8.
  SaveChoice choiceFor(int filter) const override { return SaveChoice{filter == 1}; }

  QString read(const std::filesystem::path& path, Sheet& sheet, const FileWork&,
               QString& warning) const override {
    std::string bytes;
    // The whole file is read before anything is parsed; a file that cannot be read gives the
    // platform's message and leaves `sheet` untouched.
    if (const Status s = ReadWholeFile(path, bytes); !s.ok()) return Utf8Text(s.message());
    const QString name = nameOf(path);
    // Checked before ReadCsvText, so an old binary workbook is refused by name instead of being
    // parsed as text full of replaced bytes.
    if (bytes.starts_with(kCompoundFileStart)) {
      return name +
             QStringLiteral(" は Excel 97-2003 ブック（.xls）などの古い形式で、読めません。") +
             QString::fromUtf16(kResave);
    }
    const CsvTextRead read = ReadCsvText(bytes, sheet);
    switch (read.problem) {
      case CsvTextRead::Problem::kUtf16:
        return name + QStringLiteral(" は UTF-16 のテキスト（「Unicode テキスト」）です。") +
               QString::fromUtf16(kResave);
      case CsvTextRead::Problem::kTabSeparated:
        return name + QStringLiteral(" はタブ区切りのテキストで、CSV ではありません。") +
               QString::fromUtf16(kResave);
      // read.line is the line where the overlong record begins, so the user can look there for an
      // unclosed quote.
      case CsvTextRead::Problem::kRecordTooLong:
        return name + QStringLiteral(
                          " の %1 行目から、16 MiB を超える行が始まります"
                          "（閉じていない引用符があるのかもしれません）。")
                          .arg(read.line);
      case CsvTextRead::Problem::kNone:
        break;
    }
    // With no problem, a nonzero line means characters were replaced. The file still counts as
    // read (empty return); only `warning` says so, naming the first such line and the encoding
    // ReadCsvText chose.
    if (read.line > 0) {
      warning =
          name + QStringLiteral(
                     " の %1 行目などに %2 として読めない文字があり、"
                     "「\uFFFD」にしました。")
                     .arg(read.line)
                     .arg(read.cp932 ? QStringLiteral("シフト JIS") : QStringLiteral("UTF-8"));
    }
    return {};
  }

  // The whole CSV text is built in memory first, in UTF-8; encoding comes after, so a cancel
  // during CsvText costs no bytes on disk.
  QString write(const std::filesystem::path& path, const SheetOutput& output,
                const SaveChoice& choice, const FileWork& work, QString& warning) const override {
    std::string text = CsvText(output, work);
    // CsvText stops early on a cancel and returns the rows so far; returning here keeps that
    // partial text from replacing the file.
    if (work.cancelled()) return {};
    std::string bytes;
    if (choice.cp932) {
      std::size_t replaced = 0;
      // EncodeCp932 counts the characters it could not encode, and the warning reports that count.
      bytes = EncodeCp932(text, &replaced);
      if (replaced > 0) {
        warning = QStringLiteral("シフト JIS で表せない %1 文字を「?」にしました。").arg(replaced);
      }
    } else {
      // Reserving room for the three-byte mark plus the text lets the assignment and the append
      // share one allocation.
      bytes.reserve(text.size() + 3);
      bytes = "\xEF\xBB\xBF";
      bytes += text;
    }
    // Frees the UTF-8 text before the write, so only `bytes` is held while the file is written.
    text = {};
    if (const Status s = WriteFileAtomically(path, bytes); !s.ok()) return Utf8Text(s.message());
    return {};
  }
};

// What stopped the reading of a workbook, for the user.
QString workbookReadError(const QString& name, const XlsxError& e) {
  // Every fault takes from these only the pieces its message uses. `where` and `reason` are empty
  // when the reader gave no sheet or reason, and their phrases then drop out.
  const QString part = Utf8Text(e.part);
  const QString cell = Utf8Text(e.cell);
  const QString where =
      e.sheet.empty() ? QString() : QStringLiteral("シート「%1」の").arg(Utf8Text(e.sheet));
  const QString reason =
      e.reason.empty() ? QString() : QStringLiteral("（%1）").arg(Utf8Text(e.reason));
  // The ending for the faults met partway through a sheet, saying that reading stopped there.
  const QString stopped = QStringLiteral("ため、読むのをやめました。");
  switch (e.fault) {
    case XlsxFault::kLibrary:
      return name + QStringLiteral(" を読めません。ブックを読むライブラリーを読み込めません") +
             reason + QStringLiteral("。");
    case XlsxFault::kUnreadable:
      return name +
             QStringLiteral(
                 " は .xlsx のブックとして読めません。壊れているか、途中で切れています") +
             reason + QStringLiteral("。");
    case XlsxFault::kMissingPart:
      return name + QStringLiteral(" は壊れています。ブックに要る %1 がありません。").arg(part);
    case XlsxFault::kNoSheet:
      return name + QStringLiteral(" にはワークシートがありません。");
    case XlsxFault::kBadXml:
      return name +
             QStringLiteral(" は壊れています。%1%2 が正しい XML ではありません").arg(where, part) +
             reason + QStringLiteral("。");
    case XlsxFault::kPartTooLarge:
      // The limits are in bytes; shifting right by 20 gives whole MiB, rounded down (16777216
      // becomes 16).
      return name + QStringLiteral(" の %1 が %2 MiB を超えるため、読みません。")
                        .arg(part)
                        .arg(kXlsxLongestPart >> 20);
    case XlsxFault::kTooMuchSharedText:
      return name + QStringLiteral(" の共有文字列（%1）が %2 MiB を超えるため、読みません。")
                        .arg(part)
                        .arg(kXlsxMostSharedText >> 20);
    case XlsxFault::kCellTooLong:
      return name +
             QStringLiteral(" の%1セル %2 が %3 MiB を超える")
                 .arg(where, cell)
                 .arg(kXlsxLongestCell >> 20) +
             stopped;
    case XlsxFault::kRowTooLong:
      return name +
             QStringLiteral(" の%1 %2 行目が %3 MiB を超える")
                 .arg(where, cell)
                 .arg(kXlsxLongestRow >> 20) +
             stopped;
    case XlsxFault::kTooManyRows:
      return name +
             QStringLiteral(" の%1 %2 行目は、シートが持てる %3 行を超える")
                 .arg(where, cell, CountText(kXlsxMostRows)) +
             stopped;
    case XlsxFault::kTooManyColumns:
      return name +
             QStringLiteral(" の%1セル %2 は、シートの最後の列 %3 を超える")
                 .arg(where, cell, Utf8Text(XlsxColumnName(kXlsxMostColumns))) +
             stopped;
    case XlsxFault::kBadReference:
      return name + QStringLiteral(
                        " は壊れています。%1セル %2 の順序が正しくないか、"
                        "ブックにない共有文字列を指しています。")
                        .arg(where, cell);
  }
  // Reached only for a fault value that no case above returns for.
  return name + QStringLiteral(" を読めません。");
}

// Workbooks: read row by row from the first sheet through XlsxSheetReader, and written through
// XlsxWriter into a TempFile that is committed only after the workbook is closed and synced.
class XlsxFormat final : public SheetFormat {
 public:
  QStringList filters() const override { return {QStringLiteral("Excel ブック (*.xlsx)")}; }
  QString patterns() const override { return QStringLiteral("*.xlsx"); }
  std::string extension() const override { return ".xlsx"; }
  bool handles(const std::filesystem::path& path) const override {
    return lowerExtension(path) == ".xlsx";
  }
  // There is only one filter, so there is nothing to choose.
  SaveChoice choiceFor(int) const override { return {}; }

  // The first sheet, a row of the sheet a row of `sheet`: a row the sheet
  // lacks, or that holds no text, is an empty row, and none follows the
  // last row of text, as the command line reads it.
  QString read(const std::filesystem::path& path, Sheet& sheet, const FileWork& work,
               QString&) const override {
    const QString name = nameOf(path);
    XlsxSheetReader reader;
    // When open fails, the reader's error says why; the same converter of faults serves errors
    // found later in the loop.
    if (!reader.open(path)) return workbookReadError(name, *reader.error());
    XlsxRow row;
    // The number of sheet rows added so far, which is also the number of the last workbook row
    // taken (rows are numbered from 1).
    std::uint32_t written = 0;
    std::vector<std::string_view> cells;
    std::string code;
    while (reader.next(row)) {
      // A cancel returns no message and leaves `sheet` holding the rows read so far.
      if (work.cancelled()) return {};
      // Rows with no cells add nothing now; the gap is filled only when a later row with cells
      // comes, so empty rows at the end are never added.
      if (row.cells.empty()) continue;
      // Fills the gap: with written at 3 and row.number at 6, empty rows 4 and 5 are added,
      // leaving written at 5 before row 6 goes in.
      for (; written + 1 < row.number; ++written) sheet.addRow({});
      cells.clear();
      // Views of `row`'s texts, which stay usable only while `row` holds this row.
      for (const XlsxCell& cell : row.cells) cells.push_back(cell.text);
      // The new row's index, taken before addRow, so markDroppedZeros marks the row just added.
      const std::size_t at = sheet.rows();
      sheet.addRow(cells);
      for (std::size_t c = 0; c < row.cells.size(); ++c) {
        // Only cells the reader typed as numbers are tried; `code` is scratch space for
        // RestoreDroppedZeros, reused across cells.
        if (row.cells[c].number && RestoreDroppedZeros(row.cells[c].text, code)) {
          sheet.markDroppedZeros(at, c);
        }
      }
      written = row.number;
      // Progress is counted in sheet rows, the empty ones added for gaps included.
      if (work.done) *work.done = written;
    }
    // next() returning false is either the end of the sheet or a failure; only error() tells
    // which.
    if (reader.error()) return workbookReadError(name, *reader.error());
    return {};
  }

  QString write(const std::filesystem::path& path, const SheetOutput& output, const SaveChoice&,
                const FileWork& work, QString&) const override {
    const QString cannot = nameOf(path) + QStringLiteral(" に保存できません。");
    // The header counts as a sheet row: 10 rows with a header make 11.
    const std::size_t rows = output.rows + (output.header.empty() ? 0 : 1);
    if (rows > kXlsxMostRows) {
      return cannot + QStringLiteral(
                          "Excel ブックのシートは %1 行までですが、%2 行あります。"
                          "CSV で保存してください。")
                          .arg(CountText(kXlsxMostRows), CountText(rows));
    }
    if (output.columns > kXlsxMostColumns) {
      return cannot + QStringLiteral("Excel ブックのシートは %1 列までですが、%2 列あります。")
                          .arg(CountText(kXlsxMostColumns), CountText(output.columns));
    }
    // The temporary file is made first; an error number is turned into text by strerror.
    TempFile temp(path);
    if (temp.error() != 0) return cannot + Utf8Text(std::strerror(temp.error()));
    XlsxWriter writer;
    // Reads the writer's fault when called, after the step that failed. The over-long cell is
    // reported in 1-based numbers: rows() counts the rows already written, so the failing row is
    // rows() + 1.
    const auto failed = [&] {
      switch (writer.fault()) {
        case XlsxWriteFault::kCellTooLong:
          return cannot + QStringLiteral("%1 行目 %2 列目のセルが、セルに入る %3 文字を超えます。")
                              .arg(CountText(writer.rows() + 1), CountText(writer.column()),
                                   CountText(kXlsxMostCellCharacters));
        case XlsxWriteFault::kLibrary:
          return cannot + QStringLiteral("ブックを書くライブラリーを読み込めません（%1）。")
                              .arg(Utf8Text(writer.reason()));
        default:
          return cannot + Utf8Text(writer.reason());
      }
    };
    if (!writer.open(temp.path())) return failed();
    std::vector<std::string_view> cells;
    // A deque's emplace_back never moves its earlier strings, so the views already pointed at them
    // stay good while later cells of the same row are mended.
    std::deque<std::string> valid;  // never moved
    // A workbook holds Unicode text alone: bytes that are not UTF-8 (none
    // that the window reads) would become U+FFFD.
    const auto add = [&](std::vector<std::string_view>& row) {
      for (std::string_view& cell : row) {
        // Only a cell with bytes that are not UTF-8 is copied and mended; a valid cell passes as
        // its view.
        if (FirstInvalidUtf8(cell) == std::string_view::npos) continue;
        valid.emplace_back();
        AppendValidUtf8(valid.back(), cell);
        cell = valid.back();
      }
      const bool added = writer.addRow(row);
      // The mended copies are needed only until addRow returns, so each row starts with an empty
      // deque.
      valid.clear();
      return added;
    };
    if (!output.header.empty()) {
      cells.assign(output.header.begin(), output.header.end());
      if (!add(cells)) return failed();
    }
    for (std::size_t r = 0; r < output.rows; ++r) {
      // A cancel returns before commit, so the workbook never reaches `path`.
      if (work.cancelled()) return {};
      cells.clear();
      // output.row's views hold only until its next call, and add() uses them before that call.
      output.row(r, cells);
      if (!add(cells)) return failed();
      if (work.done) *work.done = r + 1;
    }
    // close() completes the workbook; sync and then commit follow, and `path` is replaced only
    // when all three succeed.
    if (!writer.close()) return failed();
    if (const int err = temp.sync(); err != 0) return cannot + Utf8Text(std::strerror(err));
    if (const int err = temp.commit(); err != 0) return cannot + Utf8Text(std::strerror(err));
    return {};
  }
};

}  // namespace

std::string CsvText(const SheetOutput& output, const FileWork& work) {
  std::string text;
  std::vector<std::string_view> cells;
  // Generic so that it takes both the header's strings and a row's views. Fields are joined by
  // commas, each written by AppendCsvField, and each line ends in CR LF; a row with no cells gives
  // a bare CR LF.
  const auto line = [&](const auto& fields) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i > 0) text += ',';
      AppendCsvField(text, fields[i]);
    }
    text += "\r\n";
  };
  if (!output.header.empty()) line(output.header);
  for (std::size_t r = 0; r < output.rows; ++r) {
    // A cancel ends the text early; the caller must check cancelled() before using the partial
    // text.
    if (work.cancelled()) break;
    cells.clear();
    output.row(r, cells);
    line(cells);
    // Progress counts data rows only, not the header.
    if (work.done) *work.done = r + 1;
  }
  return text;
}

// Built once on the first call; the formats and the vector last until the program ends, so the
// pointers returned stay valid. SheetFormatToRead takes index 1 as the workbook format.
const std::vector<const SheetFormat*>& SheetFormats() {
  static const CsvFormat csv;
  static const XlsxFormat xlsx;
  static const std::vector<const SheetFormat*> formats = {&csv, &xlsx};
  return formats;
}

// The first format whose handles() claims the name wins. A name no format claims, such as
// "list.dat", falls back to CSV.
const SheetFormat& SheetFormatFor(const std::filesystem::path& path) {
  for (const SheetFormat* f : SheetFormats()) {
    if (f->handles(path)) return *f;
  }
  return *SheetFormats().front();
}

// The name is checked first, so a .csv that really holds a zip is still read as CSV. For
// "list.dat" that starts with the zip bytes, the workbook format is chosen. An unreadable file
// gives no bytes and goes to CSV, whose read reports why the file cannot be read.
const SheetFormat& SheetFormatToRead(const std::filesystem::path& path) {
  for (const SheetFormat* f : SheetFormats()) {
    if (f->handles(path)) return *f;
  }
  // A workbook saved under another name.
  if (firstBytes(path, kZipStart.size()) == kZipStart) return *SheetFormats()[1];
  return *SheetFormats().front();
}

}  // namespace quelbin
