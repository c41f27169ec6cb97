// The sample list committed with the program (an excerpt of the real one)
// through the real paths: the import must give exactly the known zip.dat,
// which loads back to the same table, and the command line converts through
// it as the window's batch conversion does. Runs in every clone.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "cli/cli.h"
#include "convert/batch.h"
#include "data/cache_file.h"
#include "data/csv_import.h"
#include "fixtures.h"
#include "platform/status_line.h"
#include "temp_dir.h"

namespace quelbin {
namespace {

TEST(SampleListTest, ImportGivesTheKnownZipDatWhichLoadsBackTheSameTable) {
  TempDir dir;
  ZipList imported;
  NullStatusLine status;
  ASSERT_TRUE(ConvCSV(imported, QUELBIN_SAMPLE_KEN_ALL, dir / "zip.dat", status).ok());
  const std::string zipDat = ReadFile(dir / "zip.dat");
  EXPECT_EQ(std::count(zipDat.begin(), zipDat.end(), '\n'), 591);
  EXPECT_EQ(zipDat.size(), 32398u);
  EXPECT_EQ(Sha256Hex(zipDat), "159f53f8a8c1b21264389b64074aa2f3ba77600441a7072b2b5bb7936caccd1c");

  ZipList loaded;
  ASSERT_TRUE(GetZipList(loaded, dir / "zip.dat", status).ok());
  EXPECT_EQ(FirstDifference(imported, loaded), "");
}

TEST(SampleListTest, CommandLineConvertsAsTheWindowDoes) {
  TempDir dir;
  dir.write("ken_all.csv", ReadFile(QUELBIN_SAMPLE_KEN_ALL));
  const std::string input = "100-0001\n0600042\n452-0961\n1000000\n9999999\n";
  std::istringstream in(input);
  std::ostringstream out;
  std::ostringstream err;
  ASSERT_EQ(runCli({"-d", dir.path().string()}, in, out, err), 0) << err.str();
  EXPECT_EQ(out.str(),
            "100-0001\t東京都千代田区千代田\n"
            "060-0042\t北海道札幌市中央区大通西（１～１９丁目）\n"
            "452-0961\t愛知県清須市春日定ノ割\n"
            "100-0000\t東京都千代田区以下に掲載がない場合\n"
            "999-9999\t\n");

  // The start-up above wrote zip.dat; the window's conversion over it.
  ZipList list;
  NullStatusLine status;
  ASSERT_TRUE(GetZipList(list, dir / "zip.dat", status).ok());
  std::string expected =
      ConvertBatch("100-0001\r\n0600042\r\n452-0961\r\n1000000\r\n9999999", list, OutputOptions{});
  std::erase(expected, '\r');
  EXPECT_EQ(out.str(), expected);
}

}  // namespace
}  // namespace quelbin
