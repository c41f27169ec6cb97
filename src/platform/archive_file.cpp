// Archive member reader: see archive_file.h.
#include "platform/archive_file.h"

// The declarations only: the functions are found in the library at run time.
#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <memory>
#include <string>

#include "platform/shared_library.h"
#include "platform/text_file.h"

#if ARCHIVE_VERSION_NUMBER < 3000000 || ARCHIVE_VERSION_NUMBER >= 4000000
#error "kArchiveLibrary names libarchive 3's library; check it against this libarchive"
#endif

namespace quelbin {
namespace {

// 64 << 20 = 67,108,864 bytes: the most `ReadArchiveMember` reserves on an entry's claimed size.
constexpr la_int64_t kMostReservedUpFront = la_int64_t{64} << 20;

// The functions of libarchive that the reader calls, found in the library.
struct ArchiveApi {
  std::string problem;  // why the library cannot be used; empty when it can
  decltype(&::archive_read_new) readNew = nullptr;
  decltype(&::archive_read_support_format_zip) supportFormatZip = nullptr;
  decltype(&::archive_read_support_filter_all) supportFilterAll = nullptr;
  decltype(&::archive_read_open_filename) openFilename = nullptr;
  decltype(&::archive_read_open_memory) openMemory = nullptr;
  decltype(&::archive_read_next_header) nextHeader = nullptr;
  decltype(&::archive_read_data) readData = nullptr;
  decltype(&::archive_read_free) readFree = nullptr;
  decltype(&::archive_error_string) errorString = nullptr;
  decltype(&::archive_entry_pathname) entryPathname = nullptr;
  decltype(&::archive_entry_size_is_set) entrySizeIsSet = nullptr;
  decltype(&::archive_entry_size) entrySize = nullptr;
};

// Only `archiveApi` passes `keep` as true, and `lib.keep()` runs only when no function is missing.
// `ArchiveLibraryProblem` passes false and uses nothing but `problem`.
ArchiveApi openArchiveApi(const char* library, bool keep) {
  ArchiveApi api;
  SharedLibrary lib(library);
  if (!lib.opened()) {
    api.problem = std::string("ライブラリ ") + library + " を読みこめません（" + lib.why() + "）";
    return api;
  }
  // Every lookup is made before `missing()` is consulted, so one failed lookup does not stop the
  // others.
  lib.find(api.readNew, "archive_read_new");
  lib.find(api.supportFormatZip, "archive_read_support_format_zip");
  lib.find(api.supportFilterAll, "archive_read_support_filter_all");
  lib.find(api.openFilename, "archive_read_open_filename");
  lib.find(api.openMemory, "archive_read_open_memory");
  lib.find(api.nextHeader, "archive_read_next_header");
  lib.find(api.readData, "archive_read_data");
  lib.find(api.readFree, "archive_read_free");
  lib.find(api.errorString, "archive_error_string");
  lib.find(api.entryPathname, "archive_entry_pathname");
  lib.find(api.entrySizeIsSet, "archive_entry_size_is_set");
  lib.find(api.entrySize, "archive_entry_size");
  if (!lib.missing().empty()) {
    api.problem = std::string("ライブラリ ") + library + " に " + lib.missing() + " がありません";
  } else if (keep) {
    lib.keep();
  }
  return api;
}

// libarchive, opened once for the rest of the run.
const ArchiveApi& archiveApi() {
  // Initialised once, on first use. A problem found then is reported by every later caller for the
  // rest of the run.
  static const ArchiveApi api = openArchiveApi(kArchiveLibrary, true);
  return api;
}

// Used only after `problem` is checked empty, so `readFree` was found. The unique_ptr frees the
// handle on every return path.
struct ArchiveCloser {
  void operator()(archive* a) const { archiveApi().readFree(a); }
};

// `errorString` may give null, which becomes the fallback text.
std::string libraryReason(archive* a) {
  const char* text = archiveApi().errorString(a);
  return text ? text : "理由不明";
}

}  // namespace

std::string ArchiveLibraryProblem(const char* library) {
  return openArchiveApi(library, false).problem;
}

ArchiveReader::ArchiveReader() = default;

ArchiveReader::~ArchiveReader() {
  // `archive_` is set only when `start` got past the library check, so a reader that never started
  // frees nothing.
  if (archive_ != nullptr) archiveApi().readFree(static_cast<archive*>(archive_));
}

// Returns false so callers can write `return fail();`. Without a handle `reason_` is left as it
// was, which is how `start` keeps the library's problem.
bool ArchiveReader::fail() {
  failed_ = true;
  if (archive_ != nullptr) reason_ = libraryReason(static_cast<archive*>(archive_));
  return false;
}

// On a library problem `archive_` stays null, which `noLibrary` reads. Only the zip format is
// enabled here, without the filters `ReadArchiveMember` adds.
bool ArchiveReader::start() {
  const ArchiveApi& api = archiveApi();
  if (!api.problem.empty()) {
    failed_ = true;
    reason_ = api.problem;
    return false;
  }
  archive_ = api.readNew();
  api.supportFormatZip(static_cast<archive*>(archive_));
  return true;
}

bool ArchiveReader::open(const std::filesystem::path& path) {
  if (!start()) return false;
  // 1 << 16 is a block size of 65536 bytes.
  if (archiveApi().openFilename(static_cast<archive*>(archive_), path.c_str(), 1 << 16) !=
      ARCHIVE_OK) {
    return fail();
  }
  return true;
}

bool ArchiveReader::openBytes(std::string_view bytes) {
  if (!start()) return false;
  if (archiveApi().openMemory(static_cast<archive*>(archive_), bytes.data(), bytes.size()) !=
      ARCHIVE_OK) {
    return fail();
  }
  return true;
}

bool ArchiveReader::next(std::string& path) {
  // Once failed, no further call reaches libarchive.
  if (archive_ == nullptr || failed_) return false;
  archive_entry* entry = nullptr;
  const int r = archiveApi().nextHeader(static_cast<archive*>(archive_), &entry);
  if (r == ARCHIVE_EOF) return false;
  // ARCHIVE_WARN is treated as success. A null pathname becomes an empty string.
  if (r != ARCHIVE_OK && r != ARCHIVE_WARN) return fail();
  const char* name = archiveApi().entryPathname(entry);
  path = name ? name : "";
  return true;
}

long ArchiveReader::read(char* buffer, std::size_t size) {
  if (archive_ == nullptr || failed_) return -1;
  // libarchive's `la_ssize_t` count is narrowed to long. Any negative count marks the reader
  // failed.
  const la_ssize_t n = archiveApi().readData(static_cast<archive*>(archive_), buffer, size);
  if (n < 0) {
    fail();
    return -1;
  }
  return static_cast<long>(n);
}

Status ReadArchiveMember(const std::filesystem::path& path, std::string_view member,
                         std::string& bytes) {
  const std::string name = path.filename().string();
  const ArchiveApi& api = archiveApi();
  if (!api.problem.empty()) return Status::Error(name + ": 開けません: " + api.problem);
  // This reads with its own handle rather than through `ArchiveReader`, enabling every filter
  // besides zip.
  std::unique_ptr<archive, ArchiveCloser> a(api.readNew());
  api.supportFormatZip(a.get());
  api.supportFilterAll(a.get());
  if (api.openFilename(a.get(), path.c_str(), 1 << 16) != ARCHIVE_OK) {
    return Status::Error(name + ": 開けません: " + libraryReason(a.get()));
  }
  archive_entry* entry = nullptr;
  for (;;) {
    const int r = api.nextHeader(a.get(), &entry);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
      return Status::Error(
          name + ": 壊れているか途中で切れているため読みこめません: " + libraryReason(a.get()));
    }
    const char* pathname = api.entryPathname(entry);
    std::string_view entryName = pathname ? pathname : "";
    // Strips the directory part: "dir/KEN_ALL.CSV" is compared as "KEN_ALL.CSV". Only '/'
    // separates.
    if (const auto slash = entryName.find_last_of('/'); slash != std::string_view::npos) {
      entryName.remove_prefix(slash + 1);
    }
    // The first matching member is read and returned, so later ones of the same name are never
    // looked at.
    if (!SameNameIgnoringCase(entryName, member)) continue;

    // `bytes` is cleared only once a match is found, so a missing member leaves it untouched.
    bytes.clear();
    // A claimed 200 MB reserves 64 MiB, and a claimed 10 MB reserves 10 MB. Zero or an unset size
    // reserves nothing.
    if (api.entrySizeIsSet(entry) && api.entrySize(entry) > 0) {
      // The size is the archive's claim, not yet backed by data: room for a
      // list as large as the postal service's, beyond that only as it comes.
      bytes.reserve(static_cast<std::size_t>(
          std::min<la_int64_t>(api.entrySize(entry), kMostReservedUpFront)));
    }
    char buffer[1 << 16];
    for (;;) {
      const la_ssize_t n = api.readData(a.get(), buffer, sizeof buffer);
      if (n < 0) {
        return Status::Error(
            name + " の " + std::string(entryName) +
            " を読みこめません（壊れているか途中で切れています）: " + libraryReason(a.get()));
      }
      if (n == 0) break;
      bytes.append(buffer, static_cast<std::size_t>(n));
    }
    // Catches a member shorter or longer than its header says even when libarchive reported no
    // error. There is no check when the size is unset.
    if (api.entrySizeIsSet(entry) &&
        static_cast<la_int64_t>(bytes.size()) != api.entrySize(entry)) {
      return Status::Error(name + " の " + std::string(entryName) +
                           " を読みこめません（途中で切れています）。");
    }
    return Status::Ok();
  }
  // Reached only when the archive ended with no member of that name.
  return Status::Error(name + " に " + std::string(member) + " がありません。");
}

}  // namespace quelbin
