// The data directory's check: see data_dir_check.h.
#include "cli/data_dir_check.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace quelbin {

// std::filesystem::status with an error_code does not throw, and both a missing path and a failed
// lookup leave the status not existing, so `ec` is what tells them apart.
std::string DataDirProblem(const std::filesystem::path& dir) {
  std::error_code ec;
  const auto status = std::filesystem::status(dir, ec);
  if (!std::filesystem::exists(status)) {
    if (ec == std::errc::permission_denied) return "permission denied: " + dir.string();
    // ENOENT and ENOTDIR (a path component that is a file) both read as no such directory; any
    // other error gives the system's own message.
    if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory) {
      return "cannot use " + dir.string() + ": " + ec.message();
    }
    return "no such directory: " + dir.string();
  }
  if (!std::filesystem::is_directory(status)) return "not a directory: " + dir.string();
  // Reading lets the directory be listed and searching lets it be entered; errno is read at once,
  // before anything can change it.
  if (::access(dir.c_str(), R_OK | X_OK) != 0) {
    if (errno == EACCES) return "permission denied: " + dir.string();
    return "cannot use " + dir.string() + ": " + std::strerror(errno);
  }
  return {};
}

}  // namespace quelbin
