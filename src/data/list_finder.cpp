// Finding the lists in a folder: see FindBookSources in book_sources.h.
#include <sys/stat.h>

#include <utility>

#include "data/book_sources.h"
#include "platform/text_file.h"

namespace quelbin {
namespace fs = std::filesystem;

namespace {

// A file name to look for in the folder, the list's edition, and the list to read from inside that
// file when it is an archive; `member` is empty for a plain file.
struct Candidate {
  SourceEdition edition;
  std::string_view file;    // the name in the directory
  std::string_view member;  // the list inside, for an archive
};

// In order of preference when two were modified at the same time.
constexpr Candidate kAreaCandidates[] = {
    {SourceEdition::kUtfKenAll, "utf_ken_all.csv", ""},
    {SourceEdition::kUtfKenAll, "utf_ken_all.zip", "utf_ken_all.csv"},
    {SourceEdition::kKenAll, "ken_all.csv", ""},
    {SourceEdition::kKenAll, "ken_all.zip", "ken_all.csv"},
};
constexpr Candidate kOfficeCandidates[] = {
    {SourceEdition::kJigyosyo, "jigyosyo.csv", ""},
    {SourceEdition::kJigyosyo, "jigyosyo.zip", "jigyosyo.csv"},
};

template <std::size_t N>
std::optional<BookSource> newest(const fs::path& dir, const Candidate (&candidates)[N]) {
  std::optional<BookSource> best;
  for (const Candidate& c : candidates) {
    const auto path = FindDataFile(dir, c.file);
    if (!path) continue;
    struct stat st {};
    if (::stat(path->c_str(), &st) != 0) continue;
    BookSource source;
    source.edition = c.edition;
    source.path = *path;
    source.member = c.member;
    source.size = static_cast<std::uintmax_t>(st.st_size);
    // Seconds and nanoseconds are joined into one count, so two files written within the same
    // second still compare by their fractions.
    source.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 +
                     static_cast<std::int64_t>(st.st_mtim.tv_nsec);
    if (!best || source.mtimeNs > best->mtimeNs) best = std::move(source);
  }
  return best;
}

}  // namespace

// For an archive the member is added, giving "ken_all.zip 内の ken_all.csv"; the readers pass this
// as the name in their line errors.
std::string BookSource::displayName() const {
  std::string name = path.filename().string();
  if (archive()) name += " 内の " + member;
  return name;
}

// The two lists are chosen independently, so a folder may yield either one, both or neither.
BookSources FindBookSources(const fs::path& dir) {
  BookSources sources;
  sources.areas = newest(dir, kAreaCandidates);
  sources.offices = newest(dir, kOfficeCandidates);
  return sources;
}

}  // namespace quelbin
