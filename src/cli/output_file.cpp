// -o FILE: see output_file.h.
#include "cli/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quelbin {

namespace fs = std::filesystem;

UsageError CheckOutputFile(const CliOptions& options) {
  if (options.output.empty()) return std::nullopt;
  struct stat out {};
  const bool exists = ::stat(options.output.c_str(), &out) == 0;
  for (const std::string& file : options.files) {
    if (file == "-") continue;
    struct stat in {};
    if (fs::path(file) == options.output || (exists && ::stat(file.c_str(), &in) == 0 &&
                                             in.st_dev == out.st_dev && in.st_ino == out.st_ino)) {
      return "the output '" + options.output.string() + "' is also an input ('" + file +
             "'); name another file with -o";
    }
  }
  return std::nullopt;
}

OutputFile::OutputFile(const fs::path& target, bool workbook) : target_(target) {
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      problem_ = failure(EISDIR);
      return;
    }
    // An existing target that is not a regular file, such as /dev/null or a pipe, cannot take a
    // workbook, since a workbook needs a regular file.
    if (!S_ISREG(st.st_mode) && workbook) {
      problem_ = "cannot write to '" + target.string() +
                 "': a workbook is written to a regular file, not to a device or pipe";
      return;
    }
    // Any other non-regular target is opened and written as it stands, with no temporary file;
    // commit() then has nothing to do for it.
    if (!S_ISREG(st.st_mode)) {
      fd_ = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd_ < 0) {
        problem_ = failure(errno);
        return;
      }
      buf_ = std::make_unique<FdOutBuf>(fd_, "'" + target.string() + "'");
      return;
    }
  }
  temp_.emplace(target);
  if (temp_->error() != 0) {
    problem_ = failure(temp_->error());
    return;
  }
  // A file replaced keeps its permissions.
  if (S_ISREG(st.st_mode)) ::fchmod(temp_->fd(), st.st_mode & 07777);
  if (workbook) {
    auto output = std::make_unique<WorkbookOutput>(temp_->path(), "'" + target.string() + "'");
    // The workbook's own problem, if any, is kept, but buf_ is still set, so buf() stays valid for
    // a caller that checks problem() late.
    problem_ = output->problem();
    workbook_ = output.get();
    buf_ = std::move(output);
    return;
  }
  buf_ = std::make_unique<FdOutBuf>(temp_->fd(), "'" + target.string() + "'");
}

OutputFile::~OutputFile() {
  // Only the descriptor opened for a non-regular target is closed here.
  if (fd_ >= 0) ::close(fd_);
}

std::string OutputFile::failure(int error) const {
  return "cannot write to '" + target_.string() + "': " + std::strerror(error);
}

std::string OutputFile::commit() {
  if (!temp_) return {};
  // The workbook is closed first so that all its bytes are in the temporary file before the sync
  // and the rename.
  if (workbook_ != nullptr) {
    if (std::string failed = workbook_->close(); !failed.empty()) return failed;
  }
  if (const int error = temp_->sync(); error != 0) return failure(error);
  if (const int error = temp_->commit(); error != 0) return failure(error);
  return {};
}

}  // namespace quelbin
