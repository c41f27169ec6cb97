// Loader and writer of zip.dat: see cache_file.h.
#include "data/cache_file.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "data/captions.h"
#include "platform/cp932.h"
#include "platform/numbers.h"
#include "platform/temp_file.h"
#include "platform/text_file.h"

namespace quelbin {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// One line of zip.dat: its end and its commas, found in one walk.
struct ScannedLine {
  std::string_view text;               // without its LF and one CR before it
  bool terminated = false;             // false for a last line cut off before its LF
  std::size_t commas = 0;              // how many the line holds, counted to four
  std::array<std::size_t, 3> comma{};  // where the first three are

  void noteComma(std::size_t at) {
    if (commas < 3) comma[commas] = at;
    if (commas < 4) ++commas;
  }
};

// Scans the line that begins at `p`; returns where the next one begins.
const char* scanLine(const char* p, const char* end, ScannedLine& line) {
  line.commas = 0;
  const auto endLine = [p, &line](const char* lf) {
    auto length = static_cast<std::size_t>(lf - p);
    if (length > 0 && p[length - 1] == '\r') --length;
    line.text = std::string_view(p, length);
    line.terminated = true;
    return lf + 1;
  };
  const char* q = p;
#if defined(__SSE2__)
  // Sixteen bytes at a time where the processor has SSE2 (every x86-64 does);
  // the last few bytes of the file one at a time below.
  const __m128i lfBytes = _mm_set1_epi8('\n');
  const __m128i commaBytes = _mm_set1_epi8(',');
  for (; end - q >= 16; q += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    const auto lf = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lfBytes)));
    auto commas = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, commaBytes)));
    if (lf != 0) commas &= (lf & (~lf + 1)) - 1;  // those before the LF
    for (; commas != 0; commas &= commas - 1) {
      line.noteComma(static_cast<std::size_t>(q - p) +
                     static_cast<unsigned>(__builtin_ctz(commas)));
    }
    if (lf != 0) return endLine(q + __builtin_ctz(lf));
  }
#endif
  for (; q != end; ++q) {
    if (*q == ',') line.noteComma(static_cast<std::size_t>(q - p));
    if (*q == '\n') return endLine(q);
  }
  line.text = std::string_view(p, static_cast<std::size_t>(end - p));
  line.terminated = false;
  return end;
}

// The four fields of a line as SplitFields gives them, where that is plain to
// see: three commas, and no field that begins with a blank or a double quote
// or ends with a blank. False for any other line.
bool splitPlainLine(const ScannedLine& line, std::array<std::string_view, 4>& fields) {
  if (line.commas != 3) return false;
  const std::string_view t = line.text;
  fields[0] = t.substr(0, line.comma[0]);
  fields[1] = t.substr(line.comma[0] + 1, line.comma[1] - line.comma[0] - 1);
  fields[2] = t.substr(line.comma[1] + 1, line.comma[2] - line.comma[1] - 1);
  fields[3] = t.substr(line.comma[2] + 1);
  for (const std::string_view f : fields) {
    if (!f.empty() && (isBlank(f.front()) || f.front() == '"' || isBlank(f.back()))) return false;
  }
  return true;
}

// ParseWholeNumber, with the usual code of one to nine digits read in line.
std::optional<std::int32_t> parseCode(std::string_view text) {
  if (text.empty() || text.size() > 9) return ParseWholeNumber(text);
  std::int32_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return ParseWholeNumber(text);
    value = value * 10 + (c - '0');
  }
  return value;
}

// zip.dat's bytes, decoded a field at a time into one buffer of the list's
// while the line is still in cache. Code page 932 keeps every ASCII byte
// where it stands (no byte pair ends in one of , " CR LF blank or tab, and
// no other byte decodes to ASCII), so cutting the bytes and then decoding
// the pieces gives what decoding the whole file and then cutting it gives.
class Cp932Text {
 public:
  Cp932Text(ZipList& list, std::size_t fileSize)
      : next_(list.reserveText(DecodedCp932Bound(fileSize))) {}

  // Every byte is decoded at most once and gives at most three, so the
  // buffer always has room for what a piece needs.
  std::string_view operator()(std::string_view bytes) {
    const std::string_view text(next_, DecodeCp932Into(bytes, next_));
    next_ += text.size();
    return text;
  }

 private:
  char* next_;
};

// Text that is UTF-8 already, used where it lies.
struct Utf8Text {
  std::string_view operator()(std::string_view text) const { return text; }
};

// Fills `list` from the lines of `body`; `text` turns a piece of a line into
// the text that the list keeps.
template <typename Text>
Status loadBody(ZipList& list, std::string_view body, std::string_view name, StatusLine& status,
                Text&& text) {
  // Room up front for the lines of a file this size (zip.dat's run to about
  // 35 bytes), so that growing the upper bound seldom moves the entries; a
  // count of the lines would read the whole file once more.
  list.reserve(body.size() / 24 + 101);

  // A DOS end-of-file mark (Ctrl-Z) as the very last byte is not text.
  if (!body.empty() && body.back() == '\x1A') body.remove_suffix(1);
  const char* next = body.data();
  const char* const end = next + body.size();
  ScannedLine line;
  std::array<std::string_view, 4> plain;
  std::vector<std::string_view> fields;
  std::string caption;
  std::int32_t count = 0;
  while (next != end) {
    if (count % 100 == 0) {
      LoadingCaption(caption, name, count);
      if (!ReportProgress(status, caption)) {
        list.recreate(0);
        return Status::Stopped();
      }
    }

    next = scanLine(next, end, line);
    std::string_view problem;
    std::optional<std::int32_t> code;
    ZipRecord& entry = list[static_cast<std::size_t>(count)];
    if (!line.terminated) {
      problem = "行末の改行がありません。ファイルが途中で切れています";
    } else if (splitPlainLine(line, plain)) {
      if ((code = parseCode(plain[0]))) {
        entry.Prefecture = text(plain[1]);
        entry.City = text(plain[2]);
        entry.District = text(plain[3]);
      } else {
        problem = "郵便番号が 32 ビットの整数ではありません";
      }
    } else {
      SplitFields(text(line.text), fields);
      if (fields.size() != 4) {
        problem = "項目が 4 つではありません";
      } else if ((code = ParseWholeNumber(fields[0]))) {
        entry.Prefecture = fields[1];
        entry.City = fields[2];
        entry.District = fields[3];
      } else {
        problem = "郵便番号が 32 ビットの整数ではありません";
      }
    }
    if (!problem.empty()) {
      list.recreate(0);
      return Status::Error(LineErrorMessage(name, count + 1L, problem));
    }

    entry.ZipNum = *code;
    ++count;
    if (count > list.upperBound() - 1) list.resize(list.upperBound() + 100);
  }

  status.setCaption(kIdleCaption);
  list.trim(count);
  return Status::Ok();
}

}  // namespace

Status GetZipList(ZipList& list, const std::filesystem::path& path, StatusLine& status) {
  // The temporary zip.dat of a run that was killed while writing it.
  SweepTempFiles(path);
  list.recreate(100);
  MappedFile file;
  if (Status mapped = MapListFile(file, path); !mapped.ok()) {
    list.recreate(0);
    return mapped;
  }
  return loadBody(list, file.bytes(), path.filename().string(), status,
                  Cp932Text(list, file.bytes().size()));
}

Status LoadZipText(ZipList& list, std::string text, std::string_view name, StatusLine& status) {
  list.recreate(100);
  const std::string_view body = list.adopt(std::move(text));
  return loadBody(list, body, name, status, Utf8Text{});
}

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
