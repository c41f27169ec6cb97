// Parsing the area list: see ParseAreaText in book_sources.h.
#include <algorithm>
#include <string>
#include <vector>

#include "data/book_sources.h"
#include "data/list_lines.h"
#include "data/text_forms.h"
#include "data/town_name.h"

namespace quelbin {

namespace {

// True when the town holds more full-width "（" than "）": for "大通（１", 1 > 0, so open. Each bracket
// is 3 bytes of UTF-8, so each search resumes just past its match.
bool parenOpen(std::string_view town) {
  std::size_t opens = 0, closes = 0;
  for (std::size_t at = 0; (at = town.find("（", at)) != std::string_view::npos; at += 3) ++opens;
  for (std::size_t at = 0; (at = town.find("）", at)) != std::string_view::npos; at += 3) ++closes;
  return opens > closes;
}

// Joins the two views into new storage from the arena, so the result lives as long as the arena
// does and outlives both inputs.
std::string_view concat(TextArena& arena, std::string_view a, std::string_view b) {
  char* out = arena.allocate(a.size() + b.size());
  std::copy(a.begin(), a.end(), out);
  std::copy(b.begin(), b.end(), out + a.size());
  return {out, a.size() + b.size()};
}

std::string unclosedWarning(std::string_view name, long line) {
  return std::string(name) + " の " + std::to_string(line) +
         " 行目: 「（」が閉じないまま郵便番号が変わるため、この行は結合せずにそのまま使います。";
}

}  // namespace

// Records are joined only for the kKenAll edition. In it, a town whose "（" is still open continues
// on following lines with the same postal code.
Status ParseAreaText(std::string_view text, SourceEdition edition, std::string_view name,
                     AreaTable& table, const BookWarnings& warn) {
  const bool split = edition == SourceEdition::kKenAll;
  auto& records = table.records;
  records.clear();
  records.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);

  bool open = false;              // the last record's "（" is not closed yet
  std::string_view firstReading;  // the last record's first reading, as published
  const Status read =
      ReadListLines(text, name, ListLayout{15, 2, 9},
                    [&](const std::vector<std::string_view>& fields, std::int32_t code, long line) {
                      // A continuation appends its town to the record before. Its reading is
                      // appended only when it differs from the first line's, so a repeated reading
                      // is not doubled. Whether the record is still open is then judged on the
                      // joined town.
                      if (split && open && !records.empty() && records.back().code == code) {
                        // A continuation of a split record.
                        AreaRecord& r = records.back();
                        r.town = concat(table.texts, r.town, fields[8]);
                        if (fields[5] != firstReading)
                          r.townKana = concat(table.texts, r.townKana, fields[5]);
                        open = parenOpen(r.town);
                        return;
                      }
                      // The code changed while a "（" was open: the earlier record is left as it
                      // stands, with a warning naming its line, and this line starts a new record.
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
                      for (std::size_t f = 0; f < 6; ++f) r.flags[f] = *SmallNumber(fields[9 + f]);
                      r.line = line;
                      firstReading = fields[5];
                      open = split && parenOpen(r.town);
                    });
  // On failure the table is left empty rather than half-filled.
  if (!read.ok()) {
    records.clear();
    return read;
  }
  // A record still open when the text ends gets the same warning.
  if (split && open && warn) warn(unclosedWarning(name, records.back().line));

  // The readings and names are rewritten only after every join, so joining and bracket counting
  // work on the text as published.
  FieldForms forms(table.texts);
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

}  // namespace quelbin
