// The postal service's lists for the address book: see book_sources.h.
#include "data/book_sources.h"

#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "data/town_name.h"
#include "platform/archive_file.h"
#include "platform/cp932.h"
#include "platform/file_hash.h"
#include "platform/text_file.h"

namespace quelbin {
namespace fs = std::filesystem;

namespace {

// One file that may hold a list: the name to look for in the folder and, for an archive, the list
// inside it; member is empty for a plain file.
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

// Stats each candidate that is present and keeps the one modified last, in nanoseconds. The
// comparison is strict, so on a tie the earlier entry in the array wins, which gives the
// preference order. A file that cannot be stat'ed is skipped, and nullopt means no candidate was
// found.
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
    source.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 +
                     static_cast<std::int64_t>(st.st_mtim.tv_nsec);
    if (!best || source.mtimeNs > best->mtimeNs) best = std::move(source);
  }
  return best;
}

// ---- text forms ----

constexpr char32_t kHalfWidthKana[] = {
    0x3002, 0x300C, 0x300D, 0x3001, 0x30FB, 0x30F2, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9,
    0x30E3, 0x30E5, 0x30E7, 0x30C3, 0x30FC, 0x30A2, 0x30A4, 0x30A6, 0x30A8, 0x30AA, 0x30AB,
    0x30AD, 0x30AF, 0x30B1, 0x30B3, 0x30B5, 0x30B7, 0x30B9, 0x30BB, 0x30BD, 0x30BF, 0x30C1,
    0x30C4, 0x30C6, 0x30C8, 0x30CA, 0x30CB, 0x30CC, 0x30CD, 0x30CE, 0x30CF, 0x30D2, 0x30D5,
    0x30D8, 0x30DB, 0x30DE, 0x30DF, 0x30E0, 0x30E1, 0x30E2, 0x30E4, 0x30E6, 0x30E8, 0x30E9,
    0x30EA, 0x30EB, 0x30EC, 0x30ED, 0x30EF, 0x30F3, 0x309B, 0x309C};  // U+FF61 to U+FF9F

// The katakana with a voiced mark composed onto `base`, or 0.
char32_t composeVoiced(char32_t base, bool semi) {
  // The H row (U+30CF to U+30DB in steps of three) takes either mark: the voiced form is base + 1
  // and the semi-voiced is base + 2, so U+30CF becomes U+30D0 or U+30D1. Any other base takes only
  // the voiced mark.
  const bool hRow = base >= 0x30CF && base <= 0x30DB && (base - 0x30CF) % 3 == 0;
  if (semi) return hRow ? base + 2 : 0;
  if (hRow) return base + 1;
  // The K, S and T rows up to U+30C1 sit at even offsets from U+30AB, and their voiced forms are
  // the next code point. U+30C4, U+30C6 and U+30C8 lie past a small letter, so they are listed one
  // by one.
  if ((base >= 0x30AB && base <= 0x30C1 && (base - 0x30AB) % 2 == 0) || base == 0x30C4 ||
      base == 0x30C6 || base == 0x30C8) {
    return base + 1;
  }
  // Three bases whose voiced forms lie elsewhere in the block. Any other base, including the 0
  // that widenInto passes when nothing was just written, composes to nothing.
  switch (base) {
    case 0x30A6:
      return 0x30F4;
    case 0x30EF:
      return 0x30F7;
    case 0x30F2:
      return 0x30FA;
    default:
      return 0;
  }
}

// Writes one, two or three bytes; every value the widening passes in is below U+10000.
void putUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// True when `text` holds ASCII or half-width katakana (EF BD A1 to EF BE 9F).
bool needsWidening(std::string_view text) {
  // Any ASCII byte at all, even a digit, means the text needs widening. An EF lead followed by BD
  // A1 to BD BF covers U+FF61 to U+FF7F, and one followed by BE 80 to BE 9F covers U+FF80 to
  // U+FF9F. The check i + 2 < size makes sure both trailing bytes exist.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) return true;
    if (b == 0xEF && i + 2 < text.size()) {
      const auto b1 = static_cast<unsigned char>(text[i + 1]);
      const auto b2 = static_cast<unsigned char>(text[i + 2]);
      if ((b1 == 0xBD && b2 >= 0xA1) || (b1 == 0xBE && b2 <= 0x9F)) return true;
    }
  }
  return false;
}

// ASCII becomes full width: a hyphen becomes U+2212, a space U+3000, and printable bytes move to
// U+FF01 upward ('A', 0x41, becomes U+FF21). Control bytes and DEL are copied unchanged.
void widenInto(std::string& out, std::string_view text) {
  out.clear();
  char32_t last = 0;  // the katakana just written, for a voiced mark to join
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      last = 0;
      ++i;
      if (b == '-') {
        putUtf8(out, 0x2212);
      } else if (b == ' ') {
        putUtf8(out, 0x3000);
      } else if (b > 0x20 && b < 0x7F) {
        putUtf8(out, 0xFF00 + (b - 0x20));
      } else {
        out += static_cast<char>(b);
      }
      continue;
    }
    if (b == 0xEF && i + 2 < text.size()) {
      const auto b1 = static_cast<unsigned char>(text[i + 1]);
      const auto b2 = static_cast<unsigned char>(text[i + 2]);
      // The EF lead of a three-byte sequence fixes the top four bits at F, so the code point is
      // rebuilt from the low six bits of each trailing byte. For example, EF BD B1 gives (0x3D <<
      // 6 | 0x31) | 0xF000 = 0xFF71, which reads table slot 0x10.
      const char32_t cp = ((b1 & 0x3Fu) << 6 | (b2 & 0x3Fu)) | 0xF000;
      if (cp >= 0xFF61 && cp <= 0xFF9F) {
        i += 3;
        const char32_t wide = kHalfWidthKana[cp - 0xFF61];
        if (wide == 0x309B || wide == 0x309C) {
          if (const char32_t composed = composeVoiced(last, wide == 0x309C); composed != 0) {
            // Every widened katakana is at least U+0800, so the one just written takes three bytes
            // and can be cut off and replaced by its composed form. Setting last to 0 stops a
            // second mark from composing again; a mark with nothing to join is written as a
            // character of its own.
            out.resize(out.size() - 3);
            putUtf8(out, composed);
            last = 0;
            continue;
          }
        }
        putUtf8(out, wide);
        last = wide;
        continue;
      }
    }
    // Any other character passes through whole.
    std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    length = std::min(length, text.size() - i);
    out.append(text.substr(i, length));
    i += length;
    last = 0;
  }
}

constexpr std::string_view kWaveDash = "\xEF\xBD\x9E";   // U+FF5E
constexpr std::string_view kMinusWide = "\xEF\xBC\x8D";  // U+FF0D

// A quick scan, so that names without either character are returned as views with no copy.
bool needsNormalizing(std::string_view text) {
  return text.find(kWaveDash) != std::string_view::npos ||
         text.find(kMinusWide) != std::string_view::npos;
}

// Both replacements are three bytes, like the characters they replace, so the length never changes
// and stepping three bytes past every EF lead keeps the search on character boundaries.
void normalizeInto(std::string& out, std::string_view text) {
  out.assign(text);
  for (std::size_t at = 0; (at = out.find("\xEF", at)) != std::string::npos;) {
    std::string_view here(out.data() + at, std::min<std::size_t>(3, out.size() - at));
    if (here == kWaveDash) {
      out.replace(at, 3, "\xE3\x80\x9C");  // U+301C
    } else if (here == kMinusWide) {
      out.replace(at, 3, "\xE2\x88\x92");  // U+2212
    }
    at += 3;
  }
}

// The field as the UTF-8 edition has it, in the arena only where it changes.
class Forms {
 public:
  // scratch_ is reused across calls. A field that needs no change is returned as the same view, so
  // the results point either into the source text or into the arena; both must outlive the records
  // that use them.
  explicit Forms(TextArena& arena) : arena_(arena) {}
  std::string_view reading(std::string_view text) {
    if (!needsWidening(text)) return text;
    widenInto(scratch_, text);
    return arena_.keep(scratch_);
  }
  std::string_view name(std::string_view text) {
    if (!needsNormalizing(text)) return text;
    normalizeInto(scratch_, text);
    return arena_.keep(scratch_);
  }

 private:
  TextArena& arena_;
  std::string scratch_;
};

// ---- lines ----

std::optional<std::int32_t> sevenDigits(std::string_view text) {
  // Exactly seven ASCII digits; leading zeros are kept as written, so "0000000" is code 0, and the
  // largest value, 9999999, fits easily in 32 bits.
  if (text.size() != 7) return std::nullopt;
  std::int32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::optional<std::uint8_t> smallNumber(std::string_view text) {
  if (text.size() != 1 || text[0] < '0' || text[0] > '9') return std::nullopt;
  return static_cast<std::uint8_t>(text[0] - '0');
}

std::string fieldProblem(std::size_t fieldNumber, std::string_view what) {
  return std::to_string(fieldNumber) + " 番目の項目が" + std::string(what);
}

// The full-width parentheses take three bytes each in UTF-8, hence the step of three. Only the
// counts matter: "（あ（い）" has two opens and one close, so it is still open.
bool parenOpen(std::string_view town) {
  std::size_t opens = 0, closes = 0;
  for (std::size_t at = 0; (at = town.find("（", at)) != std::string_view::npos; at += 3) ++opens;
  for (std::size_t at = 0; (at = town.find("）", at)) != std::string_view::npos; at += 3) ++closes;
  return opens > closes;
}

// The pieces are copied into new arena space rather than extended in place, so earlier views of a
// or b stay valid.
std::string_view concat(TextArena& arena, std::string_view a, std::string_view b) {
  char* out = arena.allocate(a.size() + b.size());
  std::copy(a.begin(), a.end(), out);
  std::copy(b.begin(), b.end(), out + a.size());
  return {out, a.size() + b.size()};
}

std::string_view dropBom(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  return text;
}

std::string unclosedWarning(std::string_view name, long line) {
  return std::string(name) + " の " + std::to_string(line) +
         " 行目: 「（」が閉じないまま郵便番号が変わるため、この行は結合せずにそのまま使います。";
}

}  // namespace

std::string BookSource::displayName() const {
  std::string name = path.filename().string();
  if (archive()) name += " 内の " + member;
  return name;
}

BookSources FindBookSources(const fs::path& dir) {
  BookSources sources;
  sources.areas = newest(dir, kAreaCandidates);
  sources.offices = newest(dir, kOfficeCandidates);
  return sources;
}

// For an archive, the hash is taken over the archive file itself and not over the list read out of
// it; in both cases it describes the file found on disk.
Status ReadBookSource(const BookSource& source, std::string& bytes, std::string& sha256) {
  if (!source.archive()) {
    if (Status read = ReadWholeFile(source.path, bytes); !read.ok()) return read;
    sha256 = Sha256OfBytes(bytes);
    return Status::Ok();
  }
  if (Status hashed = Sha256OfFile(source.path, sha256); !hashed.ok()) return hashed;
  return ReadArchiveMember(source.path, source.member, bytes);
}

std::string WidenReading(std::string_view text) {
  std::string out;
  widenInto(out, text);
  return out;
}

std::string NormalizeName(std::string_view text) {
  std::string out;
  normalizeInto(out, text);
  return out;
}

namespace {

// The layout of one of the postal service's lists, as far as reading checks
// it: how many fields, which holds the code, and from which on every field is
// a single digit (the flags).
struct ListLayout {
  std::size_t fields;
  std::size_t codeField;
  std::size_t flagsFrom;
};

// Calls `take(fields, code, lineNumber)` for every non-empty line of `text`
// whose fields fit `layout`. The first line that does not stops the reading
// with an error naming `name` and the line.
template <typename Take>
Status readListLines(std::string_view text, std::string_view name, const ListLayout& layout,
                     Take&& take) {
  // Blank lines are skipped but still counted, so the line numbers in errors and in records match
  // the file. The code is checked before the flags, and take runs only on a line that passed every
  // check, so the code and every flag field can be dereferenced without a further test. The lines
  // before a bad one have already been taken, which is why callers clear their records on error.
  LineReader lines(dropBom(text));
  std::vector<std::string_view> fields;
  while (!lines.atEnd()) {
    bool terminated = false;
    const std::string_view line = lines.next(terminated);
    if (line.empty()) continue;
    SplitFields(line, fields);
    std::optional<std::int32_t> code;
    std::string problem;
    if (fields.size() != layout.fields) {
      problem = "項目が " + std::to_string(layout.fields) + " 個ではありません";
    } else if (!(code = sevenDigits(fields[layout.codeField]))) {
      problem = "郵便番号（" + std::to_string(layout.codeField + 1) +
                " 番目の項目）が 7 桁の数字ではありません";
    } else {
      for (std::size_t f = layout.flagsFrom; f < layout.fields && problem.empty(); ++f) {
        if (!smallNumber(fields[f]))
          problem = fieldProblem(f + 1, " 0 から 9 の数字ではありません");
      }
    }
    if (!problem.empty()) return Status::Error(LineErrorMessage(name, lines.lineNumber(), problem));
    take(fields, *code, lines.lineNumber());
  }
  return Status::Ok();
}

}  // namespace

Status ParseAreaText(std::string_view text, SourceEdition edition, std::string_view name,
                     AreaTable& table, const BookWarnings& warn) {
  // Only the code-page edition splits a long town over several lines. A line continues the record
  // before it when that record's "（" is still open and the line has the same code.
  const bool split = edition == SourceEdition::kKenAll;
  auto& records = table.records;
  records.clear();
  records.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);

  bool open = false;              // the last record's "（" is not closed yet
  std::string_view firstReading;  // the last record's first reading, as published
  const Status read =
      readListLines(text, name, ListLayout{15, 2, 9},
                    [&](const std::vector<std::string_view>& fields, std::int32_t code, long line) {
                      // The continuation lines repeat the reading on some lines and not on others,
                      // so a reading is appended only when it differs from the first line's
                      // reading as published. Whether the record is still open is then worked out
                      // again from the joined town.
                      if (split && open && !records.empty() && records.back().code == code) {
                        // A continuation of a split record.
                        AreaRecord& r = records.back();
                        r.town = concat(table.texts, r.town, fields[8]);
                        if (fields[5] != firstReading)
                          r.townKana = concat(table.texts, r.townKana, fields[5]);
                        open = parenOpen(r.town);
                        return;
                      }
                      // A new record arriving while the previous one is still open means that one
                      // never closed; the warning names the line where it began, and it is kept
                      // unjoined.
                      if (split && open && warn) warn(unclosedWarning(name, records.back().line));

                      AreaRecord& r = records.emplace_back();
                      r.code = code;
                      r.codeText = fields[2];
                      r.jis = fields[0];
                      r.oldCode = fields[1];
                      r.prefectureKana = fields[3];
                      r.cityKana = fields[4];
                      r.townKana = fields[5];
                      r.prefecture = fields[6];
                      r.city = fields[7];
                      r.town = fields[8];
                      // Fields 9 to 14 were already checked as single digits by readListLines, so
                      // dereferencing here cannot fail.
                      for (std::size_t f = 0; f < 6; ++f) r.flags[f] = *smallNumber(fields[9 + f]);
                      r.line = line;
                      firstReading = fields[5];
                      open = split && parenOpen(r.town);
                    });
  // A failed read drops every record, including the ones already taken, so no partial list is left
  // behind.
  if (!read.ok()) {
    records.clear();
    return read;
  }
  // The last record in the file can still be open when the text ends, and no following line will
  // report it.
  if (split && open && warn) warn(unclosedWarning(name, records.back().line));

  // The text forms are applied only after the joining, so a joined town is widened and normalized
  // as a whole, and CleanTownName sees the converted city, town and reading.
  Forms forms(table.texts);
  for (AreaRecord& r : records) {
    r.prefectureKana = forms.reading(r.prefectureKana);
    r.cityKana = forms.reading(r.cityKana);
    r.townKana = forms.reading(r.townKana);
    r.prefecture = forms.name(r.prefecture);
    r.city = forms.name(r.city);
    r.town = forms.name(r.town);
    const CleanTown clean = CleanTownName(r.city, r.town, r.townKana, table.texts);
    r.cleanTown = clean.town;
    r.note = clean.note;
    r.cleanTownKana = clean.reading;
  }
  return Status::Ok();
}

// Office lines are never joined, so each field is converted while it is read. Fields 10 to 12 were
// checked as single digits before take runs.
Status ParseOfficeText(std::string_view text, std::string_view name, OfficeTable& table) {
  auto& records = table.records;
  records.clear();
  records.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  Forms forms(table.texts);
  const Status read =
      readListLines(text, name, ListLayout{13, 7, 10},
                    [&](const std::vector<std::string_view>& fields, std::int32_t code, long line) {
                      OfficeRecord& r = records.emplace_back();
                      r.code = code;
                      r.codeText = fields[7];
                      r.jis = fields[0];
                      r.officeKana = forms.reading(fields[1]);
                      r.office = forms.name(fields[2]);
                      r.prefecture = forms.name(fields[3]);
                      r.city = forms.name(fields[4]);
                      r.town = forms.name(fields[5]);
                      r.street = forms.name(fields[6]);
                      r.oldCode = fields[8];
                      r.postOffice = forms.name(fields[9]);
                      r.kind = *smallNumber(fields[10]);
                      r.multiple = *smallNumber(fields[11]);
                      r.change = *smallNumber(fields[12]);
                      r.line = line;
                    });
  if (!read.ok()) records.clear();
  return read;
}

namespace {

// The list's text in UTF-8, kept by `arena`. A plain file is mapped, not
// copied; code page 932 is decoded straight into the arena.
Status readText(const BookSource& source, TextArena& arena, std::string_view& text,
                std::string& sha256) {
  // An archive member is read into a string that the arena then takes over. A plain file is
  // mapped, touched in with populate, hashed, and held alive by the arena, so every view into it
  // stays valid as long as the table does.
  std::string_view bytes;
  if (source.archive()) {
    std::string member;
    if (Status read = ReadBookSource(source, member, sha256); !read.ok()) return read;
    bytes = arena.adopt(std::move(member));
  } else {
    auto file = std::make_shared<MappedFile>();
    if (Status opened = file->open(source.path); !opened.ok()) return opened;
    file->populate();
    bytes = file->bytes();
    sha256 = Sha256OfBytes(bytes);
    arena.keepAlive(file);
  }
  if (source.edition == SourceEdition::kUtfKenAll) {
    text = bytes;
  } else {
    // Decoding code page 932 can change the byte count, so the arena buffer is sized by the bound
    // and the text is cut to the length the decoder actually wrote.
    char* out = arena.allocate(DecodedCp932Bound(bytes.size()));
    text = std::string_view(out, DecodeCp932Into(bytes, out));
  }
  return Status::Ok();
}

}  // namespace

Status ReadAreaSource(const BookSource& source, AreaTable& table, std::string& sha256,
                      const BookWarnings& warn) {
  std::string_view text;
  if (Status read = readText(source, table.texts, text, sha256); !read.ok()) return read;
  return ParseAreaText(text, source.edition, source.displayName(), table, warn);
}

Status ReadOfficeSource(const BookSource& source, OfficeTable& table, std::string& sha256) {
  std::string_view text;
  if (Status read = readText(source, table.texts, text, sha256); !read.ok()) return read;
  return ParseOfficeText(text, source.displayName(), table);
}

}  // namespace quelbin
