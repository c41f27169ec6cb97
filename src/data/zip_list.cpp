// ZipList storage: see zip_list.h.
#include "data/zip_list.h"

#include "platform/cp932.h"
#include "platform/text_file.h"

namespace quelbin {

// Drops every entry before the texts and buffers they view, so no entry is left pointing into
// freed storage. It then makes `upper` + 1 empty entries: `recreate(0)` leaves one.
void ZipList::recreate(std::int32_t upper) {
  records_.clear();
  records_.resize(static_cast<std::size_t>(upper) + 1);
  texts_.clear();
  buffers_.clear();
}

// Each call makes a separate array owned through a unique_ptr. Growing `buffers_` moves only the
// pointers, so earlier returned addresses stay valid.
char* ZipList::reserveText(std::size_t capacity) {
  buffers_.push_back(std::unique_ptr<char[]>(new char[capacity]));
  return buffers_.back().get();
}

// Texts are not released here, so shrinking keeps the storage that the dropped entries viewed.
void ZipList::resize(std::int32_t upper) { records_.resize(static_cast<std::size_t>(upper) + 1); }

// Holding the string through a unique_ptr keeps the view valid when `texts_` reallocates. Moving a
// short string could otherwise move its inline characters.
std::string_view ZipList::adopt(std::string text) {
  texts_.push_back(std::make_unique<std::string>(std::move(text)));
  return *texts_.back();
}

// Each of the four texts is copied through `intern`, one adopted string apiece.
void ZipList::append(std::int32_t zipNum, std::string_view zipText, std::string_view prefecture,
                     std::string_view city, std::string_view district) {
  ZipRecord r;
  r.ZipNum = zipNum;
  r.ZipText = intern(zipText);
  r.Prefecture = intern(prefecture);
  r.City = intern(city);
  r.District = intern(district);
  records_.push_back(r);
}

Status MapListFile(MappedFile& file, const std::filesystem::path& path) {
  if (Status read = file.open(path); !read.ok()) return read;
  const std::string_view bytes = file.bytes();
  // Only a file longer than the limit is tested. A 70000-byte file with no '\n' in its first 65536
  // bytes is refused, while a 65536-byte file without one passes.
  if (bytes.size() > kLongestFirstLine &&
      bytes.substr(0, kLongestFirstLine).find('\n') == std::string_view::npos) {
    return Status::Error(
        LineErrorMessage(path.filename().string(), 1,
                         std::to_string(kLongestFirstLine) + " バイトを超えても行が終わりません"));
  }
  // Populating comes after the check, so a refused file is not read in whole.
  file.populate();
  return Status::Ok();
}

Status ReadCp932Into(ZipList& list, const std::filesystem::path& path, std::string_view& text,
                     const std::function<Status(std::string_view bytes)>& check) {
  MappedFile file;
  if (Status mapped = MapListFile(file, path); !mapped.ok()) return mapped;
  if (check) {
    if (Status checked = check(file.bytes()); !checked.ok()) return checked;
  }
  // No buffer is reserved when mapping or `check` fails. The view's length is the decoded count,
  // not the bound.
  char* decoded = list.reserveText(DecodedCp932Bound(file.bytes().size()));
  text = std::string_view(decoded, DecodeCp932Into(file.bytes(), decoded));
  return Status::Ok();
}

}  // namespace quelbin
