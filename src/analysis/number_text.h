#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tallyrin::analysis {

// The significant digits of SQLite's own text of a real number: the text a
// family result cell holds, so that 3512.34 summed reads "3512.34".
inline constexpr int kSqliteTextDigits = 15;

// Locale-free text of a double: a point, no grouping, no exponent, the
// shortest digits that read back to the same value.
std::string plainNumber(double value);

// The number a text begins with: blanks, then an optional sign, digits with a
// point as decimal separator and an optional exponent; reading stops at the
// first character that cannot continue it ("12,50" reads as 12). Nothing when
// the text does not begin with a number or it is out of range.
std::optional<double> leadingNumber(std::string_view text);

} // namespace tallyrin::analysis
