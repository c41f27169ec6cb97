// Start-up rules: see startup.h.
#include "data/startup.h"

#include <optional>

#include "data/cache_file.h"
#include "data/csv_import.h"
#include "platform/archive_file.h"
#include "platform/cp932.h"
#include "platform/text_file.h"

namespace quelbin {
namespace {

StartupOutcome outcome(StartupOutcome::Kind kind, std::string message = {}) {
  StartupOutcome o;
  o.kind = kind;
  o.message = std::move(message);
  return o;
}

StartupOutcome fromStatus(const Status& s) {
  if (s.stopped()) return outcome(StartupOutcome::Kind::kStopped);
  if (!s.ok()) return outcome(StartupOutcome::Kind::kFailed, s.message());
  return outcome(StartupOutcome::Kind::kReady);
}

// ConvCSV on the member ken_all.csv of the postal service's archive, read in
// place: the same reading, sort and writer, so the same zip.dat.
Status convArchive(ZipList& list, const std::filesystem::path& archive,
                   const std::filesystem::path& zipDatPath, StatusLine& status, bool* tableReady) {
  if (tableReady) *tableReady = false;
  std::string bytes;
  if (Status read = ReadArchiveMember(archive, kKenAllName, bytes); !read.ok()) {
    list.recreate(0);
    return read;
  }
  const std::string name = archive.filename().string() + " 内の " + std::string(kKenAllName);
  return ConvCSVText(list, DecodeCp932(bytes), name, zipDatPath, status, tableReady);
}

}  // namespace

std::string MissingDataMessage() {
  std::string text(kKenAllName);
  text += "が存在しません。";
  text += "\r\n";
  text += "郵政省のサイトからダウンロードしてください。";
  return text;
}

bool IsEmptyTable(const ZipList& list) {
  return list.size() == 1 && list[0].ZipNum == 0 && list[0].Prefecture.empty() &&
         list[0].City.empty() && list[0].District.empty();
}

StartupOutcome LoadPostalData(ZipList& list, const std::filesystem::path& dir, StatusLine& status,
                              const StartupOptions& options) {
  const auto zipDat = FindDataFile(dir, kZipDatName);
  const auto kenAllFile = FindDataFile(dir, kKenAllName);
  // A downloaded ken_all.zip serves as it came when ken_all.csv is absent.
  const auto kenAll = kenAllFile ? kenAllFile : FindDataFile(dir, kKenAllArchiveName);
  const bool archive = kenAll && !kenAllFile;

  if (zipDat && !options.rebuild) {
    const Status loaded = GetZipList(list, *zipDat, status);
    if (loaded.ok() || loaded.stopped() || !kenAll) return fromStatus(loaded);
    if (options.warn) {
      options.warn(loaded.message() + "\r\n" +
                   std::string(archive ? kKenAllArchiveName : kKenAllName) + " から " +
                   std::string(kZipDatName) + " を作り直します。");
    }
  } else if (!kenAll) {
    if (zipDat) return fromStatus(GetZipList(list, *zipDat, status));
    return outcome(StartupOutcome::Kind::kMissing);
  }

  // Write over the file that was found, so that a cache named in another
  // case is replaced rather than joined by a second one.
  const std::filesystem::path target = zipDat ? *zipDat : dir / kZipDatName;
  bool tableReady = false;
  const Status imported = archive ? convArchive(list, *kenAll, target, status, &tableReady)
                                  : ConvCSV(list, *kenAll, target, status, &tableReady);
  if (!imported.ok() && !imported.stopped() && tableReady) {
    if (options.warn) {
      options.warn(imported.message() + "\r\n変換はできますが、" + std::string(kZipDatName) +
                   " は保存されませんでした。");
    }
    StartupOutcome ready = outcome(StartupOutcome::Kind::kReady);
    ready.unsaved = true;
    return ready;
  }
  return fromStatus(imported);
}

}  // namespace quelbin
