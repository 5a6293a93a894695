#pragma once

// Text helpers of the Smart Filter's query builder. The repeat of a text is
// Repeat in core/string_helpers.h.

#include <string>
#include <string_view>
#include <vector>

namespace tallyrin::jobs {

// The values of a "|"-separated list, in order and unchanged: "A|B|" gives A, B
// and the empty text; a text without "|" (the empty text too) is one value. Each
// value is bound as one parameter; none is ever put into SQL text.
std::vector<std::string> splitwaarde(std::string_view text);

// The text with only the digits, the letters A-Z and a-z and the blank kept, in
// order; every other character (accented letters and line breaks too) dropped.
// May be empty. Safe as a double-quoted alias.
std::string sColnaam(std::string_view text);

} // namespace tallyrin::jobs
