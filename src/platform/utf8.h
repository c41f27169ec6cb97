// Checking that bytes are well-formed UTF-8.
#pragma once

#include <string_view>

namespace quelbin {

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or
// values past U+10FFFF). With `cutEnd`, a character cut off by the end of
// `text` is allowed, for a prefix of a longer input.
bool IsValidUtf8(std::string_view text, bool cutEnd = false);

// True when `text` holds a byte of 0x80 or more: text beyond ASCII.
bool HasHighByte(std::string_view text);

// True when `text` holds characters beyond ASCII and is well-formed UTF-8
// throughout: text in UTF-8, which code page 932 text practically never is.
bool HasMultibyteUtf8(std::string_view text);

}  // namespace quelbin
