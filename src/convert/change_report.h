// The report of what changed between two months' lists (data/list_changes.h)
// as rows, for any front end: a row per code that differs, in the columns
// asked for, and the summary's rows, how many codes of each prefecture
// changed in each way. Written in TSV, CSV or JSON Lines as answer rows are
// (AppendFieldRow in answer_row.h).
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "convert/answer_row.h"
#include "data/list_changes.h"

namespace quelbin {

// The report's columns, by the names that --columns takes.
enum class ChangeColumn {
  kCode,        // 123-4567
  kChange,      // added, removed, changed
  kDetail,      // how (ChangeDetailName)
  kOld,         // the areas or offices before, joined by ／
  kNew,         // and after
  kSuccessor,   // a removed code's successors, "123-4567 234-5678"
  kPrefecture,  // shared by its areas or offices
  kCity,
};

// Every column, in the order they are written by default.
std::span<const ChangeColumn> AllChangeColumns();
std::string_view ChangeColumnName(ChangeColumn column);

// Parses a comma-separated list of column names. On an unknown name returns
// nothing and sets `unknown` to it.
std::optional<std::vector<ChangeColumn>> ParseChangeColumns(std::string_view list,
                                                            std::string& unknown);

// The row of `change`, without its line end, and the header of such rows
// (nothing for JSON Lines).
void AppendChangeRow(std::string& out, const CodeChange& change,
                     std::span<const ChangeColumn> columns, OutputFormat format);
void AppendChangeHeader(std::string& out, std::span<const ChangeColumn> columns,
                        OutputFormat format);

// A row of the summary: how many codes of `prefecture` changed as `change`
// and `detail` say.
struct ChangeCount {
  std::string prefecture;
  std::string_view change, detail;
  std::size_t count = 0;
};

// The name the summary's last row gives the whole country.
inline constexpr std::string_view kWholeCountry = "全国";

// The summary of `changes`: a row per prefecture, change and detail that
// occurs, the prefectures in their order (北海道 first; codes whose areas lie
// in several, with an empty prefecture, last), each prefecture's changes in
// the order added, removed, changed and their details in ChangeDetail's
// order; then the whole country's count of all of them (0 when nothing
// changed).
std::vector<ChangeCount> SummarizeChanges(const std::vector<CodeChange>& changes);

// The summary's row (prefecture, change, detail, count; in JSON Lines the
// count a number) and header.
void AppendSummaryRow(std::string& out, const ChangeCount& row, OutputFormat format);
void AppendSummaryHeader(std::string& out, OutputFormat format);

}  // namespace quelbin
