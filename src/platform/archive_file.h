// Reading one member of a .zip archive in place, through libarchive, as the
// postal service ships its lists (ken_all.zip holding KEN_ALL.CSV).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace quelbin {

// Reads the member whose file name (the last part of its path) is `member`,
// matched without regard to ASCII case, into `bytes`. An archive that cannot
// be opened, is damaged or cut short, or lacks the member is an error naming
// the archive (and the member).
Status ReadArchiveMember(const std::filesystem::path& archive, std::string_view member,
                         std::string& bytes);

}  // namespace quelbin
