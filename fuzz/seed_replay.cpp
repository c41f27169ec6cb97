// The main() of a fuzz target's seed replay (seed_tests.cmake): feeds the
// target every file of the directories and files named on the command line,
// in name order, after the empty input that libFuzzer always tries first.
// A broken invariant aborts, which fails the test; each seed's name is
// printed before it runs, so that the failure names it.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
  std::vector<std::filesystem::path> seeds;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path named(argv[i]);
    std::error_code ec;
    if (!std::filesystem::is_directory(named, ec)) {
      seeds.push_back(named);
      continue;
    }
    for (const auto& entry : std::filesystem::directory_iterator(named, ec)) {
      if (entry.is_regular_file()) seeds.push_back(entry.path());
    }
    if (ec) {
      std::fprintf(stderr, "cannot list %s: %s\n", named.c_str(), ec.message().c_str());
      return 1;
    }
  }
  // A wrong path must not pass as a replay of nothing.
  if (seeds.empty()) {
    std::fprintf(stderr, "no seeds found\n");
    return 1;
  }
  std::sort(seeds.begin(), seeds.end());

  const std::uint8_t none = 0;
  std::printf("seed: (empty input)\n");
  std::fflush(stdout);
  LLVMFuzzerTestOneInput(&none, 0);
  for (const std::filesystem::path& seed : seeds) {
    std::ifstream in(seed, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "cannot open %s\n", seed.c_str());
      return 1;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::printf("seed: %s (%zu bytes)\n", seed.c_str(), bytes.size());
    std::fflush(stdout);
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
  std::printf("%zu seeds replayed\n", seeds.size());
  return 0;
}
