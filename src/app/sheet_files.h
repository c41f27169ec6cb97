// The files the address-book window opens and saves, each kind behind one
// interface (SheetFormat): CSV, read as the command line reads --csv-column
// input and written for spreadsheets, and workbooks (.xlsx), their first
// sheet read as the command line reads one and written a cell of text each.
// The window asks only this unit which kind a file is.
#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/sheet.h"

namespace quelbin {

// What a saved file holds: a header row (when there is one) and the rows,
// each as its cells' text (UTF-8).
struct SheetOutput {
  std::vector<std::string> header;  // empty: no header row
  std::size_t rows = 0;
  std::size_t columns = 0;
  // Fills `cells` with the cells of row `row`: views that hold until the
  // next call.
  std::function<void(std::size_t row, std::vector<std::string_view>& cells)> row;
};

// How a file is to be saved; each format takes what applies to it.
struct SaveChoice {
  bool cp932 = false;  // CSV: code page 932, else UTF-8 with a byte order mark
};

// Progress and a stop for the long reads and writes.
struct FileWork {
  std::atomic<bool>* cancel = nullptr;
  std::atomic<std::size_t>* done = nullptr;  // rows read or written
  bool cancelled() const { return cancel != nullptr && *cancel; }
};

class SheetFormat {
 public:
  virtual ~SheetFormat() = default;
  // The save dialog's filters for this kind (one per way of saving it).
  virtual QStringList filters() const = 0;
  // The open dialog's patterns ("*.csv") and the name a saved file gets
  // when the user gives none (".csv").
  virtual QString patterns() const = 0;
  virtual std::string extension() const = 0;
  virtual bool handles(const std::filesystem::path& path) const = 0;
  // Reads the file into `sheet`; the message for the user when it cannot
  // (empty: read, or cancelled), and in `warning` what the user should
  // know of a file that was read.
  virtual QString read(const std::filesystem::path& path, Sheet& sheet, const FileWork& work,
                       QString& warning) const = 0;
  // Writes `output` to `path` through a temporary file; the message when
  // it cannot, and in `warning` what the user should know (characters
  // replaced).
  virtual QString write(const std::filesystem::path& path, const SheetOutput& output,
                        const SaveChoice& choice, const FileWork& work, QString& warning) const = 0;
  // The choice that filter number `filter` (of filters()) stands for.
  virtual SaveChoice choiceFor(int filter) const = 0;
};

// Every kind of file the window knows, CSV first.
const std::vector<const SheetFormat*>& SheetFormats();
// The kind of `path` by its name (CSV for a name no kind claims).
const SheetFormat& SheetFormatFor(const std::filesystem::path& path);
// The kind of file to read at `path`: by its name, and a workbook (a .zip)
// under another name by its first bytes.
const SheetFormat& SheetFormatToRead(const std::filesystem::path& path);

// The CSV text of `output` (rows ending in CR LF), UTF-8: what the CSV
// format writes before its encoding.
std::string CsvText(const SheetOutput& output, const FileWork& work);

}  // namespace quelbin
