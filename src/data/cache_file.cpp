// Loader and writer of zip.dat: see cache_file.h.
#include "data/cache_file.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "data/captions.h"
#include "platform/cp932.h"
#include "platform/numbers.h"
#include "platform/temp_file.h"
#include "platform/text_file.h"

namespace quelbin {
namespace {

Status loadBody(ZipList& list, std::string_view body, std::string_view name, StatusLine& status);

}  // namespace

Status GetZipList(ZipList& list, const std::filesystem::path& path, StatusLine& status) {
  // The temporary zip.dat of a run that was killed while writing it.
  SweepTempFiles(path);
  list.recreate(100);
  std::string_view text;
  if (Status read = ReadCp932Into(list, path, text); !read.ok()) {
    list.recreate(0);
    return read;
  }
  return loadBody(list, text, path.filename().string(), status);
}

Status LoadZipText(ZipList& list, std::string text, std::string_view name, StatusLine& status) {
  list.recreate(100);
  const std::string_view body = list.adopt(std::move(text));
  return loadBody(list, body, name, status);
}

namespace {

Status loadBody(ZipList& list, std::string_view body, std::string_view name, StatusLine& status) {
  // Room for every line up front, so that growing the upper bound never moves
  // the entries.
  list.reserve(static_cast<std::size_t>(std::count(body.begin(), body.end(), '\n')) + 101);

  LineReader lines(body);
  std::vector<std::string_view> fields;
  std::string caption;
  std::int32_t count = 0;
  while (!lines.atEnd()) {
    if (count % 100 == 0) {
      LoadingCaption(caption, name, count);
      if (!ReportProgress(status, caption)) {
        list.recreate(0);
        return Status::Stopped();
      }
    }

    bool terminated = false;
    const std::string_view line = lines.next(terminated);
    std::string_view problem;
    std::optional<std::int32_t> code;
    if (!terminated) {
      problem = "行末の改行がありません。ファイルが途中で切れています";
    } else {
      SplitFields(line, fields);
      if (fields.size() != 4) {
        problem = "項目が 4 つではありません";
      } else if (!(code = ParseWholeNumber(fields[0]))) {
        problem = "郵便番号が 32 ビットの整数ではありません";
      }
    }
    if (!problem.empty()) {
      const long lineNumber = lines.lineNumber();
      list.recreate(0);
      return Status::Error(LineErrorMessage(name, lineNumber, problem));
    }

    ZipRecord& entry = list[static_cast<std::size_t>(count)];
    entry.ZipNum = *code;
    entry.Prefecture = fields[1];
    entry.City = fields[2];
    entry.District = fields[3];
    ++count;
    if (count > list.upperBound() - 1) list.resize(list.upperBound() + 100);
  }

  status.setCaption(kIdleCaption);
  list.trim(count);
  return Status::Ok();
}

}  // namespace

std::string_view ZipDatCannotHold(std::string_view text) {
  if (text.find(',') != std::string_view::npos) return "カンマがあります";
  if (text.find('"') != std::string_view::npos) return "引用符があります";
  if (text.find_first_of("\r\n") != std::string_view::npos) return "改行があります";
  if (!text.empty() &&
      (text.front() == ' ' || text.front() == '\t' || text.back() == ' ' || text.back() == '\t')) {
    return "前後に空白があります";
  }
  if (text.find("\xEF\xBF\xBD") != std::string_view::npos) {
    return "コードページ 932 として読めないバイトがあります";
  }
  return {};
}

Status WriteZipDat(const ZipList& list, std::int32_t n, const std::filesystem::path& path,
                   StatusLine& status) {
  std::string text;
  std::size_t estimate = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    const ZipRecord& r = list[static_cast<std::size_t>(i)];
    estimate += r.ZipText.size() + r.Prefecture.size() + r.City.size() + r.District.size() + 5;
  }
  text.reserve(estimate);

  std::string caption;
  for (std::int32_t i = 0; i < n; ++i) {
    const ZipRecord& r = list[static_cast<std::size_t>(i)];
    for (const std::string_view field : {r.ZipText, r.Prefecture, r.City, r.District}) {
      const std::string_view why = ZipDatCannotHold(field);
      if (why.empty()) continue;
      return Status::Error(std::string(kZipDatName) + " に書けない項目があります（郵便番号 " +
                           IntToText(r.ZipNum) + ": " + std::string(why) + "）。");
    }
    if (!r.ZipText.empty()) {
      text += r.ZipText;
    } else if (r.ZipNum >= 0 && r.ZipNum <= 9999999) {
      // A loaded entry: the code as the list writes it, leading zeros included.
      const std::string digits = IntToText(r.ZipNum);
      text.append(7 - digits.size(), '0');
      text += digits;
    } else {
      AppendIntText(text, r.ZipNum);
    }
    text += ',';
    text += r.Prefecture;
    text += ',';
    text += r.City;
    text += ',';
    text += r.District;
    text += "\r\n";
    if ((i + 1) % 100 == 0) {
      WritingCaption(caption, i + 1);
      if (!ReportProgress(status, caption)) return Status::Stopped();
    }
  }

  if (Status written = WriteFileAtomically(path, EncodeCp932(text)); !written.ok()) {
    return written;
  }
  status.setCaption(kIdleCaption);
  return Status::Ok();
}

}  // namespace quelbin
