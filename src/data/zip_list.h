// ZipRecord and ZipList: the postal code table that the window owns.
//
// The texts of the records are views into buffers that the list keeps alive
// (a whole decoded file, usually), so loading allocates almost nothing per
// record and exchanging two entries moves no text.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"
#include "platform/text_file.h"

namespace quelbin {

struct ZipRecord {
  std::int32_t ZipNum = 0;
  std::string_view ZipText;
  std::string_view Prefecture;
  std::string_view City;
  std::string_view District;
};

class ZipList {
 public:
  // A new list holds a single all-empty entry.
  ZipList() { recreate(0); }
  ZipList(const ZipList&) = delete;
  ZipList& operator=(const ZipList&) = delete;
  ZipList(ZipList&&) = default;
  ZipList& operator=(ZipList&&) = default;

  // The index of the last entry.
  std::int32_t upperBound() const { return static_cast<std::int32_t>(records_.size()) - 1; }
  std::size_t size() const { return records_.size(); }

  ZipRecord& operator[](std::size_t i) { return records_[i]; }
  const ZipRecord& operator[](std::size_t i) const { return records_[i]; }
  const std::vector<ZipRecord>& records() const { return records_; }

  // Discards all entries and texts and makes entries 0 to `upper`, all empty.
  void recreate(std::int32_t upper);
  // Sets the upper bound to `upper`, keeping the entries below it; new
  // entries are empty.
  void resize(std::int32_t upper);
  // Keeps exactly entries 0 to count - 1, or a single all-empty entry when
  // `count` is 0: the table once it has been filled.
  void trim(std::int32_t count) {
    if (count > 0) {
      resize(count - 1);
    } else {
      recreate(0);
    }
  }
  // Reserves room for `count` entries so that later growth does not move them.
  void reserve(std::size_t count) { records_.reserve(count); }

  // Keeps `text` for as long as the list holds its entries and returns a view
  // of it that stays valid that long.
  std::string_view adopt(std::string text);
  // Room for `capacity` bytes of text that lives as long as the list's
  // entries; the bytes are not initialised.
  char* reserveText(std::size_t capacity);
  // Copies `text` into the list's storage.
  std::string_view intern(std::string_view text) { return adopt(std::string(text)); }

  // Appends an entry with copies of the given texts (for building tables by hand).
  void append(std::int32_t zipNum, std::string_view zipText, std::string_view prefecture,
              std::string_view city, std::string_view district);

 private:
  std::vector<ZipRecord> records_;
  std::vector<std::unique_ptr<std::string>> texts_;
  std::vector<std::unique_ptr<char[]>> buffers_;
};

// A line of zip.dat or ken_all.csv is a few hundred bytes at most; a file
// whose first line runs past this is refused before it is decoded.
inline constexpr std::size_t kLongestFirstLine = 64 * 1024;

// Maps `path` for reading. A file whose first line is longer than
// kLongestFirstLine is an error naming line 1, after looking at no more than
// that; otherwise the whole file is read in.
Status MapListFile(MappedFile& file, const std::filesystem::path& path);

// Reads `path`, decoded from code page 932, into a text buffer that `list`
// owns, and sets `text` to it. The file is checked as MapListFile checks it;
// `check`, when given, sees the raw bytes next and may refuse them.
Status ReadCp932Into(ZipList& list, const std::filesystem::path& path, std::string_view& text,
                     const std::function<Status(std::string_view bytes)>& check = {});

}  // namespace quelbin
