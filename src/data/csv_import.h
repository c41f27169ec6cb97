// ConvCSV: the one-time import of the postal service's list ken_all.csv
// (15 fields a record, code page 932) into ZipList, sorted, then written to
// zip.dat.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "data/zip_list.h"
#include "platform/status.h"
#include "platform/status_line.h"

namespace quelbin {

inline constexpr std::string_view kKenAllName = "ken_all.csv";

// Reads `csvPath` into `list` with a reading caption every 100 records,
// sorts it, and, when it read at least one record, writes `zipDatPath`.
//
// Empty lines are skipped. A line that does not hold 15 fields, or whose
// field 3 is not a whole 32-bit number, stops the import with an error
// naming the file and the line; `list` is then one all-empty entry and no
// zip.dat is written. A record that zip.dat cannot hold (a comma, a quote,
// blanks at an edge, bytes that are not code page 932) is returned as an
// error naming its line and field, with the table complete and sorted and no
// zip.dat written, so that the answers stay what they are. A failure to
// write zip.dat is returned as an error with the table complete and sorted. Stops with
// Status::Stopped() when the status line asks to. `tableReady`, when given, tells whether `list`
// holds the sorted table (true also when only the writing of zip.dat failed).
Status ConvCSV(ZipList& list, const std::filesystem::path& csvPath,
               const std::filesystem::path& zipDatPath, StatusLine& status,
               bool* tableReady = nullptr);

// The reading part alone, on text already decoded to UTF-8: fills `list`
// (trimmed to the records read) and returns the record count in `n`. When
// `unwritable` is given, it receives the message for the first record that
// zip.dat cannot hold (see ZipDatCannotHold), naming its line and field.
Status ReadKenAllText(ZipList& list, std::string text, std::string_view name, StatusLine& status,
                      std::int32_t& n, std::string* unwritable = nullptr);

// ConvCSV on the list's text already decoded to UTF-8 (a member read from
// the postal service's archive); `name` is how messages name it.
Status ConvCSVText(ZipList& list, std::string text, std::string_view name,
                   const std::filesystem::path& zipDatPath, StatusLine& status,
                   bool* tableReady = nullptr);

}  // namespace quelbin
