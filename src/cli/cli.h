// quelbin-cli: the conversion driven from the shell. runCli holds the whole
// program behind its streams, so that tests can run it in-process against
// buffers; runCliMain binds it to the process's file descriptors.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace quelbin {

// Exit statuses, as --help lists them.
inline constexpr int kExitOk = 0;
inline constexpr int kExitInput = 1;  // an input file unreadable, or output unwritable
inline constexpr int kExitUsage = 2;  // a bad option or option value
inline constexpr int kExitMissing =
    3;  // the data directory missing, unreadable or without a needed list
inline constexpr int kExitData = 4;     // a data file damaged or unreadable
inline constexpr int kExitFailure = 5;  // out of memory, or a failure the program did not expect

// Runs quelbin-cli with `args` (the program name not included). Codes are
// read from the files that `args` name, or from `in`; address lines go to
// `out`, messages and progress to `err`. Progress is drawn only when
// `errIsTerminal`. Input is read through the stream buffers in blocks, and a
// short read is taken as "no more for now", so a stream buffer that returns
// what a pipe holds keeps interactive use responsive.
int runCli(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
           std::ostream& err, bool errIsTerminal = false);

// runCli on the process's standard input, output and error.
int runCliMain(int argc, char** argv);

}  // namespace quelbin
