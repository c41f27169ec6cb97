// Archive member reader: see archive_file.h.
#include "platform/archive_file.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <memory>

#include "platform/text_file.h"

namespace quelbin {
namespace {

constexpr la_int64_t kMostReservedUpFront = la_int64_t{64} << 20;

struct ArchiveCloser {
  void operator()(archive* a) const { archive_read_free(a); }
};

std::string libraryReason(archive* a) {
  const char* text = archive_error_string(a);
  return text ? text : "理由不明";
}

}  // namespace

Status ReadArchiveMember(const std::filesystem::path& path, std::string_view member,
                         std::string& bytes) {
  const std::string name = path.filename().string();
  std::unique_ptr<archive, ArchiveCloser> a(archive_read_new());
  archive_read_support_format_zip(a.get());
  archive_read_support_filter_all(a.get());
  if (archive_read_open_filename(a.get(), path.c_str(), 1 << 16) != ARCHIVE_OK) {
    return Status::Error(name + ": 開けません: " + libraryReason(a.get()));
  }
  archive_entry* entry = nullptr;
  for (;;) {
    const int r = archive_read_next_header(a.get(), &entry);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
      return Status::Error(
          name + ": 壊れているか途中で切れているため読みこめません: " + libraryReason(a.get()));
    }
    const char* pathname = archive_entry_pathname(entry);
    std::string_view entryName = pathname ? pathname : "";
    if (const auto slash = entryName.find_last_of('/'); slash != std::string_view::npos) {
      entryName.remove_prefix(slash + 1);
    }
    if (!SameNameIgnoringCase(entryName, member)) continue;

    bytes.clear();
    if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > 0) {
      // The size is the archive's claim, not yet backed by data: room for a
      // list as large as the postal service's, beyond that only as it comes.
      bytes.reserve(static_cast<std::size_t>(
          std::min<la_int64_t>(archive_entry_size(entry), kMostReservedUpFront)));
    }
    char buffer[1 << 16];
    for (;;) {
      const la_ssize_t n = archive_read_data(a.get(), buffer, sizeof buffer);
      if (n < 0) {
        return Status::Error(
            name + " の " + std::string(entryName) +
            " を読みこめません（壊れているか途中で切れています）: " + libraryReason(a.get()));
      }
      if (n == 0) break;
      bytes.append(buffer, static_cast<std::size_t>(n));
    }
    if (archive_entry_size_is_set(entry) &&
        static_cast<la_int64_t>(bytes.size()) != archive_entry_size(entry)) {
      return Status::Error(name + " の " + std::string(entryName) +
                           " を読みこめません（途中で切れています）。");
    }
    return Status::Ok();
  }
  return Status::Error(name + " に " + std::string(member) + " がありません。");
}

}  // namespace quelbin
