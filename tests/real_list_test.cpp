// The postal service's real list, when it lies beside the clone: the import
// must give exactly the known zip.dat, and loading it back the same table.
#include <gtest/gtest.h>

#include <string>

#include "convert/lookup.h"
#include "data/cache_file.h"
#include "data/csv_import.h"
#include "fixtures.h"
#include "platform/cp932.h"
#include "platform/text_file.h"
#include "recording_status_line.h"
#include "temp_dir.h"

namespace quelbin {
namespace {

class RealListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!FileExists(QUELBIN_REAL_KEN_ALL)) {
      GTEST_SKIP() << "the real list is not beside the clone (" << QUELBIN_REAL_KEN_ALL << ")";
    }
  }
};

TEST_F(RealListTest, ImportGivesTheKnownZipDatAndLoadsBackTheSameTable) {
  TempDir dir;
  ZipList imported;
  RecordingStatusLine status;
  ASSERT_TRUE(ConvCSV(imported, QUELBIN_REAL_KEN_ALL, dir / "zip.dat", status).ok());
  ASSERT_EQ(imported.size(), 124825u);
  EXPECT_EQ(Sha256Hex(ReadFile(dir / "zip.dat")),
            "ea51f70a0128467cc6e38fa3295495e966dc75f52735dd65a44bd56eed3a7093");
  EXPECT_EQ(status.captions.back(), "Quelbin");

  ZipList loaded;
  RecordingStatusLine again;
  ASSERT_TRUE(GetZipList(loaded, dir / "zip.dat", again).ok());
  EXPECT_EQ(FirstDifference(imported, loaded), "");

  // 66 records share 452-0961; the search meets the one at index 44 of them
  // in list order (the 45th), not the first.
  const std::string found = ZipToAddress(loaded, 4520961, true, {});
  EXPECT_EQ(found, "452-0961\t愛知県清須市春日西余部");
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(QUELBIN_REAL_KEN_ALL, bytes).ok());
  const std::string text = DecodeCp932(bytes);
  int seen = 0;
  int position = -1;
  for (std::size_t at = text.find("\"4520961\""); at != std::string::npos;
       at = text.find("\"4520961\"", at + 1)) {
    const std::size_t end = text.find('\n', at);
    if (text.substr(at, end - at).find(",\"春日西余部\",") != std::string::npos) position = seen;
    ++seen;
  }
  EXPECT_EQ(seen, 66);
  EXPECT_EQ(position, 44);
}

}  // namespace
}  // namespace quelbin
