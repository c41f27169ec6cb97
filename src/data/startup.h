// The start-up rules that both front ends share: load zip.dat when it is
// there, otherwise import ken_all.csv and write zip.dat, otherwise report that
// the data are missing.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "data/zip_list.h"
#include "platform/status_line.h"
#include "platform/warnings.h"

namespace quelbin {

// The postal service's download of ken_all.csv, which serves as it came
// when ken_all.csv is absent.
inline constexpr std::string_view kKenAllArchiveName = "ken_all.zip";

// The message shown when neither data file is there.
std::string MissingDataMessage();

// True when `list` holds no record: the single all-empty entry that an empty
// zip.dat or a ken_all.csv without records leaves, so that every code comes
// back without an address.
bool IsEmptyTable(const ZipList& list);

struct StartupOutcome {
  enum class Kind {
    kReady,    // the table is ready (perhaps with a warning)
    kMissing,  // neither zip.dat nor ken_all.csv: show MissingDataMessage()
    kFailed,   // a data file is unreadable or malformed: show `message`
    kStopped,  // the user asked to quit
  };
  Kind kind = Kind::kReady;
  std::string message;  // kFailed: the error
  // kReady: the list was imported but zip.dat could not be written (the
  // warnings said why), so the next start imports it again. The last
  // caption is then the writing's, not the idle one.
  bool unsaved = false;
};

struct StartupOptions {
  // Import ken_all.csv and rewrite zip.dat even when zip.dat loads.
  bool rebuild = false;
  // Told what does not stop the start: why a damaged zip.dat is rebuilt
  // (before the import starts), and why an imported table is not saved.
  Warnings warn;
};

// Fills `list` from the data files in `dir`.
StartupOutcome LoadPostalData(ZipList& list, const std::filesystem::path& dir, StatusLine& status,
                              const StartupOptions& options = {});

}  // namespace quelbin
