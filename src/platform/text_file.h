// Whole-file input and output for the code page 932 data files, and the
// comma-separated field reader that both data files share.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace quelbin {

// True if `path` names an ordinary file (not a directory); hidden files count
// as ordinary here, since Linux has no such attribute apart from the name.
bool FileExists(const std::filesystem::path& path);

// True when two file names are the same but for ASCII case, as Windows
// compares them ("KEN_ALL.CSV" and "ken_all.csv").
bool SameNameIgnoringCase(std::string_view a, std::string_view b);

// The ordinary file `name` in `dir`. The name is matched exactly first and
// then without regard to ASCII case, so that KEN_ALL.CSV, as the postal
// service ships it, answers to ken_all.csv as it does on Windows. When several
// files differ only in case, the first in byte order wins.
std::optional<std::filesystem::path> FindDataFile(const std::filesystem::path& dir,
                                                  std::string_view name);

// Reads the whole file into `bytes`. On failure the message names the file
// and the system's reason.
Status ReadWholeFile(const std::filesystem::path& path, std::string& bytes);

// A whole file mapped into memory for reading (read into memory instead
// where it cannot be mapped). Mapping spares the copy of a large data file.
class MappedFile {
 public:
  MappedFile() = default;
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  Status open(const std::filesystem::path& path);
  std::string_view bytes() const { return bytes_; }
  // Reads the whole mapping in now, once it is known to be wanted.
  void populate() const;

 private:
  void* map_ = nullptr;
  std::size_t size_ = 0;
  std::string fallback_;
  std::string_view bytes_;
};

// Writes `bytes` to a temporary file beside `path` (a TempFile, so a stopped
// or killed run leaves none for good), flushes it to disk and renames it over
// `path`, so that `path` is either the old file or the whole new one, never a
// part.
Status WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// "zip.dat の 3 行目が正しくありません（reason）。": a damaged line of a data
// file, for the user.
std::string LineErrorMessage(std::string_view fileName, long line, std::string_view reason);

// Walks a text line by line. A line ends at LF, with a CR before it dropped;
// a last line without its end is reported as such.
class LineReader {
 public:
  // A DOS end-of-file mark (Ctrl-Z) as the very last byte is not text.
  explicit LineReader(std::string_view text) : text_(text) {
    if (!text_.empty() && text_.back() == '\x1A') text_.remove_suffix(1);
  }

  bool atEnd() const { return pos_ >= text_.size(); }
  // The next line without its end; `terminated` is false for a last line
  // that the text cuts off before its line end.
  std::string_view next(bool& terminated);
  // The number of the line last returned, counted from 1.
  long lineNumber() const { return line_; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  long line_ = 0;
};

// Splits one line into comma-separated items. Blanks and tabs around an item
// are dropped; double quotes around an item are removed and a comma between
// them is text. The views point into `line`.
void SplitFields(std::string_view line, std::vector<std::string_view>& fields);

}  // namespace quelbin
