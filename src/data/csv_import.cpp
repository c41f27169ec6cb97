// The import of ken_all.csv: see csv_import.h.
#include "data/csv_import.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "data/cache_file.h"
#include "data/captions.h"
#include "data/quick_sort.h"
#include "platform/cp932.h"
#include "platform/numbers.h"
#include "platform/text_file.h"
#include "platform/utf8.h"

namespace quelbin {
namespace {

constexpr std::size_t kFieldCount = 15;

Status readBody(ZipList& list, std::string_view body, std::string_view name, StatusLine& status,
                std::int32_t& n, std::string* unwritable);

// What follows the reading of `n` records: the sort, then zip.dat, unless
// a record that zip.dat cannot hold was read (`unwritable` says which): the
// table then answers as read, and no cache is written that would answer
// otherwise after a restart.
Status sortAndWrite(ZipList& list, std::int32_t n, const std::filesystem::path& zipDatPath,
                    StatusLine& status, bool* tableReady, const std::string& unwritable) {
  if (!ReportProgress(status, kSortingCaption)) return Status::Stopped();
  if (Status sorted = QuickSort(list, 0, list.upperBound(), status); !sorted.ok()) return sorted;

  if (tableReady) *tableReady = true;
  if (!unwritable.empty()) return Status::Error(unwritable);
  if (n == 0) return Status::Ok();
  return WriteZipDat(list, n, zipDatPath, status);
}

// Why the item `item` of `line`, as the field reader delivered it, cannot go
// to zip.dat as it is; empty when it can.
std::string_view unholdable(std::string_view line, std::string_view item) {
  const std::string_view why = ZipDatCannotHold(item);
  if (!why.empty()) return why;
  // A quoted item that a doubled quote ended early: the reader kept only the
  // part before it.
  const std::size_t end = static_cast<std::size_t>(item.data() - line.data()) + item.size();
  if (end + 1 < line.size() && line[end] == '"' && line[end + 1] == '"') {
    return "二重の引用符（\"\"）があり、その先が読めません";
  }
  return {};
}

}  // namespace

Status ReadKenAllText(ZipList& list, std::string text, std::string_view name, StatusLine& status,
                      std::int32_t& n, std::string* unwritable) {
  list.recreate(100);
  const std::string_view body = list.adopt(std::move(text));
  return readBody(list, body, name, status, n, unwritable);
}

Status ConvCSVText(ZipList& list, std::string text, std::string_view name,
                   const std::filesystem::path& zipDatPath, StatusLine& status, bool* tableReady) {
  if (tableReady) *tableReady = false;
  std::int32_t n = 0;
  std::string unwritable;
  if (Status parsed = ReadKenAllText(list, std::move(text), name, status, n, &unwritable);
      !parsed.ok()) {
    return parsed;
  }
  return sortAndWrite(list, n, zipDatPath, status, tableReady, unwritable);
}

namespace {

Status readBody(ZipList& list, std::string_view body, std::string_view name, StatusLine& status,
                std::int32_t& n, std::string* unwritable) {
  list.reserve(static_cast<std::size_t>(std::count(body.begin(), body.end(), '\n')) + 202);

  LineReader lines(body);
  std::vector<std::string_view> fields;
  std::string caption;
  n = 0;
  while (!lines.atEnd()) {
    bool terminated = false;
    const std::string_view line = lines.next(terminated);
    if (line.empty()) continue;
    SplitFields(line, fields);
    std::string_view problem;
    std::optional<std::int32_t> code;
    if (fields.size() != kFieldCount) {
      problem = "項目が 15 個ではありません";
    } else if (!(code = ParseWholeNumber(fields[2]))) {
      problem = "郵便番号（3 番目の項目）が 32 ビットの整数ではありません";
    }
    if (!problem.empty()) {
      const long lineNumber = lines.lineNumber();
      list.recreate(0);
      n = 0;
      return Status::Error(LineErrorMessage(name, lineNumber, problem));
    }

    if (unwritable && unwritable->empty()) {
      for (const std::size_t f : {std::size_t{2}, std::size_t{6}, std::size_t{7}, std::size_t{8}}) {
        const std::string_view why = unholdable(line, fields[f]);
        if (why.empty()) continue;
        *unwritable = LineErrorMessage(name, lines.lineNumber(),
                                       std::to_string(f + 1) + " 番目の項目に" + std::string(why) +
                                           "。" + std::string(kZipDatName) + " には書けません");
        break;
      }
    }

    ZipRecord& entry = list[static_cast<std::size_t>(n)];
    entry.ZipNum = *code;
    entry.ZipText = fields[2];
    entry.Prefecture = fields[6];
    entry.City = fields[7];
    entry.District = fields[8];
    ++n;
    if (n % 100 == 0) {
      ReadingCaption(caption, n);
      if (!ReportProgress(status, caption)) {
        list.recreate(0);
        return Status::Stopped();
      }
    }
    if (n > list.upperBound()) list.resize(n + 100);
  }

  list.trim(n);
  return Status::Ok();
}

}  // namespace

Status ConvCSV(ZipList& list, const std::filesystem::path& csvPath,
               const std::filesystem::path& zipDatPath, StatusLine& status, bool* tableReady) {
  if (tableReady) *tableReady = false;
  list.recreate(100);
  std::string_view body;
  // The postal service's UTF-8 edition under this name would read as
  // mojibake: it belongs under its own name, where the address book reads it.
  const auto notUtf8 = [&](std::string_view bytes) {
    if (!HasMultibyteUtf8(bytes)) return Status::Ok();
    return Status::Error(csvPath.filename().string() +
                         " は UTF-8 版の一覧（utf_ken_all.csv）のようです。この名前で読める"
                         "のはコードページ 932（Shift_JIS）版の ken_all.csv だけです。"
                         "utf_ken_all.csv という名前で置いてください。");
  };
  if (Status read = ReadCp932Into(list, csvPath, body, notUtf8); !read.ok()) {
    list.recreate(0);
    return read;
  }
  std::int32_t n = 0;
  std::string unwritable;
  if (Status parsed = readBody(list, body, csvPath.filename().string(), status, n, &unwritable);
      !parsed.ok()) {
    return parsed;
  }
  return sortAndWrite(list, n, zipDatPath, status, tableReady, unwritable);
}

}  // namespace quelbin
