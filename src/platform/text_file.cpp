// File input and output and the field reader: see text_file.h.
#include "platform/text_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/temp_file.h"

namespace quelbin {
namespace fs = std::filesystem;

namespace {

// The C library's text for an error number, as shown after a message's colon.
std::string reason(int err) { return std::strerror(err); }

// The path as messages show it.
std::string shownName(const fs::path& path) { return path.string(); }

bool isBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

bool FileExists(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// Only ASCII letters are folded; every other byte, including those of multibyte names, must match
// exactly, so the byte lengths must be equal.
bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The exact name wins. Otherwise the directory is listed, and among the regular files whose names
// match ignoring ASCII case the bytewise smallest is chosen, so the result does not depend on
// listing order. A listing error ends the scan with what was found so far.
std::optional<fs::path> FindDataFile(const fs::path& dir, std::string_view name) {
  const fs::path exact = dir / name;
  if (FileExists(exact)) return exact;
  std::optional<fs::path> found;
  std::error_code ec;
  for (fs::directory_iterator it(dir.empty() ? fs::path(".") : dir, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string candidate = it->path().filename().string();
    if (!SameNameIgnoringCase(candidate, name) || !FileExists(it->path())) continue;
    if (!found || candidate < found->filename().string()) found = dir / candidate;
  }
  return found;
}

Status ReadWholeFile(const fs::path& path, std::string& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Status::Error(shownName(path) + ": 開けません: " + reason(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return Status::Error(shownName(path) + ": 読みこめません: " + reason(err));
  }
  bytes.clear();
  // Only a regular file's size is known in advance; for anything else the capacity stays as
  // clear() left it, and the buffered path below is used.
  if (S_ISREG(st.st_mode)) bytes.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[1 << 16];
  for (;;) {
    // Read straight into the string when its size is known.
    if (bytes.capacity() > bytes.size()) {
      const std::size_t old = bytes.size();
      // The string is grown to its capacity for the read and then cut to what arrived; after EINTR
      // it is cut back before retrying. Once the capacity is filled, for example by a file that
      // grew since fstat, reading goes on through the buffer, and the growth of append reopens
      // this path.
      bytes.resize(bytes.capacity());
      const ssize_t n = ::read(fd, bytes.data() + old, bytes.size() - old);
      if (n < 0) {
        if (errno == EINTR) {
          bytes.resize(old);
          continue;
        }
        const int err = errno;
        ::close(fd);
        return Status::Error(shownName(path) + ": 読みこめません: " + reason(err));
      }
      bytes.resize(old + static_cast<std::size_t>(n));
      // A read of zero is end of file; on a failure `bytes` keeps what was read so far.
      if (n == 0) break;
      continue;
    }
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return Status::Error(shownName(path) + ": 読みこめません: " + reason(err));
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return Status::Ok();
}

MappedFile::~MappedFile() {
  if (map_) ::munmap(map_, size_);
}

// A nonempty regular file is mapped read-only and private, and its descriptor is closed at once
// because the mapping outlives it. An empty or non-regular file, or a failed fstat or mmap, is
// read whole into fallback_ instead, and bytes_ then views that string. mmap refuses a length of
// zero, hence the size test.
Status MappedFile::open(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Status::Error(shownName(path) + ": 開けません: " + reason(errno));
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    size_ = static_cast<std::size_t>(st.st_size);
    // Not populated here: a caller may look at a prefix first and refuse the
    // rest unread (see populate).
    void* map = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (map != MAP_FAILED) {
      map_ = map;
      bytes_ = std::string_view(static_cast<const char*>(map_), size_);
      return Status::Ok();
    }
  } else {
    ::close(fd);
  }
  Status read = ReadWholeFile(path, fallback_);
  bytes_ = fallback_;
  return read;
}

void MappedFile::populate() const {
  // A file read into fallback_ is already in memory. Where the kernel rejects MADV_POPULATE_READ,
  // the weaker MADV_WILLNEED hint is given instead.
  if (map_ == nullptr) return;
    // Faulting every page in one call costs far less than a fault per page
    // while the text is decoded; without this call the pages come on demand.
#ifdef MADV_POPULATE_READ
  if (::madvise(map_, size_, MADV_POPULATE_READ) == 0) return;
#endif
  ::madvise(map_, size_, MADV_WILLNEED);
}

// The bytes go to a TempFile beside `path` and are written in a loop that retries short writes and
// EINTR, then fsynced and renamed over `path`, so a reader sees either the old file or the whole
// new one. On any early return the TempFile's destructor removes the temporary file and leaves
// `path` untouched.
Status WriteFileAtomically(const fs::path& path, std::string_view bytes) {
  TempFile temp(path);
  if (temp.error() != 0) {
    return Status::Error(shownName(path) + ": 作成できません: " + reason(temp.error()));
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(temp.fd(), bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Status::Error(shownName(path) + ": 書きこめません: " + reason(errno));
    }
    done += static_cast<std::size_t>(n);
  }
  if (const int err = temp.sync(); err != 0) {
    return Status::Error(shownName(path) + ": 書きこめません: " + reason(err));
  }
  if (const int err = temp.commit(); err != 0) {
    return Status::Error(shownName(path) + ": 置き換えられません: " + reason(err));
  }
  return Status::Ok();
}

std::string LineErrorMessage(std::string_view fileName, long line, std::string_view reason) {
  std::string message(fileName);
  message += " の ";
  // The line number is written as given, so the caller decides whether it counts from 1.
  message += std::to_string(line);
  message += " 行目が正しくありません（";
  message += reason;
  message += "）。";
  return message;
}

std::string_view LineReader::next(bool& terminated) {
  // line_ is the number of calls so far, so the first line is 1; calls past the end keep counting.
  ++line_;
  const std::size_t start = pos_;
  const std::size_t lf = text_.find('\n', start);
  std::string_view line;
  if (lf == std::string_view::npos) {
    line = text_.substr(start);
    // At the end of the text, every further call returns an empty line with `terminated` false,
    // which is also what follows a final "\n".
    pos_ = text_.size();
    terminated = false;
  } else {
    // Only a CR just before the LF is dropped; a CR anywhere else stays in the line.
    line = text_.substr(start, lf - start);
    pos_ = lf + 1;
    terminated = true;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  }
  return line;
}

// Blanks before each item are skipped. A quoted item runs to the next quote with no escape for a
// doubled quote, so commas inside it are kept, and an unclosed quote takes the rest of the line;
// an unquoted item loses its trailing blanks. Example: ` a , "b,c" x,` gives "a", "b,c" and "". An
// empty line gives one empty item.
void SplitFields(std::string_view line, std::vector<std::string_view>& fields) {
  // Plain loops rather than searches: the items of both data files are a
  // few characters long, too short for a library search to pay off.
  fields.clear();
  const char* p = line.data();
  const char* const end = p + line.size();
  for (;;) {
    while (p < end && isBlank(*p)) ++p;
    std::string_view item;
    if (p < end && *p == '"') {
      const char* open = ++p;
      while (p < end && *p != '"') ++p;
      item = std::string_view(open, static_cast<std::size_t>(p - open));
      // Anything between the closing quote and the next comma is dropped.
      while (p < end && *p != ',') ++p;
    } else {
      const char* start = p;
      while (p < end && *p != ',') ++p;
      const char* last = p;
      while (last > start && isBlank(last[-1])) --last;
      item = std::string_view(start, static_cast<std::size_t>(last - start));
    }
    fields.push_back(item);
    if (p >= end) break;
    ++p;  // past the comma; a comma at the very end leaves one empty item
    if (p == end) {
      fields.emplace_back();
      break;
    }
  }
}

}  // namespace quelbin
