// quelbin-cli --address on the address search's small fixture: lines and CSV
// records with a code checked beside the address, in each format and in code
// page 932; the options it refuses; input that holds no address; and a data
// directory without the lists.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli_run.h"
#include "fixtures.h"
#include "platform/cp932.h"
#include "temp_dir.h"

namespace quelbin {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// A customer file: a name, the address, the code typed beside it.
constexpr const char* kCustomers =
    "name,address,code\n"
    "A,札幌市中央区大通西5丁目,064-0820\n"
    "B,\"千代田区霞が関3-2-2 会計検査院\",100-8941\n";

class CliAddressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path data = fs::path(QUELBIN_TEST_DATA) / "address";
    dir_.write("utf_ken_all.csv", ReadFile(data / "utf_ken_all.csv"));
    dir_.write("JIGYOSYO.CSV", Cp932WithCrLf(ReadFile(data / "jigyosyo.txt")));
  }

  CliResult run(std::vector<std::string> args, const std::string& input) {
    args.insert(args.begin(), {"-q", "-d", dir_.path().string(), "--address"});
    return CliRun(args, input);
  }

  TempDir dir_;
};

TEST_F(CliAddressTest, LinesGetTheDefaultColumns) {
  const CliResult r = run({}, "北海道札幌市中央区大通西5丁目3\n京都市下京区竹屋町\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "060-0042\trange\t北海道\t札幌市中央区\t大通西\t5丁目3\n"
            "\tambiguous\t京都府\t京都市下京区\t竹屋町\t\n");
}

// The input column is the line, or the --csv-column field, as given.
TEST_F(CliAddressTest, TheInputColumnIsTheAddressAsGiven) {
  CliResult r =
      run({"--columns", "input,code,match"}, "北海道札幌市中央区大通西5丁目3\n\"京都\"\t下京区\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "北海道札幌市中央区大通西5丁目3\t060-0042\trange\n"
            "\"\"\"京都\"\"\t下京区\"\t\tnone\n");
  r = run({"--csv-column", "2", "--check-column", "3", "--header", "--format", "csv", "--columns",
           "code,input,verdict"},
          kCustomers);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "name,address,code,code,input,verdict\n"
            "A,札幌市中央区大通西5丁目,064-0820,060-0042,札幌市中央区大通西5丁目,disagree\n"
            "B,\"千代田区霞が関3-2-2 会計検査院\",100-8941,100-8941,"
            "千代田区霞が関3-2-2 会計検査院,agree\n");
}

// The user's fields come back as they were, then the answer columns (and
// their names after the header's); one row each in every format.
TEST_F(CliAddressTest, CsvRecordsCheckedInEachFormat) {
  const std::vector<std::string> check = {"--csv-column", "2", "--check-column", "3", "--header"};
  auto with = [&](std::vector<std::string> more) {
    more.insert(more.begin(), check.begin(), check.end());
    return more;
  };

  CliResult r = run(with({}), kCustomers);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(
      r.out,
      "name\taddress\tcode\tcode\tmatch\tprefecture\tcity\ttown\trest\tverdict\tsuggested\n"
      "A\t札幌市中央区大通西5丁目\t064-0820\t060-0042\trange\t北海道\t札幌市中央区\t大通西\t5丁目"
      "\tdisagree\t060-0042\n"
      "B\t千代田区霞が関3-2-2 会計検査院\t100-8941\t100-8941\toffice\t東京都\t千代田区\t霞が関\t"
      "3-2-2 会計検査院\tagree\t\n");

  r = run(with({"--format", "csv", "--columns", "code,match,verdict"}), kCustomers);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "name,address,code,code,match,verdict\n"
            "A,札幌市中央区大通西5丁目,064-0820,060-0042,range,disagree\n"
            "B,\"千代田区霞が関3-2-2 会計検査院\",100-8941,100-8941,office,agree\n");

  r = run(with({"--format", "json", "--columns", "code,candidate_codes,code_count,verdict"}),
          kCustomers);
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream lines(r.out);
  std::string line;
  std::vector<nlohmann::json> rows;
  while (std::getline(lines, line)) rows.push_back(nlohmann::json::parse(line));
  ASSERT_EQ(rows.size(), 2u) << r.out;
  EXPECT_EQ(rows[0], nlohmann::json::parse(R"({"row":["A","札幌市中央区大通西5丁目","064-0820"],
      "code":"060-0042","candidate_codes":"060-0042","code_count":1,"verdict":"disagree"})"));
  EXPECT_EQ(rows[1]["code"], "100-8941");

  r = run(with({"--output-encoding", "cp932", "--columns", "town,verdict"}), kCustomers);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, EncodeCp932("name\taddress\tcode\ttown\tverdict\n"
                               "A\t札幌市中央区大通西5丁目\t064-0820\t大通西\tdisagree\n"
                               "B\t千代田区霞が関3-2-2 会計検査院\t100-8941\t霞が関\tagree\n"));
}

TEST_F(CliAddressTest, UsageErrors) {
  const std::vector<std::vector<std::string>> cases = {
      {"--check-column", "2"},
      {"--columns", "verdict"},
      {"--columns", "count"},
      {"--no-code"},
  };
  for (const auto& args : cases) {
    const CliResult r = run(args, "札幌市\n");
    EXPECT_EQ(r.status, 2) << args[0];
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(r.err, StartsWith("quelbin-cli: ")) << args[0];
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  // The search's own columns in another mode.
  std::istringstream in("100-0013\n");
  std::ostringstream out, err;
  EXPECT_EQ(runCli({"-q", "-d", dir_.path().string(), "--columns", "match"}, in, out, err), 2);
  const std::string message = err.str();
  EXPECT_THAT(message, StartsWith("quelbin-cli: "));
  EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
}

// Lines that hold no address: each its own row, match none.
TEST_F(CliAddressTest, InputWithoutAnAddress) {
  const CliResult r =
      run({"--input-encoding", "utf-8", "--columns", "code,match"},
          std::string("\n   \n\xFF\xFE\x01\x80\n1000013\n札幌市中央区大通西5丁目\n"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "\tnone\n\tnone\n\tnone\n\tnone\n060-0042\trange\n");
}

// A line longer than 64 MiB stops the run, with the rows before it written.
TEST_F(CliAddressTest, LineTooLongStops) {
  std::string input = "札幌市中央区大通西5丁目\n";
  input.append((std::size_t{64} << 20) + 16, 'a');
  input += "\n札幌市\n";
  const CliResult r = run({"--columns", "code"}, input);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "060-0042\n");
  EXPECT_THAT(r.err, HasSubstr("line 2 is longer than 64 MiB"));
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

TEST_F(CliAddressTest, NoListsInTheDataDirectory) {
  const TempDir empty;
  std::istringstream in("札幌市\n");
  std::ostringstream out, err;
  EXPECT_EQ(runCli({"-q", "-d", empty.path().string(), "--address"}, in, out, err), 3);
  EXPECT_EQ(out.str(), "");
  EXPECT_THAT(err.str(), StartsWith("quelbin-cli: no area list"));
}

}  // namespace
}  // namespace quelbin
