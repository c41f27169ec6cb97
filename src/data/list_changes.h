// What changed between two months of the postal service's lists: the codes
// added and removed, the codes whose areas or offices changed and how, and
// where a removed code's areas went. Both months are read as the address
// book reads them (split records merged, readings and names in the UTF-8
// edition's forms), and their names compared in ComparableText's form, so
// that the two editions of one month, or months that write a sign or a
// width differently, show no change.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/book_sources.h"
#include "platform/status.h"

namespace quelbin {

// One month's lists as read: its area list, its business-code list, or both.
struct MonthLists {
  std::optional<AreaTable> areas;
  std::optional<OfficeTable> offices;
};

// Reads the lists that `sources` names. A list that cannot be read, or holds
// a malformed line, stops with its message.
Status ReadMonthLists(const BookSources& sources, MonthLists& month, const BookWarnings& warn);

// `text` in the form that months are compared in: widths made one (ASCII
// and its full-width forms as ASCII, half-width katakana as full-width, the
// ideographic space as a space), the wave dash, the full-width tilde and
// the tilde operator as "~", and the minus signs, hyphens and dashes
// (U+2010 to U+2015, U+2212, U+FE63, U+FF0D) as "-". The prolonged sound
// mark "ー" is a letter of its own and stays.
std::string ComparableText(std::string_view text);

enum class ChangeKind : std::uint8_t { kAdded, kRemoved, kChanged };

// How a code changed. For a changed code, the first that applies:
//   kAreasReplaced, kAreasAdded, kAreasRemoved  an area has no counterpart
//       in the other month (none of the same local government code with
//       the same name or the same reading): by the count of areas, the same,
//       more or fewer
//   kRenamed         every area has its counterpart of the same local
//                    government code and reading; some names differ
//   kReadingChanged  every area has its counterpart; some readings differ
//   kOfficeChanged   the areas are the same, the offices (name, reading,
//                    address) are not
// For a removed code: kMoved when another code now holds one of its areas
// (the same prefecture, city and town, the town without its bracketed note)
// or offices (the same prefecture, city and office name), else kGone.
enum class ChangeDetail : std::uint8_t {
  kNone,  // an added code
  kAreasReplaced,
  kAreasAdded,
  kAreasRemoved,
  kRenamed,
  kReadingChanged,
  kOfficeChanged,
  kMoved,
  kGone,
};

// "added", "removed", "changed"; "areas-replaced", ..., "gone" ("" for kNone).
std::string_view ChangeKindName(ChangeKind kind);
std::string_view ChangeDetailName(ChangeDetail detail);

struct CodeChange {
  std::int32_t code = 0;
  ChangeKind kind = ChangeKind::kChanged;
  ChangeDetail detail = ChangeDetail::kNone;
  // The code's areas (prefecture, city and town as the list writes them) or
  // offices ("name（address）"), each once, in list order, joined by "／";
  // empty in the month that lacks the code.
  std::string before, after;
  // For a removed code, the codes now holding its areas or offices, ascending.
  std::vector<std::int32_t> successors;
  // What all of the code's areas or offices share (the later month's where
  // it has the code), each empty where they differ, and the prefecture's
  // number (the local government code's first two digits, 1 北海道 to 47
  // 沖縄; 0 where the prefecture is not shared).
  std::string prefecture, city;
  int prefectureNumber = 0;
};

// What a code is to a user who kept it since the earlier month.
enum class CodeStatus : std::uint8_t {
  kUnknown,    // in neither month
  kUnchanged,  // the same areas or offices
  kRenamed,    // the same areas written differently (renamed, or a reading changed)
  kChanged,    // other areas or offices
  kRemoved,
  kNew,  // added since the earlier month
};

// "unknown", "unchanged", "renamed", "changed", "removed", "new".
std::string_view CodeStatusName(CodeStatus status);

class ListChanges {
 public:
  // One per code that differs, ascending.
  const std::vector<CodeChange>& changes() const { return changes_; }
  // Which lists both months held, and were compared.
  bool areasCompared() const { return areasCompared_; }
  bool officesCompared() const { return officesCompared_; }
  // Every code of either month among the lists compared, ascending.
  const std::vector<std::int32_t>& codes() const { return codes_; }

  const CodeChange* find(std::int32_t code) const;
  CodeStatus status(std::int32_t code) const;

 private:
  friend ListChanges CompareLists(const MonthLists& before, const MonthLists& after);

  std::vector<CodeChange> changes_;
  std::vector<std::int32_t> codes_;
  bool areasCompared_ = false;
  bool officesCompared_ = false;
};

// Compares the lists that both months hold: the area lists when both have
// one, the business-code lists when both have one.
ListChanges CompareLists(const MonthLists& before, const MonthLists& after);

// Appends the successors as "123-4567 234-5678".
void AppendSuccessors(std::string& out, const std::vector<std::int32_t>& codes);

}  // namespace quelbin
