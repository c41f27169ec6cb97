// The temporary files that caches and stores are written into before they are
// renamed over the real file, and their removal when a run is stopped or
// killed: a signal that ends the process removes the files in progress, and
// the next run removes those that a killed process left behind.
#pragma once

#include <filesystem>

namespace quelbin {

// Installs handlers for SIGINT, SIGTERM and SIGHUP that remove every
// temporary file still in progress and then end the process by the same
// signal, as it would have ended without them. A signal that the process
// ignores (as under nohup) or already handles is left as it is. Front ends
// call it once at start-up, before any thread starts; calling it again does
// nothing.
void InstallTempFileCleanup();

// Removes the temporary files of `target` (".name.XXXXXX" beside it, six
// letters or digits) that no process holds: those a killed run left behind.
// A file that a run is still writing is locked by it and kept, so runs that
// build at the same time never remove each other's files. Failures (a
// read-only folder, a file system without locks) leave the files as they are.
void SweepTempFiles(const std::filesystem::path& target);

// A new hidden file beside `target` (".name.XXXXXX"), created with the
// permissions that an ordinary new file gets (0666 less the umask). It is
// locked for as long as the object lives, so SweepTempFiles keeps it, and it
// is removed when the object goes, or on one of the signals above, unless it
// was committed. Making one first sweeps the files that killed runs left.
class TempFile {
 public:
  explicit TempFile(const std::filesystem::path& target);
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  // 0 when the file was made, else the system's error number.
  int error() const { return error_; }
  int fd() const { return fd_; }
  // Empty when the file could not be made.
  const std::filesystem::path& path() const { return path_; }

  // Flushes the file's data to disk: 0 or the error number.
  int sync();
  // Renames the file over `target`: 0 or the error number. Once it succeeds
  // the file is the target and is no longer removed.
  int commit();

 private:
  void discard();

  std::filesystem::path target_, path_;
  int fd_ = -1;
  int slot_ = -1;  // the entry of the signal handlers' list, or -1
  int error_ = 0;
};

}  // namespace quelbin
