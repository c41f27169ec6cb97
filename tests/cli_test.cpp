// quelbin-cli from the outside: its options, inputs, outputs and exit
// statuses as a table of cases run both in-process through runCli and through
// the real binary; the data directory's start-up rules; progress on a
// terminal; interactive and streaming behaviour; and the lines themselves
// checked against the window's batch conversion.
#include "cli/cli.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "cli/fd_stream.h"
#include "cli/input_reader.h"
#include "cli/options.h"
#include "convert/batch.h"
#include "data/startup.h"
#include "failing_iconv.h"
#include "fixtures.h"
#include "platform/cp932.h"
#include "platform/status_line.h"
#include "temp_dir.h"
#include "zip_writer.h"

extern char** environ;

namespace quelbin {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// Sorted by code, as zip.dat is. The exact search for 5300001 meets index 3
// first, the middle one of its three entries.
constexpr std::string_view kZipDat =
    "600000,北海道,札幌市中央区,以下に掲載がない場合\r\n"
    "1000001,東京都,千代田区,千代田\r\n"
    "5300001,大阪府,大阪市北区,梅田（１丁目）\r\n"
    "5300001,大阪府,大阪市北区,梅田（２丁目）\r\n"
    "5300001,大阪府,大阪市北区,梅田（３丁目）\r\n"
    "9071800,沖縄県,八重山郡竹富町,以下に掲載がない場合\r\n"
    "9071801,沖縄県,八重山郡竹富町,西表\r\n";

constexpr std::string_view kTokyo = "100-0001\t東京都千代田区千代田";
constexpr std::string_view kUmeda = "530-0001\t大阪府大阪市北区梅田（２丁目）";

std::string kenAllRecord(std::string_view code, std::string_view district) {
  return EncodeCp932(KenAllLine(code, "東京都", "千代田区", district));
}

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

Result runInProcess(const std::vector<std::string>& args, const std::string& input,
                    bool errIsTerminal = false) {
  std::istringstream in(input);
  std::ostringstream out;
  std::ostringstream err;
  Result r;
  r.status = runCli(args, in, out, err, errIsTerminal);
  r.out = out.str();
  r.err = err.str();
  return r;
}

// Runs the real quelbin-cli with `input` as its standard input. Standard error
// goes to a pseudo-terminal when `errOnTerminal`; `closedFd`, one of the
// standard descriptors, is closed instead.
Result runBinary(const std::vector<std::string>& args, const std::string& input,
                 bool errOnTerminal = false, const fs::path& cwd = {}, int closedFd = -1) {
  const TempDir io;
  io.write("in", input);
  const std::string inPath = (io / "in").string();
  const std::string outPath = (io / "out").string();
  const std::string errPath = (io / "err").string();

  int master = -1;
  int slave = -1;
  if (errOnTerminal) {
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master, 0);
    EXPECT_EQ(::grantpt(master), 0);
    EXPECT_EQ(::unlockpt(master), 0);
    slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    EXPECT_GE(slave, 0);
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, inPath.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  if (errOnTerminal) {
    posix_spawn_file_actions_adddup2(&actions, slave, 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
  }
  if (closedFd >= 0) posix_spawn_file_actions_addclose(&actions, closedFd);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());

  std::vector<std::string> argStrings = {QUELBIN_CLI_PATH};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argStrings) argv.push_back(a.data());
  argv.push_back(nullptr);

  Result r;
  pid_t pid = 0;
  const int spawned =
      ::posix_spawn(&pid, QUELBIN_CLI_PATH, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  EXPECT_EQ(spawned, 0) << QUELBIN_CLI_PATH;
  if (spawned == 0) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    EXPECT_TRUE(WIFEXITED(status));
    r.status = WEXITSTATUS(status);
  }
  r.out = ReadFile(outPath);
  if (errOnTerminal) {
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    char buffer[4096];
    for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) r.err.append(buffer, n);
    ::close(slave);
    ::close(master);
  } else {
    r.err = ReadFile(errPath);
  }
  return r;
}

// A data directory with the fixture zip.dat and two input files, shared by
// the table of cases.
class CliFixture {
 public:
  CliFixture() {
    dir_.write("zip.dat", EncodeCp932(kZipDat));
    dir_.write("a.txt", "1000001\n");
    dir_.write("b.txt", "530-0001");  // no final line end
    fs::create_directory(dir_ / "empty");
    fs::create_directories(dir_ / "cache-dir" / "ZIP.DAT");
    fs::create_directory(dir_ / "empty-cache");
    dir_.write("empty-cache/zip.dat", "");
    fs::create_directory(dir_ / "offices-only");
    dir_.write("offices-only/jigyosyo.csv",
               EncodeCp932(ReadFile(fs::path(QUELBIN_TEST_DATA) / "book" / "jigyosyo.txt")));
  }

  // `text` with {dir} replaced by the fixture's directory.
  std::string expand(std::string text) const {
    const std::string key = "{dir}";
    for (std::size_t at; (at = text.find(key)) != std::string::npos;) {
      text.replace(at, key.size(), dir_.path().string());
    }
    return text;
  }

 private:
  TempDir dir_;
};

struct Case {
  Case(const char* name_, std::vector<std::string> args_, std::string input_, std::string out_,
       int status_ = 0, std::string err_ = {})
      : name(name_),
        args(std::move(args_)),
        input(std::move(input_)),
        out(std::move(out_)),
        status(status_),
        err(std::move(err_)) {}

  const char* name;
  std::vector<std::string> args;
  std::string input;
  std::string out;
  int status;
  std::string err;  // a part of standard error; empty: standard error is empty
};

std::string lines(std::initializer_list<std::string_view> items, std::string_view end = "\n") {
  std::string out;
  for (const std::string_view item : items) {
    out += item;
    out += end;
  }
  return out;
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      // Reading and lines.
      {"stdin", {"-d", "{dir}"}, "1000001\n", lines({kTokyo})},
      {"hyphen and lost leading zero",
       {"-d", "{dir}"},
       "060-0000\n",
       lines({"060-0000\t北海道札幌市中央区以下に掲載がない場合"})},
      {"shared code answers as the exact search does",
       {"-d", "{dir}"},
       "5300001\n",
       lines({kUmeda})},
      {"CR LF input, no final line end",
       {"-d", "{dir}"},
       "1000001\r\n530-0001",
       lines({kTokyo, kUmeda})},
      {"empty middle line gives the line for 0",
       {"-d", "{dir}"},
       "1000001\n\n1000001\n",
       lines({kTokyo, "000-0000\t", kTokyo})},
      {"empty input gives nothing", {"-d", "{dir}"}, "", ""},
      {"a byte order mark before the first line is dropped",
       {"-d", "{dir}"},
       "\xEF\xBB\xBF"
       "1000001\n\xEF\xBB\xBF"
       "1000001\n",
       lines({kTokyo, "000-0000\t"})},
      {"a lone line end is one line", {"-d", "{dir}"}, "\n", lines({"000-0000\t"})},
      {"not found", {"-d", "{dir}"}, "1234567\n", lines({"123-4567\t"})},
      {"eleven digits", {"-d", "{dir}"}, "99999999999\n", lines({"999-9999\t"})},
      {"hyphen is never a sign", {"-d", "{dir}"}, "-1000001\n", lines({kTokyo})},
      {"invalid UTF-8 ends the number",
       {"-d", "{dir}"},
       "100\xFF"
       "0001\n1000001\xC3\n",
       lines({"000-0100\t", kTokyo})},
      // Output options.
      {"--crlf", {"-d", "{dir}", "--crlf"}, "1000001\n530-0001\n", lines({kTokyo, kUmeda}, "\r\n")},
      {"--no-code",
       {"--no-code", "-d", "{dir}"},
       "1000001\n1234567\n",
       lines({"東京都千代田区千代田", ""})},
      {"--fields in fixed order",
       {"-d", "{dir}", "--fields", "city,prefecture"},
       "1000001\n",
       lines({"100-0001\t東京都千代田区"})},
      {"--fields= with a repeat",
       {"-d", "{dir}", "--fields=district,district"},
       "1000001\n",
       lines({"100-0001\t千代田"})},
      {"--fields ''", {"-d", "{dir}", "--fields", ""}, "1000001\n", lines({"100-0001\t"})},
      {"--data-dir=", {"--data-dir={dir}"}, "1000001\n", lines({kTokyo})},
      // Files.
      {"files in order",
       {"-d", "{dir}", "{dir}/a.txt", "{dir}/b.txt"},
       "",
       lines({kTokyo, kUmeda})},
      {"- reads standard input among files",
       {"-d", "{dir}", "{dir}/b.txt", "-", "{dir}/a.txt"},
       "9071801\n",
       lines({kUmeda, "907-1801\t沖縄県八重山郡竹富町西表", kTokyo})},
      {"unreadable file after a good one",
       {"-d", "{dir}", "{dir}/a.txt", "{dir}/none.txt", "{dir}/b.txt"},
       "",
       lines({kTokyo}),
       1,
       "{dir}/none.txt"},
      {"a directory is not readable", {"-d", "{dir}", "{dir}/empty"}, "", "", 1, "{dir}/empty"},
      {"-- ends the options", {"-d", "{dir}", "--", "--crlf"}, "", "", 1, "'--crlf'"},
      // Usage errors.
      {"unknown --fields name",
       {"-d", "{dir}", "--fields", "prefecture,town"},
       "1000001\n",
       "",
       2,
       "unknown field 'town'"},
      {"empty --fields item", {"-d", "{dir}", "--fields", "city,"}, "", "", 2, "unknown field ''"},
      {"unknown option", {"--frobnicate"}, "", "", 2, "(try 'quelbin-cli --help')"},
      {"option value missing", {"-d"}, "", "", 2, "'-d' needs a value"},
      {"a value for an option that takes none",
       {"--rebuild=1"},
       "",
       "",
       2,
       "quelbin-cli: option '--rebuild' takes no value"},
      {"a value for a short option's long name",
       {"--help=x"},
       "",
       "",
       2,
       "'--help' takes no value"},
      {"--bom with JSON", {"--bom", "--format", "json"}, "", "", 2, "--format json"},
      // Data.
      {"missing data directory",
       {"-d", "{dir}/nowhere"},
       "1000001\n",
       "",
       3,
       "quelbin-cli: ken_all.csvが存在しません。\nquelbin-cli: "
       "郵政省のサイトからダウンロードしてください。\n"},
      {"data directory without data", {"-d", "{dir}/empty"}, "", "", 3, "ken_all.csv"},
      {"no such data directory",
       {"-d", "{dir}/nowhere"},
       "",
       "",
       3,
       "no such directory: {dir}/nowhere"},
      {"data directory is a file",
       {"-d", "{dir}/a.txt"},
       "",
       "",
       3,
       "not a directory: {dir}/a.txt"},
      {"zip.dat is a directory",
       {"-d", "{dir}/cache-dir"},
       "",
       "",
       3,
       "{dir}/cache-dir/ZIP.DAT is not a regular file"},
      // The data directory of the richer answers: the legacy lines' causes, and
      // a directory without the list that is needed.
      {"richer answers: no such data directory",
       {"-d", "{dir}/nowhere", "--columns", "code,city"},
       "1000001\n",
       "",
       3,
       "no such directory: {dir}/nowhere"},
      {"richer answers: data directory is a file",
       {"-d", "{dir}/a.txt", "--format", "csv"},
       "1000001\n",
       "",
       3,
       "not a directory: {dir}/a.txt"},
      {"richer answers: no list",
       {"-d", "{dir}/empty", "--all"},
       "1000001\n",
       "",
       3,
       "no area list"},
      {"richer answers: only business codes, without --offices",
       {"-d", "{dir}/offices-only", "--all"},
       "1000001\n",
       "",
       3,
       "answers with --offices"},
      {"richer answers: only business codes, with --offices",
       {"-d", "{dir}/offices-only", "--offices", "--columns", "code,office"},
       "8690198\n",
       lines({"869-0198\t長洲町役場\tナガスマチヤクバ\t２７６６"}),
       0,
       "only business codes are found"},
      {"an empty zip.dat is said once",
       {"-d", "{dir}/empty-cache"},
       "1000001\n",
       lines({"100-0001\t"}),
       0,
       "{dir}/empty-cache/zip.dat is empty: no code is found"},
  };
  return all;
}

enum class Mode { kInProcess, kBinary };

void PrintTo(Mode m, std::ostream* os) { *os << (m == Mode::kInProcess ? "in-process" : "binary"); }

class CliCaseTest : public ::testing::TestWithParam<std::tuple<Case, Mode>> {
 protected:
  static void SetUpTestSuite() { fixture_ = new CliFixture; }
  static void TearDownTestSuite() {
    delete fixture_;
    fixture_ = nullptr;
  }
  static CliFixture* fixture_;
};

CliFixture* CliCaseTest::fixture_ = nullptr;

TEST_P(CliCaseTest, Runs) {
  const auto& [c, mode] = GetParam();
  std::vector<std::string> args;
  for (const std::string& a : c.args) args.push_back(fixture_->expand(a));
  const Result r =
      mode == Mode::kInProcess ? runInProcess(args, c.input) : runBinary(args, c.input);
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.out, c.out);
  if (c.err.empty()) {
    EXPECT_EQ(r.err, "");
  } else {
    EXPECT_THAT(r.err, HasSubstr(fixture_->expand(c.err)));
  }
  if (c.status == 2) {
    // One line of error and the hint, nothing else.
    EXPECT_THAT(r.err,
                testing::MatchesRegex("quelbin-cli: [^\n]* \\(try 'quelbin-cli --help'\\)\n"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliCaseTest,
    testing::Combine(testing::ValuesIn(cases()), testing::Values(Mode::kInProcess, Mode::kBinary)),
    [](const testing::TestParamInfo<CliCaseTest::ParamType>& param) {
      std::string name = std::get<0>(param.param).name;
      for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name + (std::get<1>(param.param) == Mode::kInProcess ? "_in_process" : "_binary");
    });

TEST(CliTest, HelpListsEveryOptionAndExitStatus) {
  const Result r = runInProcess({"--help"}, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  for (const char* item :
       {"Usage: quelbin-cli", "-d, --data-dir", "--rebuild", "--no-code", "--fields", "--crlf",
        "--line-buffered", "-q, --quiet", "-h, --help", "--version", "Exit status", "Examples"}) {
    EXPECT_THAT(r.out, HasSubstr(item));
  }
  EXPECT_EQ(runInProcess({"-h"}, "").out, r.out);
}

// What the program cannot go on from (here a code page 932 converter that
// the system lacks) ends with one message and its own status.
// The converters are made once a process, so the run goes in a fresh one
// (a death test in the threadsafe style runs the test again in a new
// process), on a list that nothing before it has had to convert.
TEST(CliFailureTest, AFailureTheProgramCannotGoOnFromEndsWithOneMessage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Result r;
        {
          const TempDir dir;
          dir.write(
              "ken_all.csv",
              "13101,\"100  \",\"1000001\",\"A\",\"B\",\"C\",\"a\",\"b\",\"c\",0,0,0,0,0,0\r\n");
          gFailIconvOpen = true;
          r = runInProcess({"--rebuild", "-d", dir.path().string()}, "1000001\n");
        }
        std::fputs(r.err.c_str(), stderr);
        std::fflush(stderr);
        ::_exit(r.status);
      },
      testing::ExitedWithCode(kExitFailure),
      "^quelbin-cli: stopped: iconv cannot convert [^\n]*\n$");
}

TEST(CliFailureTest, AWriteErrorSaysWhy) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  TempDir dir;
  dir.write("zip.dat", EncodeCp932(kZipDat));
  std::istringstream in("1000001\n");
  std::ostringstream err;
  const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  FdOutBuf full(fd);
  std::ostream out(&full);
  EXPECT_EQ(runCli({"-d", dir.path().string()}, in, out, err), kExitInput);
  ::close(fd);
  EXPECT_THAT(err.str(), HasSubstr("cannot write to standard output: No space left on device"));
}

TEST(CliFailureTest, ALineTooLongToHoldIsNamed) {
  TempDir dir;
  dir.write("zip.dat", EncodeCp932(kZipDat));
  const std::string input = "1000001\n" + std::string(InputReader::kLongestLine + 10, '1') + "\n";
  const Result r = runInProcess({"-d", dir.path().string()}, input);
  EXPECT_EQ(r.status, kExitInput);
  EXPECT_EQ(r.out, lines({kTokyo}));
  EXPECT_THAT(r.err, HasSubstr("standard input: line 2 is longer than 64 MiB"));
}

// --help and --version fail, with the reason, when they cannot be written.
TEST(CliFailureTest, HelpAndVersionThatCannotBeWrittenFail) {
  for (const char* option : {"--help", "--version"}) {
    SCOPED_TRACE(option);
    const Result closed = runBinary({option}, "", false, {}, STDOUT_FILENO);
    EXPECT_EQ(closed.status, kExitInput);
    EXPECT_EQ(closed.err, "quelbin-cli: cannot write to standard output: Bad file descriptor\n");
    if (!fs::exists("/dev/full")) continue;
    std::istringstream in;
    std::ostringstream err;
    const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    FdOutBuf full(fd);
    std::ostream out(&full);
    EXPECT_EQ(runCli({option}, in, out, err), kExitInput);
    ::close(fd);
    EXPECT_EQ(err.str(), "quelbin-cli: cannot write to standard output: No space left on device\n");
  }
}

// A closed standard input or output is not taken for an empty one, nor
// given to the first file the program opens (the address book's database).
TEST(CliFailureTest, AClosedStandardDescriptorFailsAndTouchesNoDataFile) {
  TempDir dir;
  dir.write("utf_ken_all.csv", ReadFile(fs::path(QUELBIN_TEST_DATA) / "book" / "utf_ken_all.csv"));
  dir.write("zip.dat", EncodeCp932(kZipDat));
  for (const bool rich : {false, true}) {
    SCOPED_TRACE(rich ? "richer answers" : "legacy lines");
    std::vector<std::string> args = {"-d", dir.path().string()};
    if (rich) args.push_back("--all");
    const Result in = runBinary(args, "1000001\n", false, {}, STDIN_FILENO);
    EXPECT_EQ(in.status, kExitInput);
    EXPECT_EQ(in.err, "quelbin-cli: cannot read standard input: Bad file descriptor\n");
    const std::string store = rich ? ReadFile(dir / "quelbin.sqlite") : "";
    const Result out = runBinary(args, "1000001\n", false, {}, STDOUT_FILENO);
    EXPECT_EQ(out.status, kExitInput);
    EXPECT_EQ(out.err, "quelbin-cli: cannot write to standard output: Bad file descriptor\n");
    if (rich) {
      EXPECT_EQ(ReadFile(dir / "quelbin.sqlite"), store);
    }
    EXPECT_EQ(ReadFile(dir / "zip.dat"), EncodeCp932(kZipDat));
    // Without standard error the run still answers.
    const Result err = runBinary(args, "1000001\n", false, {}, STDERR_FILENO);
    EXPECT_EQ(err.status, 0);
    EXPECT_THAT(err.out, HasSubstr("100-0001\t"));
  }
}

// The mode that an argument list chooses, or the usage error it gives: the
// first mode that every option given belongs to; options of modes that do
// not combine are an error, told after a bad option or value.
TEST(CliOptionsTest, EachArgumentListChoosesItsModeOrSaysWhy) {
  struct ModeCase {
    std::vector<std::string> args;
    std::optional<CliMode> mode;  // nothing: a usage error
    std::string error;            // a part of it
  };
  const std::string clash =
      "--no-code and --fields belong to the legacy lines; they do not combine with the richer "
      "answers' options";
  const ModeCase cases[] = {
      {{}, CliMode::kLegacyLines, ""},
      {{"-q", "--crlf", "--rebuild", "-dX", "--line-buffered", "file"}, CliMode::kLegacyLines, ""},
      {{"--no-code", "--fields=city"}, CliMode::kLegacyLines, ""},
      {{"--format", "csv"}, CliMode::kBookAnswers, ""},
      {{"--crlf", "--all", "-q"}, CliMode::kBookAnswers, ""},
      {{"--no-code", "--all"}, std::nullopt, clash},
      {{"--all", "--fields", "city"}, std::nullopt, clash},
      {{"--kana", "--crlf", "--no-code", "--all"}, std::nullopt, clash},
      {{"--help", "--no-code", "--all"}, std::nullopt, clash},
      {{"--no-code", "--columns", "bogus"}, std::nullopt, "unknown column 'bogus'"},
      {{"--no-code", "--all", "--bogus"}, std::nullopt, "unknown option '--bogus'"},
      {{"--bom", "--output-encoding", "cp932"}, std::nullopt, "--bom writes a UTF-8 byte order"},
  };
  for (const ModeCase& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += a + ' ';
    SCOPED_TRACE(shown);
    CliOptions options;
    const UsageError error = ParseArgs(c.args, options);
    if (c.mode) {
      EXPECT_EQ(error, std::nullopt);
      EXPECT_EQ(options.mode, *c.mode);
    } else {
      ASSERT_TRUE(error.has_value());
      EXPECT_THAT(*error, HasSubstr(c.error));
    }
  }
}

// --help is made from the table of options: each entry is listed under its
// own option's spelling, a value's name after it exactly when the option
// takes one, and under the name that parses.
TEST(CliOptionsTest, HelpListsEachOptionOfTheTableAsItIsSpelled) {
  const std::map<std::string_view, std::string> kGoodValues = {
      {"data-dir", "data"},         {"fields", "city"},
      {"columns", "code"},          {"format", "csv"},
      {"csv-column", "1"},          {"input-encoding", "auto"},
      {"output-encoding", "utf-8"}, {"since", "old"},
      {"changes-since", "old"},     {"check-column", "2"},
      {"output", "out.txt"}};
  // An option that works only beside another.
  const std::map<std::string_view, std::vector<std::string>> kCompanions = {
      {"summary", {"--changes-since", "old"}}, {"check-column", {"--csv-column", "1"}}};
  const std::string help = UsageText();
  for (const CliOption& o : CliOptionTable()) {
    EXPECT_THAT(help, HasSubstr(std::string(o.help)));
    if (!o.apply) continue;
    const std::string spelling =
        (o.shortName != 0 ? std::string("  -") + o.shortName + ", --" : std::string("      --")) +
        std::string(o.name);
    SCOPED_TRACE(spelling);
    ASSERT_GT(o.help.size(), spelling.size() + 1);
    EXPECT_EQ(o.help.substr(0, spelling.size()), spelling);
    EXPECT_EQ(o.help[spelling.size()], ' ');
    EXPECT_EQ(o.takesValue,
              std::isupper(static_cast<unsigned char>(o.help[spelling.size() + 1])) != 0);

    std::vector<std::string> args = {"--" + std::string(o.name)};
    if (o.takesValue) {
      const auto value = kGoodValues.find(o.name);
      ASSERT_NE(value, kGoodValues.end());
      args.push_back(value->second);
    }
    if (const auto companion = kCompanions.find(o.name); companion != kCompanions.end()) {
      args.insert(args.end(), companion->second.begin(), companion->second.end());
    }
    CliOptions options;
    EXPECT_EQ(ParseArgs(args, options), std::nullopt);
  }
}

TEST(CliTest, VersionIsTheProjects) {
  const Result r = runBinary({"--version"}, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_THAT(r.out, testing::MatchesRegex("quelbin-cli [0-9]+\\.[0-9]+\\.[0-9]+\n"));
}

TEST(CliTest, DataDirectoryDefaultsToTheWorkingDirectory) {
  TempDir dir;
  dir.write("zip.dat", EncodeCp932(kZipDat));
  const Result r = runBinary({}, "1000001\n", false, dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, lines({kTokyo}));
}

// The start-up rules, each with a data directory of its own since an import
// writes zip.dat.
TEST(CliDataTest, OnlyKenAllIsImportedAndZipDatWritten) {
  TempDir dir;
  dir.write("KEN_ALL.CSV", kenAllRecord("1000001", "千代田"));
  const Result r = runInProcess({"-d", dir.path().string()}, "1000001\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, lines({kTokyo}));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(ReadFile(dir / "zip.dat"), EncodeCp932("1000001,東京都,千代田区,千代田\r\n"));
}

// The lists as downloaded (the area list's UTF-8 edition and the business
// codes, zipped) serve the richer answers but not the legacy lines, which
// say so in one line of their own.
TEST(CliDataTest, ListsAsDownloadedPointTheLegacyLinesToTheRicherAnswers) {
  TempDir dir;
  const fs::path book = fs::path(QUELBIN_TEST_DATA) / "book";
  ASSERT_TRUE(
      WriteZip(dir / "utf_ken_all.zip", {{"utf_ken_all.csv", ReadFile(book / "utf_ken_all.csv")}}));
  ASSERT_TRUE(WriteZip(dir / "jigyosyo.zip",
                       {{"JIGYOSYO.CSV", EncodeCp932(ReadFile(book / "jigyosyo.txt"))}}));
  const Result r = runInProcess({"-d", dir.path().string()}, "1000001\n");
  EXPECT_EQ(r.status, kExitMissing);
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, testing::MatchesRegex("quelbin-cli: [^\n]*ken_all.csv[^\n]*zip.dat[^\n]*"
                                           "--columns[^\n]*utf_ken_all.zip[^\n]*\n"));
  EXPECT_EQ(runInProcess({"-d", dir.path().string(), "--columns", "code,city"}, "1000001\n").out,
            lines({"100-0001\t千代田区"}));
}

// A data directory the user may not enter is said to be one, in both modes,
// with status 3 (run as the user nobody when the tests run as root).
TEST(CliDataTest, ADataDirectoryThatCannotBeEnteredIsSaidToBeOne) {
  TempDir dir;
  const fs::path locked = dir / "locked";
  fs::create_directory(locked);
  fs::copy_file(fs::path(QUELBIN_TEST_DATA) / "book" / "utf_ken_all.csv",
                locked / "utf_ken_all.csv");
  fs::permissions(locked, fs::perms::owner_all);
  for (const bool rich : {false, true}) {
    SCOPED_TRACE(rich ? "richer answers" : "legacy lines");
    const pid_t child = ::fork();
    if (child == 0) {
      if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(10);
      if (::geteuid() != 0 && ::access(locked.c_str(), X_OK) == 0) ::_exit(11);
      std::vector<std::string> args = {"-d", locked.string()};
      if (rich) args.push_back("--all");
      const Result r = runInProcess(args, "1000001\n");
      const bool said = r.err.find("permission denied: " + locked.string()) != std::string::npos;
      ::_exit(r.status == kExitMissing && r.out.empty() && said ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

// An interrupted download of the business codes leaves the areas answering;
// --offices says the list cannot be read rather than that there is none.
TEST(CliDataTest, ADamagedBusinessListLeavesTheAreasAnswering) {
  TempDir dir;
  dir.write("utf_ken_all.csv", ReadFile(fs::path(QUELBIN_TEST_DATA) / "book" / "utf_ken_all.csv"));
  const fs::path whole = dir / "whole.zip";
  ASSERT_TRUE(WriteZip(whole, {{"JIGYOSYO.CSV", EncodeCp932(ReadFile(fs::path(QUELBIN_TEST_DATA) /
                                                                     "book" / "jigyosyo.txt"))}}));
  dir.write("jigyosyo.zip", ReadFile(whole).substr(0, 40));  // cut off mid-download
  fs::remove(whole);
  const Result areas =
      runInProcess({"-d", dir.path().string(), "--columns", "code,city"}, "1000001\n");
  EXPECT_EQ(areas.status, 0);
  EXPECT_EQ(areas.out, lines({"100-0001\t千代田区"}));
  EXPECT_THAT(areas.err, HasSubstr("jigyosyo.zip"));
  const Result offices =
      runInProcess({"-d", dir.path().string(), "--offices", "--columns", "code"}, "1000001\n");
  EXPECT_EQ(offices.status, 0);
  EXPECT_THAT(offices.out, testing::StartsWith("100-0001\t"));
  EXPECT_THAT(offices.err, HasSubstr("the business-code list cannot be read"));
}

// zip.dat is kept as it is, but an area list newer than it is said once,
// with the way to bring it up to date.
TEST(CliDataTest, AListNewerThanZipDatIsSaidOnce) {
  TempDir dir;
  dir.write("zip.dat", EncodeCp932(kZipDat));
  dir.write("ken_all.csv", kenAllRecord("1000001", "新しい町"));
  const auto cacheTime = fs::last_write_time(dir / "zip.dat");
  fs::last_write_time(dir / "ken_all.csv", cacheTime - std::chrono::hours(1));
  EXPECT_EQ(runInProcess({"-d", dir.path().string()}, "1000001\n").err, "");

  fs::last_write_time(dir / "ken_all.csv", cacheTime + std::chrono::hours(1));
  const Result r = runInProcess({"-d", dir.path().string()}, "1000001\n1000001\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, lines({kTokyo, kTokyo}));  // still zip.dat's answers
  EXPECT_EQ(r.err,
            "quelbin-cli: ken_all.csv is newer than zip.dat, which these answers come from; "
            "--rebuild imports it\n");
  EXPECT_EQ(ReadFile(dir / "zip.dat"), EncodeCp932(kZipDat));
  EXPECT_EQ(fs::last_write_time(dir / "zip.dat"), cacheTime);

  // The UTF-8 edition alone cannot rebuild zip.dat; the warning says what can.
  fs::remove(dir / "ken_all.csv");
  dir.write("utf_ken_all.csv", ReadFile(fs::path(QUELBIN_TEST_DATA) / "book" / "utf_ken_all.csv"));
  fs::last_write_time(dir / "utf_ken_all.csv", cacheTime + std::chrono::hours(1));
  EXPECT_THAT(runInProcess({"-d", dir.path().string()}, "1000001\n").err,
              HasSubstr("utf_ken_all.csv is newer than zip.dat"));
}

TEST(CliDataTest, RebuildImportsEvenWithZipDat) {
  TempDir dir;
  dir.write("zip.dat", EncodeCp932(kZipDat));
  dir.write("ken_all.csv", kenAllRecord("1000001", "新しい町"));
  EXPECT_EQ(runInProcess({"-d", dir.path().string()}, "1000001\n").out, lines({kTokyo}));
  const Result r = runInProcess({"--rebuild", "-d", dir.path().string()}, "1000001\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, lines({"100-0001\t東京都千代田区新しい町"}));
  EXPECT_EQ(ReadFile(dir / "zip.dat"), EncodeCp932("1000001,東京都,千代田区,新しい町\r\n"));
}

// ken_all.zip as downloaded is what --rebuild imports when ken_all.csv is
// absent: no word of using zip.dat as it is.
TEST(CliDataTest, RebuildFromTheArchiveSaysNothingContrary) {
  TempDir dir;
  dir.write("zip.dat", EncodeCp932(kZipDat));
  ASSERT_TRUE(
      WriteZip(dir / "ken_all.zip", {{"KEN_ALL.CSV", kenAllRecord("1000001", "新しい町")}}));
  const Result r = runInProcess({"--rebuild", "-q", "-d", dir.path().string()}, "1000001\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, lines({"100-0001\t東京都千代田区新しい町"}));
}

TEST(CliDataTest, RebuildWithoutKenAllWarnsAndUsesZipDat) {
  TempDir dir;
  dir.write("zip.dat", EncodeCp932(kZipDat));
  const Result r = runInProcess({"--rebuild", "-q", "-d", dir.path().string()}, "1000001\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, lines({kTokyo}));
  EXPECT_THAT(r.err, HasSubstr("--rebuild: neither ken_all.csv nor ken_all.zip"));
}

TEST(CliDataTest, DamagedZipDatFailsWithItsLine) {
  TempDir dir;
  dir.write("zip.dat", EncodeCp932("1000001,東京都,千代田区,千代田\r\nbroken\r\n"));
  const Result r = runInProcess({"-d", dir.path().string()}, "1000001\n");
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, HasSubstr("zip.dat の 2 行目"));
  EXPECT_THAT(r.err, Not(HasSubstr("\r")));
}

TEST(CliDataTest, DamagedZipDatIsRebuiltFromKenAllWithANotice) {
  TempDir dir;
  dir.write("zip.dat", "broken\r\n");
  dir.write("ken_all.csv", kenAllRecord("1000001", "千代田"));
  // The notice is a warning, not progress: -q keeps it.
  const Result r = runInProcess({"-q", "-d", dir.path().string()}, "1000001\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, lines({kTokyo}));
  EXPECT_THAT(r.err, HasSubstr("zip.dat の 1 行目"));
  EXPECT_THAT(r.err, HasSubstr("ken_all.csv から zip.dat を作り直します。\n"));
  EXPECT_THAT(r.err, Not(HasSubstr("\r")));
}

// The core's warnings reach standard error by one road in both modes: each
// a message of its own lines, in the order they came, on a clean line when
// progress is drawn, and also when quiet.
TEST(CliDataTest, TheCoresWarningsAreShownAsTheyComeInBothModes) {
  struct WarningCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> args;
    std::string out;
    std::vector<std::string> warnings;  // parts of each, in order
  };
  const std::string notCp932 = "13101,\"100  \",\"1000002\",\"a\",\"b\",\"c\",\"\xFF\"," +
                               EncodeCp932("\"千代田区\",\"皇居\",0,0,0,0,0,0\r\n");
  const WarningCase cases[] = {
      {"a damaged zip.dat rebuilt from a list it cannot be saved from",
       {{"zip.dat", "broken\r\n"}, {"ken_all.csv", kenAllRecord("1000001", "千代田") + notCp932}},
       {},
       lines({kTokyo}),
       {"zip.dat の 1 行目", "ken_all.csv から zip.dat を作り直します。\n", "ken_all.csv の 2 行目",
        "\nquelbin-cli: 変換はできますが、zip.dat は保存されませんでした。\n"}},
      {"an area list's record left unmerged",
       {{"ken_all.csv",
         kenAllRecord("1000001", "大手町（１丁目") + kenAllRecord("1000002", "丸の内")}},
       {"--columns", "code,town"},
       lines({"100-0001\t大手町"}),
       {"ken_all.csv の 1 行目: 「（」が閉じないまま郵便番号が変わるため"}},
  };
  for (const WarningCase& c : cases) {
    for (const bool terminal : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (terminal ? ", progress drawn" : ", quiet"));
      TempDir dir;
      for (const auto& [name, bytes] : c.files) dir.write(name, bytes);
      std::vector<std::string> args = {"-d", dir.path().string()};
      if (!terminal) args.push_back("-q");
      args.insert(args.end(), c.args.begin(), c.args.end());
      const Result r = runInProcess(args, "1000001\n", terminal);
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.out, c.out);
      std::size_t at = 0;
      for (const std::string& part : c.warnings) {
        const std::size_t found = r.err.find(part, at);
        ASSERT_NE(found, std::string::npos) << part << " in\n" << r.err;
        at = found + part.size();
      }
      // Every message starts a line of its own: progress is erased first.
      for (std::size_t m = r.err.find("quelbin-cli: "); m != std::string::npos;
           m = r.err.find("quelbin-cli: ", m + 1)) {
        EXPECT_TRUE(m == 0 || r.err[m - 1] == '\n' ||
                    (m >= 3 && r.err.compare(m - 3, 3, "\x1b[K") == 0))
            << r.err;
      }
      EXPECT_THAT(r.err, Not(HasSubstr("\r\n")));
      if (!terminal) {
        EXPECT_THAT(r.err, Not(HasSubstr("\x1b[K")));
      }
    }
  }
}

TEST(CliProgressTest, DrawnOnATerminalOnly) {
  TempDir dir;
  dir.write("zip.dat", EncodeCp932(kZipDat));
  const std::vector<std::string> args = {"-d", dir.path().string()};

  const Result shown = runInProcess(args, "1000001\n", true);
  EXPECT_EQ(shown.out, lines({kTokyo}));
  EXPECT_THAT(shown.err,
              testing::StartsWith("\rデータファイル（zip.dat）読みこみ中・・・0行目\x1b[K"));
  EXPECT_THAT(shown.err, testing::EndsWith("\r\x1b[K"));  // erased before the output

  std::vector<std::string> quiet = args;
  quiet.push_back("--quiet");
  EXPECT_EQ(runInProcess(quiet, "1000001\n", true).err, "");
  EXPECT_EQ(runInProcess(args, "1000001\n", false).err, "");
}

TEST(CliProgressTest, BinaryDrawsOnTheTerminalAndNeverOnStandardOutput) {
  TempDir dir;
  dir.write("zip.dat", EncodeCp932(kZipDat));
  const Result r = runBinary({"-d", dir.path().string()}, "1000001\n", true);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, lines({kTokyo}));
  EXPECT_THAT(r.err, HasSubstr("読みこみ中"));
}

// Input that arrives a piece at a time, as from an interactive pipe; it notes
// how much output had been written when each piece was asked for.
class PieceByPieceInput : public std::streambuf {
 public:
  PieceByPieceInput(std::vector<std::string> pieces, const std::ostringstream& out)
      : pieces_(std::move(pieces)), out_(out) {}
  std::vector<std::string> outputSeen;

 protected:
  std::streamsize xsgetn(char* s, std::streamsize n) override {
    outputSeen.push_back(out_.str());
    if (next_ == pieces_.size()) return 0;
    const std::string& piece = pieces_[next_++];
    EXPECT_LE(static_cast<std::streamsize>(piece.size()), n);
    piece.copy(s, piece.size());
    return static_cast<std::streamsize>(piece.size());
  }

 private:
  std::vector<std::string> pieces_;
  std::size_t next_ = 0;
  const std::ostringstream& out_;
};

TEST(CliStreamingTest, LineBufferedAnswersEachLineBeforeReadingOn) {
  TempDir dir;
  dir.write("zip.dat", EncodeCp932(kZipDat));
  for (const bool lineBuffered : {true, false}) {
    std::ostringstream out;
    std::ostringstream err;
    PieceByPieceInput input({"1000001\n", "5300", "001\n"}, out);
    std::istream in(&input);
    std::vector<std::string> args = {"-d", dir.path().string()};
    if (lineBuffered) args.push_back("--line-buffered");
    ASSERT_EQ(runCli(args, in, out, err), 0);
    const std::string all = lines({kTokyo, kUmeda});
    EXPECT_EQ(out.str(), all);
    if (lineBuffered) {
      EXPECT_EQ(input.outputSeen,
                (std::vector<std::string>{"", lines({kTokyo}), lines({kTokyo}), all}));
    } else {
      // Gathered into large blocks: nothing is written while input comes.
      EXPECT_EQ(input.outputSeen, (std::vector<std::string>{"", "", "", ""}));
    }
  }
}

// `count` lines of codes, made as they are read and cut at arbitrary points;
// notes the most heap in use at any read.
class GeneratedInput : public std::streambuf {
 public:
  explicit GeneratedInput(std::size_t count) : left_(count) {}
  std::size_t peakHeap = 0;

 protected:
  std::streamsize xsgetn(char* s, std::streamsize n) override {
    const struct mallinfo2 info = ::mallinfo2();
    peakHeap = std::max(peakHeap, info.uordblks + info.hblkhd);
    std::streamsize done = 0;
    // Pieces of varying length, so that lines straddle the reads.
    const std::streamsize want = std::min<std::streamsize>(n, 7000 + (reads_++ % 5) * 150000);
    while (done < want) {
      if (pending_.empty()) {
        if (left_ == 0) break;
        pending_ = --left_ % 2 ? "1000001\n" : "530-0001\r\n";
      }
      const std::size_t take = std::min(pending_.size(), static_cast<std::size_t>(want - done));
      pending_.copy(s + done, take);
      pending_.remove_prefix(take);
      done += static_cast<std::streamsize>(take);
    }
    return done;
  }

 private:
  std::size_t left_;
  std::string_view pending_;
  int reads_ = 0;
};

class CountingOutput : public std::streambuf {
 public:
  std::size_t bytes = 0;

 protected:
  std::streamsize xsputn(const char*, std::streamsize n) override {
    bytes += static_cast<std::size_t>(n);
    return n;
  }
  int_type overflow(int_type c) override {
    ++bytes;
    return traits_type::not_eof(c);
  }
};

TEST(CliStreamingTest, MemoryDoesNotGrowWithTheInput) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's allocator is not seen by mallinfo2";
#endif
  TempDir dir;
  dir.write("zip.dat", EncodeCp932(kZipDat));
  auto peakHeap = [&](std::size_t count) {
    GeneratedInput input(count);
    CountingOutput output;
    std::istream in(&input);
    std::ostream out(&output);
    std::ostringstream err;
    EXPECT_EQ(runCli({"-d", dir.path().string()}, in, out, err), 0);
    EXPECT_EQ(output.bytes, count / 2 * (kTokyo.size() + kUmeda.size() + 2));
    return input.peakHeap;
  };
  // Both are many blocks of input and output, past the direct lookups.
  const std::size_t some = peakHeap(100'000);
  const std::size_t many = peakHeap(1'000'000);
  EXPECT_LE(many, some + 64 * 1024)
      << some << " bytes for 100,000 lines, " << many << " for 1,000,000";
}

// Hands out the input in pieces of the sizes given in turn, so that lines
// and line ends straddle the reads.
class ChoppedInput : public std::streambuf {
 public:
  ChoppedInput(std::string_view text, std::vector<std::size_t> sizes)
      : text_(text), sizes_(std::move(sizes)) {}

 protected:
  std::streamsize xsgetn(char* s, std::streamsize n) override {
    const std::size_t want =
        std::min({sizes_[next_++ % sizes_.size()], static_cast<std::size_t>(n), text_.size()});
    text_.copy(s, want);
    text_.remove_prefix(want);
    return static_cast<std::streamsize>(want);
  }

 private:
  std::string_view text_;
  std::vector<std::size_t> sizes_;
  std::size_t next_ = 0;
};

// Streaming writes, for every input line (cut at LF, one CR before it
// dropped), the line that the window's batch conversion gives for that line
// alone, whatever the read boundaries; through the direct lookups of the
// first lines and the line cache after them.
TEST(CliLinesTest, EachLineAsTheWindowConvertsItAlone) {
  TempDir dir;
  dir.write("zip.dat", EncodeCp932(kZipDat));
  ZipList list;
  NullStatusLine status;
  ASSERT_EQ(LoadPostalData(list, dir.path(), status).kind, StartupOutcome::Kind::kReady);

  const std::vector<std::string> samples = {"",
                                            "-",
                                            "1000001",
                                            "100-0001",
                                            "-1000001",
                                            " 1000001",
                                            "\t100 0001",
                                            "530-0001",
                                            "5300000",
                                            "600000",
                                            "0600000",
                                            "9071801",
                                            "99999999",
                                            "1234567890",
                                            "2147483648",
                                            "99999999999",
                                            "1e5",
                                            "2.5",
                                            "3.5",
                                            ".5",
                                            "１０００００１",
                                            "100abc",
                                            "1000001\xFF",
                                            "\xFF"
                                            "1000001",
                                            "1000001\r",
                                            "5300001\r\r",
                                            "12\r34",
                                            "9007199254740993"};
  std::string input;
  std::string expected;
  for (int round = 0; round < 300; ++round) {  // past the direct lookups, into the cache
    for (std::size_t i = 0; i < samples.size(); ++i) {
      const std::string& s = samples[i];
      input += s + ((round + i) % 3 == 0 ? "\r\n" : "\n");
      std::string_view line = s;
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      std::string alone = ConvertBatch(line, list, OutputOptions{});
      alone.resize(alone.size() - 2);  // its CR LF
      expected += alone + "\n";
    }
  }

  for (const std::vector<std::size_t>& sizes :
       std::vector<std::vector<std::size_t>>{{1 << 20}, {1}, {7, 1, 3}, {4093, 1, 65536}}) {
    ChoppedInput chopped(input, sizes);
    std::istream in(&chopped);
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(runCli({"-d", dir.path().string()}, in, out, err), 0) << err.str();
    EXPECT_TRUE(out.str() == expected) << "reads of " << sizes[0] << " bytes first";
  }
}

TEST(CliLinesTest, RealListAsTheWindowConvertsIt) {
  if (!fs::exists(QUELBIN_REAL_KEN_ALL)) {
    GTEST_SKIP() << "the real list is not beside the clone (" << QUELBIN_REAL_KEN_ALL << ")";
  }
  TempDir dir;
  fs::create_symlink(QUELBIN_REAL_KEN_ALL, dir / "ken_all.csv");
  ZipList list;
  NullStatusLine status;
  ASSERT_EQ(LoadPostalData(list, dir.path(), status).kind, StartupOutcome::Kind::kReady);

  // Every code of the list and its neighbours, so that every shared code and
  // every gap is asked for.
  std::string input;
  std::string windowText;
  for (const ZipRecord& r : list.records()) {
    for (const std::int32_t code : {r.ZipNum - 1, r.ZipNum, r.ZipNum + 1}) {
      input += std::to_string(code) + "\n";
      windowText += std::to_string(code) + "\r\n";
    }
  }
  windowText.resize(windowText.size() - 2);
  std::string expected = ConvertBatch(windowText, list, OutputOptions{});
  std::erase(expected, '\r');  // no field holds a CR

  const Result r = runInProcess({"-q", "-d", dir.path().string()}, input);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.out == expected) << "the lines differ from the window's";
}

}  // namespace
}  // namespace quelbin
