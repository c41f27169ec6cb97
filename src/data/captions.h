// Every caption text that the data layer shows while it loads, imports,
// sorts and writes, in one place, and the builders for the numbered ones.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/numbers.h"

namespace quelbin {

// The caption once the table is ready.
inline constexpr std::string_view kIdleCaption = "Quelbin";
// The head that the import's, the sort's and the writer's captions share.
inline constexpr std::string_view kConvertingHead = "CSV変換中・・・ ";
// Shown before the sort starts, and left standing after an empty import.
inline constexpr std::string_view kSortingCaption = "CSV変換中・・・ ソート中";

// "データファイル（zip.dat）読みこみ中・・・0行目"
inline void LoadingCaption(std::string& out, std::string_view fileName, std::int32_t count) {
  out.assign("データファイル（");
  out += fileName;
  out += "）読みこみ中・・・";
  AppendIntText(out, count);
  out += "行目";
}

// The head, a count, and a tail: the import's and the writer's progress.
inline void CountingCaption(std::string& out, std::int32_t count, std::string_view tail) {
  out.assign(kConvertingHead);
  AppendIntText(out, count);
  out += tail;
}

// "CSV変換中・・・ 100行目読みこみ"
inline void ReadingCaption(std::string& out, std::int32_t count) {
  CountingCaption(out, count, "行目読みこみ");
}

// "CSV変換中・・・ ソート中(1/5)"
inline void SortingCaption(std::string& out, std::int32_t position, std::int32_t tableSize) {
  out.assign(kSortingCaption);
  out += '(';
  AppendIntText(out, position);
  out += '/';
  AppendIntText(out, tableSize);
  out += ')';
}

// "CSV変換中・・・ 100行目書きこみ"
inline void WritingCaption(std::string& out, std::int32_t count) {
  CountingCaption(out, count, "行目書きこみ");
}

}  // namespace quelbin
