// quelbin-cli -o FILE: the output of every mode in FILE, put in place only
// once the run has succeeded; an input named as the output refused; a run
// that stops, a write that fails, a stop by signal and a killed run leave
// FILE as it was and no temporary file behind (the next run sweeps what a
// killed one left).
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli_run.h"
#include "fixtures.h"
#include "temp_dir.h"

namespace quelbin {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// The entries of `dir` whose names start with `prefix`.
std::vector<std::string> namesStarting(const TempDir& dir, const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& name : dir.names()) {
    if (name.starts_with(prefix)) found.push_back(name);
  }
  return found;
}

// The real program in a child, its standard input `inFd`, its standard
// output and error to /dev/null; `limitFileSize` caps what it may write to a
// file (a write past it fails, as on a full disk).
pid_t spawn(const std::vector<std::string>& args, int inFd, rlim_t limitFileSize = RLIM_INFINITY) {
  std::vector<std::string> strings = {QUELBIN_CLI_PATH};
  strings.insert(strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : strings) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Only calls that are safe between fork and exec.
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(inFd, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    // As a shell without job control leaves them, the signals may come
    // ignored; the test sends them.
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) ::signal(sig, SIG_DFL);
    if (limitFileSize != RLIM_INFINITY) {
      const rlimit limit{limitFileSize, limitFileSize};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      ::signal(SIGXFSZ, SIG_IGN);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

int waitFor(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

class CliOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "legacy");
    fs::create_directories(dir_ / "book");
    fs::create_directories(dir_ / "address");
    fs::copy_file(QUELBIN_SAMPLE_KEN_ALL, dir_ / "legacy" / "ken_all.csv");
    fs::copy_file(fs::path(QUELBIN_TEST_DATA) / "book" / "utf_ken_all.csv",
                  dir_ / "book" / "utf_ken_all.csv");
    fs::copy_file(fs::path(QUELBIN_TEST_DATA) / "address" / "utf_ken_all.csv",
                  dir_ / "address" / "utf_ken_all.csv");
    dir_.write("codes.txt", "100-0001\n4520961\nabc\n");
    // The address book is built once, before any run whose writing fails.
    ASSERT_EQ(CliRun(in("book", {"--all"})).status, 0);
  }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  std::vector<std::string> in(const std::string& data, std::vector<std::string> more) const {
    more.insert(more.begin(), {"-q", "-d", path(data)});
    return more;
  }

  TempDir dir_;
};

// Each mode writes to FILE what it writes to standard output, and a file
// replaced keeps its permissions.
TEST_F(CliOutputTest, EveryModeWritesTheSameToTheFile) {
  const struct {
    std::string data;
    std::vector<std::string> args;
    std::string input;
  } cases[] = {
      {"legacy", {}, "1000001\n"},
      {"book", {"--all", "--format", "csv", "--header"}, "100-0001\n4520961\n"},
      {"address", {"--address", "--format", "json"}, "北海道札幌市中央区大通西5丁目3\n"},
  };
  for (const auto& c : cases) {
    const CliResult plain = CliRun(in(c.data, c.args), c.input);
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_FALSE(plain.out.empty());
    dir_.write("out.txt", "what was there before");
    ::chmod(path("out.txt").c_str(), 0640);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-o", path("out.txt")});
    const CliResult written = CliRun(in(c.data, args), c.input);
    ASSERT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(written.out, "");
    EXPECT_EQ(dir_.read("out.txt"), plain.out) << c.data;
    struct stat st {};
    ASSERT_EQ(::stat(path("out.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(namesStarting(dir_, ".out.txt."), std::vector<std::string>{});
  }
}

TEST_F(CliOutputTest, AnInputNamedAsTheOutputIsRefused) {
  for (const std::string& output : {path("codes.txt"), (dir_ / "." / "codes.txt").string()}) {
    const CliResult r = CliRun(in("book", {"--all", "-o", output, path("codes.txt")}));
    EXPECT_EQ(r.status, kExitUsage);
    EXPECT_THAT(r.err, HasSubstr("is also an input"));
    EXPECT_EQ(dir_.read("codes.txt"), "100-0001\n4520961\nabc\n");
  }
}

// A run that stops (an input that cannot be opened after one that was
// converted), an output in no folder, and a write that fails leave no file
// and no temporary file; a file there before is kept as it was.
TEST_F(CliOutputTest, ARunThatFailsLeavesTheFileAsItWas) {
  dir_.write("kept.txt", "kept");
  CliResult r =
      CliRun(in("book", {"--all", "-o", path("kept.txt"), path("codes.txt"), path("missing.txt")}));
  EXPECT_EQ(r.status, kExitInput);
  EXPECT_THAT(r.err, HasSubstr("cannot open"));
  EXPECT_EQ(dir_.read("kept.txt"), "kept");

  r = CliRun(in("book", {"--all", "-o", path("no-folder/out.txt"), path("codes.txt")}));
  EXPECT_EQ(r.status, kExitInput);
  EXPECT_EQ(r.err, "quelbin-cli: cannot write to '" + path("no-folder/out.txt") +
                       "': No such file or directory\n");

  // More output than the process may write to a file.
  std::string many;
  for (int i = 0; i < 20000; ++i) many += "100-0001\n";
  dir_.write("many.txt", many);
  const int null = ::open("/dev/null", O_RDONLY);
  const pid_t pid =
      spawn(in("book", {"--all", "-o", path("big.txt"), path("many.txt")}), null, 64 * 1024);
  ::close(null);
  const int status = waitFor(pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kExitInput);
  EXPECT_FALSE(fs::exists(dir_ / "big.txt"));
  EXPECT_EQ(namesStarting(dir_, ".big.txt."), std::vector<std::string>{});
}

// A stop by signal removes the file in progress; a killed run leaves it,
// and the next run with the same output sweeps it.
TEST_F(CliOutputTest, SignalsAndKilledRunsLeaveNoTemporaryFile) {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
    SCOPED_TRACE(sig);
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t pid = spawn(in("book", {"--all", "-o", path("out.txt")}), pipeFds[0]);
    ::close(pipeFds[0]);
    ASSERT_EQ(::write(pipeFds[1], "100-0001\n", 9), 9);
    // The program waits for more input once its file is made.
    for (int i = 0; i < 500 && namesStarting(dir_, ".out.txt.").empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(namesStarting(dir_, ".out.txt.").size(), 1u);
    ::kill(pid, sig);
    const int status = waitFor(pid);
    ::close(pipeFds[1]);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_FALSE(fs::exists(dir_ / "out.txt"));
    if (sig != SIGKILL) {
      EXPECT_EQ(namesStarting(dir_, ".out.txt.").size(), 0u);
      continue;
    }
    EXPECT_EQ(namesStarting(dir_, ".out.txt.").size(), 1u);
    const CliResult next =
        CliRun(in("book", {"--columns", "code,town", "-o", path("out.txt")}), "100-0001\n");
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(namesStarting(dir_, ".out.txt."), std::vector<std::string>{});
    EXPECT_EQ(dir_.read("out.txt"), "100-0001\t千代田\n");
  }
}

}  // namespace
}  // namespace quelbin
