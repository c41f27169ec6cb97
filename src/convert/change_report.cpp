// The report of what changed, as rows: see change_report.h.
#include "convert/change_report.h"

#include <algorithm>
#include <array>
#include <map>
#include <tuple>
#include <utility>

#include "platform/numbers.h"

namespace quelbin {
namespace {

// Maps each column to its --columns name; ChangeColumnName and ParseChangeColumns both read it, so
// the names parsed and the header written agree.
constexpr std::array<std::pair<ChangeColumn, std::string_view>, 8> kColumns = {{
    {ChangeColumn::kCode, "code"},
    {ChangeColumn::kChange, "change"},
    {ChangeColumn::kDetail, "detail"},
    {ChangeColumn::kOld, "old"},
    {ChangeColumn::kNew, "new"},
    {ChangeColumn::kSuccessor, "successor"},
    {ChangeColumn::kPrefecture, "prefecture"},
    {ChangeColumn::kCity, "city"},
}};

// The default columns in the enum's order; AllChangeColumns returns a span over this static array.
constexpr std::array kAll = {
    ChangeColumn::kCode, ChangeColumn::kChange,    ChangeColumn::kDetail,     ChangeColumn::kOld,
    ChangeColumn::kNew,  ChangeColumn::kSuccessor, ChangeColumn::kPrefecture, ChangeColumn::kCity};

// The summary's four field names, used for each row's fields and for the header, so the two line
// up.
constexpr std::array<std::string_view, 4> kSummaryNames = {"prefecture", "change", "detail",
                                                           "count"};

}  // namespace

std::span<const ChangeColumn> AllChangeColumns() { return kAll; }

std::string_view ChangeColumnName(ChangeColumn column) {
  for (const auto& [c, name] : kColumns) {
    if (c == column) return name;
  }
  return {};
}

std::optional<std::vector<ChangeColumn>> ParseChangeColumns(std::string_view list,
                                                            std::string& unknown) {
  std::vector<ChangeColumn> columns;
  for (;;) {
    const std::size_t comma = list.find(',');
    const std::string_view name = list.substr(0, comma);
    // Same rules as ParseColumns: an empty name, as from an empty list or a trailing comma, is
    // unknown, and repeats are kept.
    const auto found = std::find_if(kColumns.begin(), kColumns.end(),
                                    [&](const auto& c) { return c.second == name; });
    if (found == kColumns.end()) {
      unknown = std::string(name);
      return std::nullopt;
    }
    columns.push_back(found->first);
    if (comma == std::string_view::npos) return columns;
    list.remove_prefix(comma + 1);
  }
}

void AppendChangeRow(std::string& out, const CodeChange& change,
                     std::span<const ChangeColumn> columns, OutputFormat format) {
  // The code and successor texts are built once into locals before the loop because each field
  // holds a string_view of them; they must live until AppendFieldRow has written the row.
  std::string code, successors;
  AppendHyphenatedCode(code, change.code);
  AppendSuccessors(successors, change.successors);
  std::vector<RowField> fields;
  fields.reserve(columns.size());
  for (const ChangeColumn c : columns) {
    std::string_view text;
    switch (c) {
      case ChangeColumn::kCode:
        text = code;
        break;
      case ChangeColumn::kChange:
        text = ChangeKindName(change.kind);
        break;
      case ChangeColumn::kDetail:
        text = ChangeDetailName(change.detail);
        break;
      case ChangeColumn::kOld:
        text = change.before;
        break;
      case ChangeColumn::kNew:
        text = change.after;
        break;
      case ChangeColumn::kSuccessor:
        text = successors;
        break;
      case ChangeColumn::kPrefecture:
        text = change.prefecture;
        break;
      case ChangeColumn::kCity:
        text = change.city;
        break;
    }
    // One field per column in the order asked, repeats included, each carrying the column's name
    // with its text.
    fields.push_back(RowField{ChangeColumnName(c), text});
  }
  AppendFieldRow(out, format, fields);
}

void AppendChangeHeader(std::string& out, std::span<const ChangeColumn> columns,
                        OutputFormat format) {
  std::vector<RowField> fields;
  // Only the names matter for the header, so every field's text is empty.
  for (const ChangeColumn c : columns) fields.push_back(RowField{ChangeColumnName(c), {}});
  AppendFieldNames(out, format, fields);
}

std::vector<ChangeCount> SummarizeChanges(const std::vector<CodeChange>& changes) {
  // (prefecture's place, prefecture, change, detail) -> count; a prefecture
  // not shared goes last.
  using Key = std::tuple<int, std::string, ChangeKind, ChangeDetail>;
  std::map<Key, std::size_t> counts;
  for (const CodeChange& c : changes) {
    // A change with no single prefecture takes place 100, sorting after every prefecture numbered
    // below that; the map's tuple order then gives prefecture, then kind, then detail in enum
    // order.
    const int place = c.prefecture.empty() ? 100 : c.prefectureNumber;
    // E.g. two codes removed and one added in one prefecture make two keys counted 2 and 1, whose
    // rows come in ChangeKind's order.
    ++counts[Key{place, c.prefecture, c.kind, c.detail}];
  }
  std::vector<ChangeCount> rows;
  for (const auto& [key, count] : counts) {
    rows.push_back(ChangeCount{std::get<1>(key), ChangeKindName(std::get<2>(key)),
                               ChangeDetailName(std::get<3>(key)), count});
  }
  // The whole-country row counts every change, so with no changes the summary is this one row with
  // count 0.
  rows.push_back(ChangeCount{std::string(kWholeCountry), {}, {}, changes.size()});
  return rows;
}

void AppendSummaryRow(std::string& out, const ChangeCount& row, OutputFormat format) {
  // The count's text lives in a local because its field holds a view of it; the field's true flag
  // is what makes it a number in JSON Lines.
  const std::string count = std::to_string(row.count);
  const RowField fields[] = {{kSummaryNames[0], row.prefecture},
                             {kSummaryNames[1], row.change},
                             {kSummaryNames[2], row.detail},
                             {kSummaryNames[3], count, true}};
  AppendFieldRow(out, format, fields);
}

void AppendSummaryHeader(std::string& out, OutputFormat format) {
  // Default-built fields with only their names set; their text stays empty.
  RowField fields[kSummaryNames.size()];
  for (std::size_t i = 0; i < kSummaryNames.size(); ++i) fields[i].name = kSummaryNames[i];
  AppendFieldNames(out, format, fields);
}

}  // namespace quelbin
