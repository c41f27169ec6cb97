// What keeps quelbin-cli's data directory from being read at all.
#pragma once

#include <filesystem>
#include <string>

namespace quelbin {

// The message for a data directory that cannot be used: no such directory,
// not a directory, or one the user may not list or enter; empty when none
// of these.
std::string DataDirProblem(const std::filesystem::path& dir);

}  // namespace quelbin
