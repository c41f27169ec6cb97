// Reading one member of a .zip archive in place, through libarchive, as the
// postal service ships its lists (ken_all.zip holding KEN_ALL.CSV).
//
// libarchive is opened on first use rather than linked: it brings libxml2
// and ICU's data library with it, which a run that reads no archive (the
// legacy lines on zip.dat, the address book's store) would load for nothing.
#pragma once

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

// Why `library` cannot serve as libarchive here (it cannot be opened, or
// lacks a function the reader calls), naming it; empty when it can. The
// check that ReadArchiveMember makes once, on kArchiveLibrary.
std::string ArchiveLibraryProblem(const char* library);

}  // namespace quelbin
