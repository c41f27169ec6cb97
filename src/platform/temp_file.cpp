// Temporary files and their removal: see temp_file.h.
//
// A file in progress is held by an open-file-description lock (F_OFD_SETLK)
// on its first byte, taken by its maker right after creating it and kept until
// it is renamed or removed. Such a lock goes with the open file, not with the
// process, so it neither conflicts with the record locks that SQLite takes on
// the same file (far beyond the first byte) nor is lost when SQLite closes its
// own descriptor; and the kernel drops it when the process dies, however it
// dies. A sweeper removes a file only when it can take the lock itself.
//
// The signal handlers read a fixed list of paths that needs no allocation:
// each entry is filled first and only then marked in use, with an atomic.
#include "platform/temp_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <string_view>

namespace quelbin {
namespace fs = std::filesystem;

namespace {

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr std::size_t kSuffixLength = 6;

// ---- the files to remove on a signal ----

constexpr int kFree = 0, kFilling = 1, kInUse = 2;
constexpr std::size_t kSlots = 64;
constexpr std::size_t kPathBytes = 4096;

struct Slot {
  std::atomic<int> state{kFree};
  char path[kPathBytes];
};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the state");

Slot slots[kSlots];

// -1 when the list is full or the path too long: the file is then left to
// the next run's sweep.
int remember(const fs::path& path) {
  // Whole, so that the handler removes the right file whatever the working
  // directory is by then.
  std::error_code ec;
  const fs::path whole = fs::absolute(path, ec);
  const std::string& text = (ec ? path : whole).native();
  if (text.size() >= kPathBytes) return -1;
  for (std::size_t i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (slots[i].state.compare_exchange_strong(expected, kFilling, std::memory_order_acquire)) {
      std::memcpy(slots[i].path, text.c_str(), text.size() + 1);
      slots[i].state.store(kInUse, std::memory_order_release);
      return static_cast<int>(i);
    }
  }
  return -1;
}

void forget(int slot) {
  if (slot >= 0) slots[slot].state.store(kFree, std::memory_order_release);
}

// Only async-signal-safe calls: unlink, signal, raise.
void removeAndRaise(int sig) {
  for (Slot& slot : slots) {
    if (slot.state.load(std::memory_order_acquire) == kInUse) ::unlink(slot.path);
  }
  ::signal(sig, SIG_DFL);
  ::raise(sig);  // delivered with the default action once the handler returns
}

// Blocks the cleanup signals for its scope, so that a file is never made
// without being in the list.
class CleanupSignalsBlocked {
 public:
  CleanupSignalsBlocked() {
    sigset_t blocked;
    sigemptyset(&blocked);
    for (int sig : kCleanupSignals) sigaddset(&blocked, sig);
    pthread_sigmask(SIG_BLOCK, &blocked, &previous_);
  }
  ~CleanupSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  CleanupSignalsBlocked(const CleanupSignalsBlocked&) = delete;
  CleanupSignalsBlocked& operator=(const CleanupSignalsBlocked&) = delete;

 private:
  sigset_t previous_;
};

// ---- locks and names ----

enum class Lock { kTaken, kHeld, kUnsupported };

Lock tryLock(int fd, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 1;
  if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) return Lock::kTaken;
  return errno == EAGAIN || errno == EACCES ? Lock::kHeld : Lock::kUnsupported;
}

bool sameFile(int fd, const fs::path& path) {
  struct stat opened {
  }, named{};
  return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 &&
         opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

fs::path folderOf(const fs::path& target) {
  return target.has_parent_path() ? target.parent_path() : fs::path(".");
}

std::string prefixOf(const fs::path& target) { return "." + target.filename().string() + "."; }

bool isLetterOrDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isTempName(std::string_view name, std::string_view prefix) {
  if (name.size() != prefix.size() + kSuffixLength || name.substr(0, prefix.size()) != prefix) {
    return false;
  }
  for (char c : name.substr(prefix.size())) {
    if (!isLetterOrDigit(c)) return false;
  }
  return true;
}

std::string randomSuffix() {
  static constexpr char kLetters[] =
      "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  thread_local std::mt19937_64 random{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
  std::string suffix(kSuffixLength, '0');
  for (char& c : suffix) c = kLetters[pick(random)];
  return suffix;
}

}  // namespace

void InstallTempFileCleanup() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (int sig : kCleanupSignals) {
      struct sigaction previous {};
      if (::sigaction(sig, nullptr, &previous) != 0) continue;
      if ((previous.sa_flags & SA_SIGINFO) != 0 || previous.sa_handler != SIG_DFL) continue;
      struct sigaction action {};
      action.sa_handler = removeAndRaise;
      sigemptyset(&action.sa_mask);
      for (int other : kCleanupSignals) sigaddset(&action.sa_mask, other);
      ::sigaction(sig, &action, nullptr);
    }
  });
}

void SweepTempFiles(const fs::path& target) {
  const std::string prefix = prefixOf(target);
  std::error_code ec;
  for (fs::directory_iterator it(folderOf(target), ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path path = it->path();
    if (!isTempName(path.filename().native(), prefix)) continue;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    // Removed only while this lock keeps its maker (if it still lives) from
    // taking it, and only if the name still leads to the file locked.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && tryLock(fd, F_RDLCK) == Lock::kTaken &&
        sameFile(fd, path)) {
      ::unlink(path.c_str());
    }
    ::close(fd);
  }
}

TempFile::TempFile(const fs::path& target) : target_(target) {
  SweepTempFiles(target);
  const fs::path folder = folderOf(target);
  const std::string prefix = prefixOf(target);
  CleanupSignalsBlocked blocked;
  error_ = EEXIST;
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = folder / (prefix + randomSuffix());
    // The kernel applies the umask to 0666, as for any new file.
    const int fd = ::open(candidate.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      error_ = errno;
      return;
    }
    // A sweeper that opened the file in the moment before the lock was taken
    // may hold it or have removed it: then make another. Without locks on
    // this file system no sweeper removes anything, so the file is kept.
    if (tryLock(fd, F_WRLCK) == Lock::kHeld || !sameFile(fd, candidate)) {
      ::close(fd);
      continue;
    }
    fd_ = fd;
    path_ = std::move(candidate);
    slot_ = remember(path_);
    error_ = 0;
    return;
  }
}

TempFile::~TempFile() { discard(); }

void TempFile::discard() {
  if (!path_.empty()) ::unlink(path_.c_str());
  forget(slot_);
  slot_ = -1;
  path_.clear();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

int TempFile::sync() {
  if (fd_ < 0) return EBADF;
  while (::fsync(fd_) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

int TempFile::commit() {
  if (fd_ < 0 || path_.empty()) return EBADF;
  // The lock is held until the file has its final name.
  if (::rename(path_.c_str(), target_.c_str()) != 0) return errno;
  path_.clear();
  discard();
  return 0;
}

}  // namespace quelbin
