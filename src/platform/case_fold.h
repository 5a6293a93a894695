#pragma once

// Full Unicode case folding (the default folding of the Unicode character
// database, "ß" to "ss" included) of UTF-8 text, over ICU. Two texts that
// differ only in case fold to the same bytes.

#include <string>
#include <string_view>

namespace tallyrin::casefold {

// Appends `text` case-folded. ASCII folds to its lower case; bytes that are
// not UTF-8 are copied unchanged.
void foldInto(std::string& out, std::string_view text);

} // namespace tallyrin::casefold
