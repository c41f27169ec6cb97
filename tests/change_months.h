// Two months of small lists, before and after a set of changes of every
// kind (tests/data/changes): the earlier month as the postal service ships
// its code page 932 lists in .zip archives, the later one as the UTF-8 area
// list and the plain business-code list.
#pragma once

#include <filesystem>
#include <string>

#include "fixtures.h"
#include "platform/cp932.h"
#include "temp_dir.h"
#include "zip_writer.h"

namespace quelbin {

inline std::string ChangesFixture(const char* name) {
  return ReadFile(std::filesystem::path(QUELBIN_TEST_DATA) / "changes" / name);
}

// UTF-8 text in code page 932 with CR LF, as the lists lie on disk.
inline std::string AsShipped(const std::string& utf8) {
  std::string crlf;
  for (const char c : utf8) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return EncodeCp932(crlf);
}

// Writes the months into `dir`/before and `dir`/after; false on failure.
inline bool WriteChangeMonths(const TempDir& dir) {
  namespace fs = std::filesystem;
  fs::create_directory(dir / "before");
  fs::create_directory(dir / "after");
  const bool zipped =
      WriteZip(dir / "before" / "ken_all.zip",
               {{"KEN_ALL.CSV", AsShipped(ChangesFixture("before_ken_all.txt"))}}) &&
      WriteZip(dir / "before" / "jigyosyo.zip",
               {{"JIGYOSYO.CSV", AsShipped(ChangesFixture("before_jigyosyo.txt"))}});
  dir.write("after/utf_ken_all.csv", ChangesFixture("after_utf_ken_all.csv"));
  dir.write("after/JIGYOSYO.CSV", AsShipped(ChangesFixture("after_jigyosyo.txt")));
  return zipped && fs::exists(dir / "after" / "JIGYOSYO.CSV");
}

}  // namespace quelbin
