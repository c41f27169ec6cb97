// Reading one member of a .zip archive in place, through libarchive, as the
// postal service ships its lists (ken_all.zip holding KEN_ALL.CSV).
//
// libarchive is opened on first use rather than linked: it brings libxml2
// and ICU's data library with it, which a run that reads no archive (the
// legacy lines on zip.dat, the address book's store) would load for nothing.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace quelbin {

// The library that ReadArchiveMember opens: libarchive 3, whichever release.
inline constexpr const char* kArchiveLibrary = "libarchive.so.13";

// Reads the member whose file name (the last part of its path) is `member`,
// matched without regard to ASCII case, into `bytes`. An archive that cannot
// be opened, is damaged or cut short, or lacks the member is an error naming
// the archive (and the member); so is a system without libarchive, saying
// which library is missing.
Status ReadArchiveMember(const std::filesystem::path& archive, std::string_view member,
                         std::string& bytes);

// The members of a .zip read one after another, each a piece at a time, for
// a reader that bounds what it holds (a workbook's parts). Failures carry
// libarchive's own words (or, without the library, which one is missing).
class ArchiveReader {
 public:
  ArchiveReader();
  ~ArchiveReader();
  ArchiveReader(const ArchiveReader&) = delete;
  ArchiveReader& operator=(const ArchiveReader&) = delete;

  // Opens the archive at `path`, or the archive held in `bytes` (which must
  // outlive the reading); false when it cannot be, with reason() saying why.
  bool open(const std::filesystem::path& path);
  bool openBytes(std::string_view bytes);

  // Moves to the next member: true with its path as the archive names it;
  // false at the end, or on an error (failed() and reason() then say so).
  bool next(std::string& path);
  // Reads at most `size` bytes of the current member into `buffer`: how
  // many, 0 at its end, -1 on an error.
  long read(char* buffer, std::size_t size);

  bool failed() const { return failed_; }
  // The failure was that libarchive cannot be loaded.
  bool noLibrary() const { return failed_ && archive_ == nullptr; }
  const std::string& reason() const { return reason_; }

 private:
  bool fail();
  // A new reader of zips, kept in archive_; false (the reason kept) when
  // libarchive cannot be used.
  bool start();
  void* archive_ = nullptr;
  bool failed_ = false;
  std::string reason_;
};

// Why `library` cannot serve as libarchive here (it cannot be opened, or
// lacks a function the reader calls), naming it; empty when it can. The
// check that ReadArchiveMember makes once, on kArchiveLibrary.
std::string ArchiveLibraryProblem(const char* library);

}  // namespace quelbin
