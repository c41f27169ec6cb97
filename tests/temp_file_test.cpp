// Temporary files: their names and permissions, the rename that ends them,
// the sweep that removes only what no live process holds, and the signal
// handlers that remove them when a run is stopped.
#include "platform/temp_file.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/text_file.h"
#include "temp_dir.h"

namespace quelbin {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::MatchesRegex;

TEST(TempFileTest, MadeBesideItsTargetWithTheUmaskAppliedAndRenamedOverIt) {
  // Each pair is a umask and the mode it should yield, 0666 with the mask's bits cleared; for
  // example, 027 clears group write and all other bits, giving 0640.
  const std::pair<mode_t, unsigned> cases[] = {{022, 0644}, {027, 0640}, {077, 0600}, {0, 0666}};
  for (const auto& [mask, mode] : cases) {
    SCOPED_TRACE(mask);
    TempDir dir;
    dir.write("zip.dat", "old");
    // The umask is process-wide, so it is changed only around the construction and restored
    // straight after.
    const mode_t previous = ::umask(mask);
    TempFile temp(dir / "zip.dat");
    ::umask(previous);
    ASSERT_EQ(temp.error(), 0);
    EXPECT_EQ(temp.path().parent_path(), dir.path());
    // The name is a dot, the target's name, a dot and six letters or digits.
    EXPECT_THAT(temp.path().filename().string(), MatchesRegex("\\.zip\\.dat\\.[A-Za-z0-9]{6}"));
    struct stat st {};
    ASSERT_EQ(::fstat(temp.fd(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, mode);

    ASSERT_EQ(::write(temp.fd(), "new", 3), 3);
    EXPECT_EQ(temp.sync(), 0);
    // commit renames the temporary file over zip.dat, so one entry remains and it holds the new
    // bytes.
    EXPECT_EQ(temp.commit(), 0);
    EXPECT_THAT(dir.names(), ElementsAre("zip.dat"));
    EXPECT_EQ(dir.read("zip.dat"), "new");
  }
}

TEST(TempFileTest, RemovedWhenNotCommittedAndNamesTheReasonWhenItCannotBeMade) {
  TempDir dir;
  {
    // Leaving this scope without commit removes the file, so the directory is empty afterwards.
    TempFile temp(dir / "zip.dat");
    ASSERT_EQ(temp.error(), 0);
    EXPECT_EQ(dir.names().size(), 1u);
  }
  EXPECT_TRUE(dir.names().empty());

  // A missing parent directory gives ENOENT and an empty path.
  TempFile nowhere(dir / "missing" / "zip.dat");
  EXPECT_EQ(nowhere.error(), ENOENT);
  EXPECT_TRUE(nowhere.path().empty());
}

TEST(TempFileTest, TheSweepRemovesOnlyTheTargetsFilesThatNoProcessHolds) {
  TempDir dir;
  for (const char* name :
       {".zip.dat.Ab12Cd", ".zip.dat.000000", "zip.dat", ".zip.dat.Ab12C", ".zip.dat.Ab12Cde",
        ".zip.dat.Ab-2Cd", ".zip.dat.Ab12Cd.x", ".quelbin.sqlite.Ab12Cd", "zip.dat.Ab12Cd"}) {
    dir.write(name, "x");
  }
  fs::create_directory(dir / ".zip.dat.Dir123");
  // Constructing the held file sweeps once, and its own file survives that sweep because this
  // process holds it.
  TempFile held(dir / "zip.dat");  // sweeps once itself
  const std::string heldName = held.path().filename().string();
  SweepTempFiles(dir / "zip.dat");

  // Only .zip.dat.Ab12Cd and .zip.dat.000000 are removed; names for another target, of the wrong
  // length, with a bad character or extra suffix, without the leading dot, the directory and the
  // held file all stay.
  std::vector<std::string> expected = {
      ".quelbin.sqlite.Ab12Cd", ".zip.dat.Ab-2Cd", ".zip.dat.Ab12C", ".zip.dat.Ab12Cd.x",
      ".zip.dat.Ab12Cde",       ".zip.dat.Dir123", heldName,         "zip.dat",
      "zip.dat.Ab12Cd"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(dir.names(), expected);
}

TEST(TempFileTest, AFileThatAnotherProcessHoldsIsKeptUntilItDies) {
  TempDir dir;
  int ready[2], done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  // The child makes the file, reports with 'y' or 'n' on the ready pipe, then blocks on done, so
  // the file stays held while the parent sweeps.
  const pid_t holder = ::fork();
  if (holder == 0) {
    TempFile temp(dir / "zip.dat");
    char c = temp.error() == 0 ? 'y' : 'n';
    if (::write(ready[1], &c, 1) != 1 || ::read(done[0], &c, 1) < 0) ::_exit(1);
    ::_exit(0);  // dies without removing it
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  SweepTempFiles(dir / "zip.dat");
  // The sweep keeps the file while its holder is alive.
  EXPECT_EQ(dir.names().size(), 1u);

  ASSERT_EQ(::write(done[1], "x", 1), 1);
  ::waitpid(holder, nullptr, 0);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
  ASSERT_EQ(dir.names().size(), 1u);
  SweepTempFiles(dir / "zip.dat");
  EXPECT_TRUE(dir.names().empty());
}

// Makes a temporary file and ends the process by `sig`.
void makeAndRaise(const fs::path& target, int sig) {
  TempFile temp(target);
  // Exit codes 3 and 4 are not a death by signal, so KilledBySignal fails if the file cannot be
  // made or if the signal returns.
  if (temp.error() != 0) ::_exit(3);
  ::raise(sig);
  ::_exit(4);  // the signal did not end the process
}

TEST(TempFileTest, StoppingSignalsRemoveTheFilesInProgress) {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    TempDir dir;
    // The handlers are installed only inside the death-test child; after it is killed, the
    // directory is empty, showing the handler removed the file before the signal ended the
    // process.
    EXPECT_EXIT(
        {
          InstallTempFileCleanup();
          makeAndRaise(dir / "zip.dat", sig);
        },
        ::testing::KilledBySignal(sig), "");
    EXPECT_TRUE(dir.names().empty());
    // Without the handlers the file stays (for the next run's sweep).
    EXPECT_EXIT(makeAndRaise(dir / "zip.dat", sig), ::testing::KilledBySignal(sig), "");
    EXPECT_EQ(dir.names().size(), 1u);
  }
}

TEST(TempFileTest, ASignalThatTheProcessIgnoresStaysIgnored) {
  TempDir dir;
  // SIGHUP is ignored before the handlers are installed; the raise then returns, and exit code 0
  // shows the file still exists, so installing did not replace the ignore.
  EXPECT_EXIT(
      {
        ::signal(SIGHUP, SIG_IGN);  // as nohup leaves it
        InstallTempFileCleanup();
        TempFile temp(dir / "zip.dat");
        ::raise(SIGHUP);
        ::_exit(FileExists(temp.path()) ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace quelbin
