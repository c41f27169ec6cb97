// Text utilities: see text_utils.h.
#include "convert/text_utils.h"

namespace quelbin {

std::string ReplaceString(std::string_view Target, std::string_view FromString,
                          std::string_view ToString) {
  if (FromString.empty() || ToString.find(FromString) != std::string_view::npos) {
    return std::string(Target);
  }
  std::string out;
  out.reserve(Target.size());
  if (FromString.size() == 1) {
    // A single character cannot reappear at a join, since ToString lacks it.
    const char c = FromString[0];
    for (char t : Target) {
      if (t == c) {
        out += ToString;
      } else {
        out += t;
      }
    }
    return out;
  }

  // `out` never holds an occurrence. Characters go onto it one at a time,
  // and an occurrence can then only be a suffix; since all occurrences have
  // the same length, the first to end is the first to start, which is the
  // one the step-by-step definition replaces. The replacement's characters
  // are fed through again, as they can complete a new occurrence.
  std::string pending;  // characters still to feed, last one first
  std::size_t next = 0;
  const std::size_t f = FromString.size();
  for (;;) {
    char c;
    if (!pending.empty()) {
      c = pending.back();
      pending.pop_back();
    } else if (next < Target.size()) {
      c = Target[next++];
    } else {
      break;
    }
    out += c;
    if (out.size() >= f && std::string_view(out).substr(out.size() - f) == FromString) {
      out.resize(out.size() - f);
      pending.append(ToString.rbegin(), ToString.rend());
    }
  }
  return out;
}

std::vector<std::string> SplitString(std::string_view Target, std::string_view Splitter) {
  std::vector<std::string> pieces;
  ForEachPiece(Target, Splitter, [&](std::string_view p) { pieces.emplace_back(p); });
  return pieces;
}

}  // namespace quelbin
