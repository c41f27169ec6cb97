// quelbin-cli's legacy lines: the window's lines from zip.dat (imported from
// ken_all.csv or ken_all.zip when it is missing, damaged or --rebuild asks),
// streamed by StreamConverter.
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "cli/cli.h"
#include "cli/data_dir_check.h"
#include "cli/fd_stream.h"
#include "cli/input_files.h"
#include "cli/messages.h"
#include "cli/modes.h"
#include "cli/stream_converter.h"
#include "cli/terminal_status_line.h"
#include "data/book_sources.h"
#include "data/cache_file.h"
#include "data/csv_import.h"
#include "data/startup.h"
#include "platform/text_file.h"

namespace quelbin {
namespace {

// Why the data directory offers neither data file, when there is more to
// say than the missing-data message: the directory itself (see
// DataDirProblem), or a data file's name taken by something that is not a
// regular file.
std::string missingCause(const std::filesystem::path& dir) {
  if (std::string problem = DataDirProblem(dir); !problem.empty()) return problem;
  std::error_code ec;
  for (const std::string_view name : {kZipDatName, kKenAllName}) {
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
      const std::string found = entry.path().filename().string();
      if (SameNameIgnoringCase(found, name))
        return (dir / found).string() + " is not a regular file";
    }
  }
  return {};
}

// The table holds nothing when zip.dat or ken_all.csv is empty: every code
// is then not found, which deserves a word once.
void warnIfEmpty(const ZipList& list, const std::filesystem::path& dir, std::ostream& err) {
  if (!IsEmptyTable(list)) return;
  const auto zipDat = FindDataFile(dir, kZipDatName);
  const auto kenAll = FindDataFile(dir, kKenAllName);
  std::error_code ec;
  if (zipDat && std::filesystem::file_size(*zipDat, ec) == 0) {
    PrintMessage(err, zipDat->string() + " is empty: no code is found" +
                          (kenAll ? "; --rebuild imports " + kenAll->string() + " again" : ""));
  } else if (kenAll) {
    PrintMessage(err, kenAll->string() + " holds no records: no code is found");
  }
}

// The names of the lists in `dir` that the address book reads, joined by
// " and "; empty when there are none.
std::string bookListNames(const std::filesystem::path& dir) {
  const BookSources sources = FindBookSources(dir);
  std::string names;
  for (const auto& source : {sources.areas, sources.offices}) {
    if (!source) continue;
    if (!names.empty()) names += " and ";
    names += source->path.filename().string();
  }
  return names;
}

// zip.dat is kept as it is; but when a list beside it is newer, the legacy
// lines answer from an older month than the richer answers do, which
// deserves a word once.
void warnIfListNewer(const std::filesystem::path& dir, std::ostream& err) {
  const auto zipDat = FindDataFile(dir, kZipDatName);
  if (!zipDat) return;
  std::error_code ec;
  const auto cacheTime = std::filesystem::last_write_time(*zipDat, ec);
  if (ec) return;
  auto newer = [&](const std::optional<std::filesystem::path>& list) {
    std::error_code listEc;
    return list && std::filesystem::last_write_time(*list, listEc) > cacheTime && !listEc;
  };
  const auto kenAll = FindDataFile(dir, kKenAllName);
  const auto kenAllZip = FindDataFile(dir, kKenAllArchiveName);
  const auto source = newer(kenAll) ? kenAll : newer(kenAllZip) ? kenAllZip : std::nullopt;
  if (source) {
    PrintMessage(err, source->filename().string() + " is newer than " +
                          zipDat->filename().string() +
                          ", which these answers come from; --rebuild imports it");
    return;
  }
  const BookSources lists = FindBookSources(dir);
  if (lists.areas && newer(lists.areas->path)) {
    PrintMessage(err, lists.areas->path.filename().string() + " is newer than " +
                          zipDat->filename().string() +
                          ", which these answers come from (the richer answers' options use "
                          "it); to bring zip.dat up to date, put the same month's " +
                          std::string(kKenAllName) + " or " + std::string(kKenAllArchiveName) +
                          " here and run with --rebuild");
  }
}

// Loads the table; returns the exit status when the run cannot go on.
std::optional<int> loadData(ZipList& list, const CliRun& run) {
  const CliOptions& options = run.options;
  std::ostream& err = run.err;
  TerminalStatusLine status(err, run.errIsTerminal && !options.quiet);
  const std::filesystem::path dir = options.dataDir.empty() ? "." : options.dataDir;

  StartupOptions startup;
  startup.rebuild = options.rebuild;
  startup.warn = WarningsTo(status, err);
  if (options.rebuild && !FindDataFile(dir, kKenAllName) &&
      !FindDataFile(dir, kKenAllArchiveName) && FindDataFile(dir, kZipDatName)) {
    PrintMessage(err, "--rebuild: neither " + std::string(kKenAllName) + " nor " +
                          std::string(kKenAllArchiveName) + " in " + dir.string() +
                          "; the existing zip.dat is used as it is");
  }

  const StartupOutcome outcome = LoadPostalData(list, dir, status, startup);
  status.clear();
  switch (outcome.kind) {
    case StartupOutcome::Kind::kReady:
      warnIfEmpty(list, dir, err);
      warnIfListNewer(dir, err);
      return std::nullopt;
    case StartupOutcome::Kind::kMissing:
      if (const std::string lists = bookListNames(dir); !lists.empty()) {
        PrintMessage(err, "the legacy lines need " + std::string(kKenAllName) + " (or " +
                              std::string(kKenAllArchiveName) + ") or " + std::string(kZipDatName) +
                              ", which " + dir.string() +
                              " does not hold; the richer answers' options (--columns, --all, "
                              "--format, --csv-column, ...) answer from " +
                              lists + " there");
        return kExitMissing;
      }
      PrintMessage(err, MissingDataMessage());
      if (const std::string cause = missingCause(dir); !cause.empty()) PrintMessage(err, cause);
      return kExitMissing;
    case StartupOutcome::Kind::kFailed:
    case StartupOutcome::Kind::kStopped:
      PrintMessage(err, outcome.message.empty() ? "loading the data stopped" : outcome.message);
      return kExitData;
  }
  return kExitData;
}

}  // namespace

int RunLegacyLines(const CliRun& run) {
  ZipList list;
  if (const auto status = loadData(list, run)) return *status;

  StreamConverter conv(list, run.options.lines, run.out);
  const auto failed = ConvertInputs(
      run.options.files, run.in, run.err,
      [&](std::streambuf& buf, const std::string&, bool) -> std::optional<int> {
        if (!conv.convert(buf)) {
          PrintMessage(run.err, WriteFailureMessage(run.out));
          return kExitInput;
        }
        return std::nullopt;
      },
      [&] { conv.flush(); });
  if (failed) return *failed;
  if (!conv.flush()) {
    PrintMessage(run.err, WriteFailureMessage(run.out));
    return kExitInput;
  }
  return kExitOk;
}

}  // namespace quelbin
