// The postal lists' fields in the forms that the UTF-8 edition of the area
// list writes: readings with half-width katakana and ASCII widened, names
// with two full-width signs replaced (WidenReading and NormalizeName in
// book_sources.h), made for a whole list at once.
#pragma once

#include <string>
#include <string_view>

#include "data/text_arena.h"

namespace quelbin {

// The field as the UTF-8 edition has it, in the arena only where it changes.
class FieldForms {
 public:
  explicit FieldForms(TextArena& arena) : arena_(arena) {}
  std::string_view reading(std::string_view text);
  std::string_view name(std::string_view text);

 private:
  TextArena& arena_;
  std::string scratch_;
};

}  // namespace quelbin
