// The address search on the postal service's May 2026 lists, when they lie
// beside the clone, over the tables that address-cases/make_cases.py writes
// beside them (seeds 11, 12 and 13): the share of rows whose candidates are
// the right codes, by category and overall, of single wrong codes, and of
// right verdicts, scored as bench/address_accuracy.py scores them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "convert/address_search.h"
#include "convert/book_converter.h"
#include "data/address_book.h"
#include "data/address_index.h"
#include "fixtures.h"
#include "platform/status_line.h"
#include "temp_dir.h"

namespace quelbin {
namespace {

namespace fs = std::filesystem;

// Always returns at least one piece; a trailing separator gives an empty last piece, as "a\tb\n"
// on '\n' gives {"a\tb", ""}.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> out;
  for (;;) {
    const std::size_t at = text.find(separator);
    out.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return out;
    text.remove_prefix(at + 1);
  }
}

struct Score {
  int rows = 0, right = 0, wrong = 0, verdict = 0;
  // A percentage of the rows, and 0 when there are none: 97 of 100 rows gives 97.0.
  double share(int n) const { return rows == 0 ? 0 : 100.0 * n / rows; }
};

class AddressSearchRealTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path real = RealDataDir();
    // Skips rather than fails when the lists, the case script or python3 are missing.
    if (real.empty()) {
      GTEST_SKIP() << "the postal service's files are not beside the clone (" << QUELBIN_REAL_DATA
                   << ")";
    }
    cases_ = real / ".." / "address-cases" / "make_cases.py";
    if (!fs::is_regular_file(cases_)) GTEST_SKIP() << "no " << cases_;
    if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
    for (const char* name : {"utf_ken_all.csv", "JIGYOSYO.CSV"}) {
      // The large lists are linked into the temporary directory rather than copied.
      fs::create_symlink(real / name, dir_ / name);
    }
    NullStatusLine quiet;
    const Status opened = OpenAddressBook(book_, dir_.path(), quiet);
    ASSERT_TRUE(opened.ok()) << opened.message();
    const Status loaded = LoadAddressIndex(book_, index_);
    ASSERT_TRUE(loaded.ok()) << loaded.message();
  }

  fs::path cases_;
  TempDir dir_;
  AddressBook book_;
  AddressIndex index_;
};

TEST_F(AddressSearchRealTest, TablesOfThreeSeeds) {
  AddressSearch search(index_);
  for (const int seed : {11, 12, 13}) {
    const fs::path table = dir_ / ("cases-" + std::to_string(seed) + ".tsv");
    const std::string command = "python3 '" + cases_.string() + "' --seed " + std::to_string(seed) +
                                " --out '" + table.string() + "' >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string text = ReadFile(table);
    std::vector<std::string_view> lines = split(text, '\n');
    ASSERT_GT(lines.size(), 1u);
    const std::vector<std::string_view> header = split(lines[0], '\t');
    std::map<std::string_view, std::size_t> column;
    // Columns are found by their header names, so the script may order them as it likes.
    for (std::size_t i = 0; i < header.size(); ++i) column[header[i]] = i;
    for (const char* name :
         {"category", "input", "given_code", "expected_codes", "expected_verdict"}) {
      ASSERT_TRUE(column.count(name)) << name;
    }

    std::map<std::string, Score> scores;
    std::ostringstream failures;
    for (std::size_t i = 1; i < lines.size(); ++i) {
      if (lines[i].empty()) continue;
      const std::vector<std::string_view> f = split(lines[i], '\t');
      ASSERT_EQ(f.size(), header.size()) << lines[i];
      const std::string_view expected = f[column["expected_codes"]];
      const AddressMatch& m = search.find(f[column["input"]]);
      bool right = false, wrong = false;
      // A "city:" expectation is right only for a city match whose shared local-government code
      // equals the text after the prefix; any single code is counted wrong.
      if (expected.substr(0, 5) == "city:") {
        right = m.kind == MatchKind::kCity && search.shared(m).jis == expected.substr(5);
        wrong = m.codes.size() == 1;
      } else {
        const std::vector<std::string_view> codes = split(expected, '|');
        auto listed = [&](std::int32_t code) {
          for (const std::string_view c : codes) {
            if (TypedCodeOrNone(c, false) == code) return true;
          }
          return false;
        };
        // Otherwise right needs at least one candidate and every candidate among the '|'-separated
        // codes; wrong is one candidate that is not listed.
        right = !m.codes.empty();
        for (const std::int32_t code : m.codes) right = right && listed(code);
        wrong = m.codes.size() == 1 && !listed(m.codes.front());
      }
      const Verdict verdict = search.check(m, TypedCodeOrNone(f[column["given_code"]], false));
      const bool verdictRight = VerdictName(verdict) == f[column["expected_verdict"]];
      // Each row counts toward its own category and toward "ALL".
      for (const std::string& key : {std::string(f[column["category"]]), std::string("ALL")}) {
        Score& s = scores[key];
        ++s.rows;
        s.right += right;
        s.wrong += wrong;
        s.verdict += verdictRight;
      }
      // Rows with a wrong candidate set or verdict are collected and shown through the trace when
      // a threshold fails.
      if (!right || !verdictRight) {
        failures << "  " << f[column["category"]] << "\t" << f[column["input"]] << "\t" << expected
                 << " -> " << MatchName(m.kind) << " (" << m.codes.size() << " codes), "
                 << VerdictName(verdict) << "\n";
      }
    }

    // Categories in which every row must be right; any other category needs 90 percent.
    const std::string_view whole[] = {"plain",    "no-pref",        "fullwidth",   "spaces",
                                      "building", "county-omitted", "not-in-list", "city-only",
                                      "office",   "vanished-code"};
    for (const auto& [category, s] : scores) {
      SCOPED_TRACE("seed " + std::to_string(seed) + ", " + category + "\n" + failures.str());
      const bool all = category == "ALL";
      bool every = false;
      for (const std::string_view w : whole) every = every || category == w;
      // Overall: at least 97 percent right, 98 percent right verdicts, and at most 2 percent
      // single wrong codes.
      if (all) {
        EXPECT_GE(s.share(s.right), 97.0);
        EXPECT_GE(s.share(s.verdict), 98.0);
        EXPECT_LE(s.share(s.wrong), 2.0);
      } else if (every) {
        EXPECT_EQ(s.right, s.rows);
      } else {
        EXPECT_GE(s.share(s.right), 90.0);
      }
    }
  }
}

}  // namespace
}  // namespace quelbin
