// zip.dat, the sorted cache of the postal code list: its loader GetZipList
// and its writer. Four fields a line (code, prefecture, city, district), code
// page 932, every line ending in CR LF.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "data/zip_list.h"
#include "platform/status.h"
#include "platform/status_line.h"

namespace quelbin {

inline constexpr std::string_view kZipDatName = "zip.dat";

// Loads `path` into `list`, reporting progress every 100 records. On success
// `list` holds exactly the file's records in file order, or one all-empty
// entry when the file holds none, and the caption is "Quelbin".
//
// A line that is not four fields with a whole 32-bit number first, or a last
// line cut off before its CR LF, is an error naming the file and the line;
// `list` is then left with one all-empty entry. When the status line asks to
// stop, the load ends with Status::Stopped(). The temporary files that a
// killed write left beside `path` are removed first (see temp_file.h).
Status GetZipList(ZipList& list, const std::filesystem::path& path, StatusLine& status);

// Loads zip.dat text that is already decoded to UTF-8 (same rules as
// GetZipList). `name` is the file name shown in captions and messages.
Status LoadZipText(ZipList& list, std::string text, std::string_view name, StatusLine& status);

// Why zip.dat, which has no quoting, cannot hold `text` as a field so that it
// loads back the same: a comma, a double quote, CR or LF, a blank or tab at
// either end, or U+FFFD (what decoding gives for bytes that are not code page
// 932, and what the writer could only write as "?"). Empty when it can.
std::string_view ZipDatCannotHold(std::string_view text);

// Writes entries 0 to n - 1 of `list` to `path` with the writing captions
// every 100 lines and "Quelbin" at the end. The file is replaced only once it
// is complete; a failed or stopped write leaves any earlier file as it was,
// and a write ended by a signal leaves no temporary file for good.
// An entry without ZipText (as a load leaves them) is written with its code
// as seven digits. An entry that zip.dat cannot hold is an error naming its
// code, and nothing is written.
Status WriteZipDat(const ZipList& list, std::int32_t n, const std::filesystem::path& path,
                   StatusLine& status);

}  // namespace quelbin
