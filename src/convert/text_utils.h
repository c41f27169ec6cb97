// Text utilities for the batch conversion: ReplaceString and SplitString.
// Both give the results of the plain step-by-step definitions (replace the
// first occurrence and search again from the start; cut at every separator)
// in one pass over the text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quelbin {

// `Target` with every occurrence of `FromString` replaced by `ToString`,
// including occurrences that only arise where a replacement joins its
// neighbours ("aabb" without "ab" is ""). `FromString` must not be empty and
// `ToString` must not contain it; otherwise `Target` is returned unchanged.
std::string ReplaceString(std::string_view Target, std::string_view FromString,
                          std::string_view ToString);

// The pieces of `Target` between the separators, in order; always at least
// one, empty pieces kept. An empty `Splitter` returns `Target` whole.
std::vector<std::string> SplitString(std::string_view Target, std::string_view Splitter);

// SplitString without copies: calls `piece` with a view of each piece.
template <typename Fn>
void ForEachPiece(std::string_view Target, std::string_view Splitter, Fn&& piece) {
  if (Splitter.empty()) {
    piece(Target);
    return;
  }
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = Target.find(Splitter, start);
    if (at == std::string_view::npos) break;
    piece(Target.substr(start, at - start));
    start = at + Splitter.size();
  }
  piece(Target.substr(start));
}

}  // namespace quelbin
