// quelbin-cli's report of changes: the lists of an earlier month's folder
// (--changes-since OLD_DIR) compared with those of the data directory, and a
// row written for every code that differs, or the summary's rows. The
// comparison is data/list_changes.h's and the rows convert/change_report.h's;
// this checks the folders, and writes.
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/data_dir_check.h"
#include "cli/messages.h"
#include "cli/modes.h"
#include "cli/output_writer.h"
#include "cli/terminal_status_line.h"
#include "convert/change_report.h"
#include "data/book_sources.h"
#include "data/list_changes.h"
#include "platform/numbers.h"

namespace quelbin {
namespace {

namespace fs = std::filesystem;

// Prefix of the message for a folder that holds neither kind of list; the folder's path is
// appended after it.
constexpr std::string_view kAnyList =
    "no list (ken_all.csv, utf_ken_all.csv, jigyosyo.csv or their .zip) in ";

// Called only where each folder holds at least one kind and the two share none, so each holds
// exactly one kind: an area list means no business-code list.
std::string kindsHeld(const BookSources& sources) {
  return sources.areas ? "only an area list" : "only a business-code list";
}

}  // namespace

// Returns an exit status once its message is on `err`, or nullopt once `changes` holds the
// comparison. OLD_DIR is checked before the data directory, and only messages about OLD_DIR name
// the option.
std::optional<int> CompareMonths(const fs::path& oldDir, const fs::path& dir,
                                 std::string_view option, std::ostream& err, const Warnings& warn,
                                 ListChanges& changes) {
  const std::string named(option);
  if (const std::string problem = DataDirProblem(oldDir); !problem.empty()) {
    PrintMessage(err, named + ": " + problem);
    return kExitMissing;
  }
  const BookSources earlier = FindBookSources(oldDir);
  if (!earlier.areas && !earlier.offices) {
    PrintMessage(err, named + ": " + std::string(kAnyList) + oldDir.string());
    return kExitMissing;
  }
  if (const std::string problem = DataDirProblem(dir); !problem.empty()) {
    PrintMessage(err, problem);
    return kExitMissing;
  }
  const BookSources later = FindBookSources(dir);
  if (!later.areas && !later.offices) {
    PrintMessage(err, std::string(kAnyList) + dir.string() + " to compare " + named + " " +
                          oldDir.string() + " with");
    return kExitMissing;
  }
  // Only the kinds both folders hold are compared. For example, OLD_DIR with both lists and a data
  // directory with only an area list give areas true and offices false.
  const bool areas = earlier.areas && later.areas;
  const bool offices = earlier.offices && later.offices;
  if (!areas && !offices) {
    PrintMessage(err, named + ": nothing to compare: " + oldDir.string() + " holds " +
                          kindsHeld(earlier) + ", " + dir.string() + " " + kindsHeld(later));
    return kExitMissing;
  }
  // A kind held on one side only is a warning, not a stop; the message names the folder that lacks
  // it.
  if (!areas && (earlier.areas || later.areas)) {
    PrintMessage(err, named + ": the area lists are not compared: none in " +
                          (earlier.areas ? dir : oldDir).string());
  }
  if (!offices && (earlier.offices || later.offices)) {
    PrintMessage(err, named + ": the business-code lists are not compared: none in " +
                          (earlier.offices ? dir : oldDir).string());
  }

  // Each folder's sources are copied with the kinds not compared dropped, so ReadMonthLists reads
  // the same kinds from both folders.
  MonthLists before, after;
  for (auto [sources, month] : {std::pair{&earlier, &before}, std::pair{&later, &after}}) {
    BookSources compared = *sources;
    if (!areas) compared.areas.reset();
    if (!offices) compared.offices.reset();
    if (Status read = ReadMonthLists(compared, *month, warn); !read.ok()) {
      // Both folders may hold a list of the same name: the earlier one is named.
      PrintMessage(err, month == &before ? named + " " + oldDir.string() + ": " + read.message()
                                         : read.message());
      return kExitData;
    }
  }
  // `changes` is assigned only here, after both folders are read, so a failed run leaves it as the
  // caller passed it.
  changes = CompareLists(before, after);
  return std::nullopt;
}

UsageError FinishChanges(CliOptions& options) {
  // An empty changesSince is reported as --summary's error, since --summary has no meaning without
  // it.
  if (options.changesSince.empty()) return "--summary needs --changes-since OLD_DIR";
  if (!options.files.empty()) {
    return "--changes-since reads no input, so takes no FILE ('" + options.files.front() + "')";
  }
  if (UsageError clash = CheckOutputSettings(options.stream)) return clash;
  // The summary's columns are fixed, so a column list is refused there rather than ignored.
  if (options.columnList) {
    if (options.summary) {
      return "--columns does not combine with --summary (its columns are "
             "prefecture,change,detail,count)";
    }
    std::string unknown;
    const auto columns = ParseChangeColumns(*options.columnList, unknown);
    if (!columns) {
      return "unknown column '" + unknown +
             "' in --columns (with --changes-since choose from "
             "code,change,detail,old,new,successor,prefecture,city)";
    }
    options.changeColumns = *columns;
  } else {
    // With no --columns, every change column is written, in AllChangeColumns' order.
    const auto all = AllChangeColumns();
    options.changeColumns.assign(all.begin(), all.end());
  }
  return std::nullopt;
}

int RunChanges(const CliRun& run) {
  const CliOptions& options = run.options;
  std::ostream& err = run.err;
  // The status line shows only when standard error is a terminal and --quiet is not given.
  TerminalStatusLine status(err, run.errIsTerminal && !options.quiet);
  const fs::path dir = options.dataDir.empty() ? "." : options.dataDir;
  ListChanges changes;
  if (const auto stopped = CompareMonths(options.changesSince, dir, "--changes-since", err,
                                         WarningsTo(status, err), changes)) {
    return *stopped;
  }

  const BookStream::Settings& s = options.stream;
  // The writer gets only the encoding and line settings; the format is applied by the Append
  // functions that fill `row`.
  OutputWriter writer(
      run.out, OutputWriter::Settings{s.outputCp932, s.bom, s.replace, s.crlf, s.lineBuffered});
  writer.start();
  std::string row;
  std::string failedRow;  // what names the row that code page 932 cannot hold
  std::size_t line = 0;
  // Writes `row` as the next numbered row. A false from endRow without a write failure means a
  // character that code page 932 cannot hold, so `name` is kept for the message.
  const auto put = [&](std::string_view name) {
    writer.beginRow(++line);
    if (!writer.encode(writer.text(), row)) writer.markUnheld();
    if (writer.endRow()) return true;
    if (!writer.writeFailed()) failedRow = name;
    return false;
  };
  bool written = true;
  // JSON output gets no header row even with --header.
  if (s.header && s.format != OutputFormat::kJson) {
    row.clear();
    if (options.summary) {
      AppendSummaryHeader(row, s.format);
    } else {
      AppendChangeHeader(row, options.changeColumns, s.format);
    }
    written = put("the header");
  }
  if (options.summary) {
    for (const ChangeCount& count : SummarizeChanges(changes.changes())) {
      // The first failed row stops the loop; the rows before it stay written.
      if (!written) break;
      row.clear();
      AppendSummaryRow(row, count, s.format);
      written = put("the summary of " + count.prefecture);
    }
  } else {
    std::string code;
    for (const CodeChange& change : changes.changes()) {
      if (!written) break;
      row.clear();
      AppendChangeRow(row, change, options.changeColumns, s.format);
      code.clear();
      // The hyphenated code names the row in a message if code page 932 cannot hold it.
      AppendHyphenatedCode(code, change.code);
      written = put("the row of " + code);
    }
  }
  // Flushed only when every row was written, so the error reported is the first one.
  if (written) written = writer.flush();
  // A write failure and an unheld character both end with kExitInput; only the message tells them
  // apart.
  if (!written) {
    PrintMessage(err, writer.writeFailed() ? writer.writeError()
                                           : failedRow +
                                                 ": a character that code page 932 cannot hold "
                                                 "(--replace writes '?' instead)");
    return kExitInput;
  }
  return kExitOk;
}

}  // namespace quelbin
