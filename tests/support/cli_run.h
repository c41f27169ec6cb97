// quelbin-cli run in-process, as the command-line tests drive it: the
// arguments, standard input, and what it wrote to its two outputs.
#pragma once

#include <istream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"

namespace quelbin {

struct CliResult {
  int status = -1;
  std::string out;
  std::string err;
};

inline CliResult CliRunOn(const std::vector<std::string>& args, std::istream& in) {
  std::ostringstream out;
  std::ostringstream err;
  CliResult r;
  r.status = runCli(args, in, out, err);
  r.out = out.str();
  r.err = err.str();
  return r;
}

inline CliResult CliRun(const std::vector<std::string>& args, const std::string& input = "") {
  std::istringstream in(input);
  return CliRunOn(args, in);
}

}  // namespace quelbin
