// quelbin-cli's options, all in one place: the table that names each one
// (its spellings, whether it takes a value, the modes it belongs to, its
// entry in --help and what it sets), the settings they make, and the reading
// of the arguments into them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/book_stream.h"
#include "cli/stream_converter.h"
#include "convert/book_converter.h"
#include "convert/change_report.h"

namespace quelbin {

// The program's modes, in the order of the table of modes (modes.h): the
// first one that every option given belongs to runs.
enum class CliMode : std::uint8_t {
  kLegacyLines,  // the window's lines from zip.dat
  kBookAnswers,  // the richer answers from the address book
  kAddress,      // the address search: an address to its code
  kChanges,      // the report of what changed since an earlier month's lists
};

// A set of modes, one bit each.
using CliModes = std::uint32_t;
inline constexpr CliModes kEveryMode = ~CliModes{0};
constexpr CliModes Only(CliMode mode) { return CliModes{1} << static_cast<unsigned>(mode); }

enum class CliAction { kRun, kHelp, kVersion };

// A usage error: its one-line message, or nothing.
using UsageError = std::optional<std::string>;

// What the arguments ask for.
struct CliOptions {
  CliAction action = CliAction::kRun;
  CliMode mode = CliMode::kLegacyLines;

  // Every mode.
  std::filesystem::path dataDir;  // empty: the working directory
  std::vector<std::string> files;
  std::filesystem::path output;  // -o: empty for standard output
  bool quiet = false;
  bool rebuild = false;

  // The legacy lines.
  StreamConverter::Settings lines;

  // --columns as given, for the mode that runs to read; the richer answers'
  // reading of it, and why it failed.
  std::optional<std::string> columnList;
  UsageError columnsError;

  // The richer answers. `stream.columns` is made from the first three once
  // the arguments are read.
  std::optional<std::vector<BookColumn>> columns;
  bool all = false;
  bool kana = false;
  BookConverter::Options book;
  BookStream::Settings stream;
  bool xlsx = false;                 // --format xlsx: the CSV rows written as a workbook
  bool outputEncodingGiven = false;  // --output-encoding was given
  std::filesystem::path since;       // --since: the earlier month's folder (empty: none)

  // The column of a CSV record or a sheet's row that holds codes (0: none):
  // the code's in the richer answers, the code given's in the address search.
  std::size_t codeColumn() const {
    return mode == CliMode::kAddress ? stream.checkColumn : stream.csvColumn;
  }
  // The last column read (0: none).
  std::size_t lastColumnRead() const { return std::max(stream.csvColumn, stream.checkColumn); }

  // The report of changes; its output settings are those of `stream`.
  std::filesystem::path changesSince;
  bool summary = false;
  std::vector<ChangeColumn> changeColumns;  // made from --columns
};

struct CliOption {
  std::string_view name;  // the long name without "--"; empty for a line of help alone
  char shortName;         // 0: none
  bool takesValue;
  CliModes modes;            // the modes it belongs to: giving it leaves only those to choose from
  std::string_view section;  // the heading of --help it is listed under
  std::string_view help;     // its entry there, as printed
  UsageError (*apply)(std::string_view value, CliOptions& options);
};

// Every option, in the order --help lists them.
std::span<const CliOption> CliOptionTable();

// Reads the arguments (the program name not included) into `options`:
// "--name VALUE", "--name=VALUE", an unambiguous start of a long name, "-d
// VALUE", "-dVALUE" and grouped short options; options may stand anywhere
// before "--", and the other arguments are FILEs. Then chooses the mode and
// lets it finish its settings.
UsageError ParseArgs(const std::vector<std::string>& args, CliOptions& options);

// The text of --help.
std::string UsageText();

}  // namespace quelbin
