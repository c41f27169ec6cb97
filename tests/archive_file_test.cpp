// The archive reader opens libarchive on first use: a library that is
// missing or is not libarchive is named in the reason, and quelbin-cli loads
// libarchive only for a run that reads an archive.
#include "platform/archive_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "fixtures.h"
#include "platform/cp932.h"
#include "temp_dir.h"
#include "zip_writer.h"

namespace quelbin {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

TEST(ArchiveLibraryTest, NamesWhatIsWrongWithTheLibrary) {
  EXPECT_EQ(ArchiveLibraryProblem(kArchiveLibrary), "");
  EXPECT_THAT(ArchiveLibraryProblem("libquelbin-absent.so.1"),
              AllOf(HasSubstr("libquelbin-absent.so.1"), HasSubstr("読みこめません")));
  // A library that loads but is not libarchive.
  EXPECT_THAT(ArchiveLibraryProblem("libm.so.6"),
              AllOf(HasSubstr("libm.so.6"), HasSubstr("archive_read_new"),
                    HasSubstr("archive_entry_size")));
}

// What quelbin-cli writes, standard error included, with the dynamic
// loader's list of the libraries it loads (LD_DEBUG=files).
std::string runWithLoaderLog(const TempDir& dir, const std::string& input) {
  dir.write("input.txt", input);
  const std::string command = "LD_DEBUG=files '" + std::string(QUELBIN_CLI_PATH) + "' -d '" +
                              dir.path().string() + "' '" + (dir / "input.txt").string() + "' 2>&1";
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    EXPECT_EQ(::pclose(p), 0) << out;
  }
  return out;
}

TEST(ArchiveLibraryTest, OnlyARunThatReadsAnArchiveLoadsLibarchive) {
  TempDir onZipDat;
  onZipDat.write("zip.dat", EncodeCp932("1000001,東京都,千代田区,千代田\r\n"));
  const std::string plain = runWithLoaderLog(onZipDat, "100-0001\n");
  EXPECT_THAT(plain, HasSubstr("100-0001\t東京都千代田区千代田\n"));
  EXPECT_THAT(plain, HasSubstr("libc.so.6"));  // the loader's log is there
  EXPECT_THAT(plain, Not(HasSubstr("libarchive")));

  TempDir onArchive;
  ASSERT_TRUE(WriteZip(
      onArchive / "ken_all.zip",
      {{"KEN_ALL.CSV", EncodeCp932(KenAllLine("1000001", "東京都", "千代田区", "千代田"))}}));
  const std::string zipped = runWithLoaderLog(onArchive, "100-0001\n");
  EXPECT_THAT(zipped, HasSubstr("100-0001\t東京都千代田区千代田\n"));
  EXPECT_THAT(zipped, HasSubstr(kArchiveLibrary));
}

}  // namespace
}  // namespace quelbin
