// The zip.dat loader on any bytes: it loads or names the damaged line, and a
// table it loaded, written back and loaded again, is the same table.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "data/cache_file.h"
#include "fuzz_support.h"

namespace {

constexpr std::size_t kMaxInput = 64 * 1024;

bool sameTable(const quelbin::ZipList& a, const quelbin::ZipList& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const quelbin::ZipRecord& x = a[i];
    const quelbin::ZipRecord& y = b[i];
    if (x.ZipNum != y.ZipNum || x.Prefecture != y.Prefecture || x.City != y.City ||
        x.District != y.District) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quelbin;
  if (size > kMaxInput) return -1;
  const auto& dir = fuzz::ScratchDir();
  const auto input = dir / "zip.dat";
  fuzz::WriteBytes(input, std::string_view(reinterpret_cast<const char*>(data), size));

  NullStatusLine status;
  ZipList list;
  const Status loaded = GetZipList(list, input, status);
  if (!loaded.ok()) {
    // A refusal names the file and the line, and leaves the empty table.
    FUZZ_CHECK_MSG(
        fuzz::Contains(loaded.message(), "zip.dat") && fuzz::Contains(loaded.message(), " 行目"),
        loaded.message());
    FUZZ_CHECK(list.size() == 1 && list[0].ZipNum == 0 && list[0].Prefecture.empty());
    return 0;
  }

  const auto output = dir / "written" / "zip.dat";
  std::filesystem::create_directories(output.parent_path());
  std::filesystem::remove(output);
  const auto n = static_cast<std::int32_t>(list.size());
  const bool empty = list.size() == 1 && list[0].ZipNum == 0 && list[0].Prefecture.empty() &&
                     list[0].City.empty() && list[0].District.empty();
  if (empty) return 0;
  const Status written = WriteZipDat(list, n, output, status);
  if (!written.ok()) {
    // A table the format cannot hold is refused with a reason, never written.
    FUZZ_CHECK_MSG(!written.message().empty() && !std::filesystem::exists(output),
                   written.message());
    return 0;
  }
  ZipList again;
  const Status reloaded = GetZipList(again, output, status);
  FUZZ_CHECK_MSG(reloaded.ok(), reloaded.message());
  FUZZ_CHECK(sameTable(list, again));
  return 0;
}
