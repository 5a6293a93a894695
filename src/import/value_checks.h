#pragma once

// Whether a value read from an auditfile fits the column it is stored in: an
// amount that is a number, a date that is a calendar date. The readers store
// what they must either way and list the values that do not fit.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tallyrin::import {

// A decimal number as read by decimalNumber(): the text without the blanks
// around it, and the place in it of its separator (npos when it has none).
struct DecimalNumber {
    std::string_view text;
    std::size_t separator = std::string_view::npos;
};

// A decimal number: optional blanks, an optional sign, digits with at most one
// "." (or, with `commaToo`, one "." or ",") among them (at least one digit),
// optional blanks.
std::optional<DecimalNumber> decimalNumber(std::string_view text, bool commaToo = false);
inline bool isDecimalNumber(std::string_view text, bool commaToo = false)
{
    return decimalNumber(text, commaToo).has_value();
}

// An amount that is no plain decimal, read as the manual import reads a typed
// number: "1.234,56" is 1234.56, "1,50" 1.50, "1.5E2" 150. The number as a
// plain decimal with a point, or nullopt when the text is no number even so.
std::optional<std::string> amountAsManualNumber(std::string_view text);

// A calendar date "yyyy-mm-dd", with optional blanks around it and optionally
// followed by a time zone ("Z", "+01:00"). With `eitherOrder` a date whose
// month and day only fit the other way round ("2023-31-07") counts too.
bool isIsoDate(std::string_view text, bool eitherOrder = false);

// A date as isIsoDate, or one followed by "T" and a time of day "hh:mm:ss"
// (decimals of the seconds and a time zone allowed).
bool isIsoDateTime(std::string_view text);

// A calendar date written "yyyymmdd".
bool isCompactDate(std::string_view text);

} // namespace tallyrin::import
