#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace tallyrin {

// A number with Dutch or English separators as plain "1234.56": a "," third
// from the end is the decimal separator; a "." second or third from the end
// makes every "," a group separator; any other text comes back trimmed.
std::string NormaliseerGetalString(std::string_view number);

// The one reading of a typed or imported number text: NormaliseerGetalString,
// which also reads a decimal comma before other than two digits ("12,5"
// "12.5", "1234,567" "1234.567") and "," between the thousands ("1,234.5"
// "1234.5", "1,234,567" "1234567"); "1.000" stays.
std::string manualNumberText(std::string_view text);

// The number a normalised text stands for. `whole` is false when the text is
// not a number (empty or "abc"); `value` is then the number the text begins
// with, 0 when it begins with none.
struct NumberReading {
    double value = 0;
    bool whole = false;
};
NumberReading readNumber(std::string_view normalised);

// Dutch weekday name ("Maandag" …) of a "yyyy-mm-dd" date; "Ongeldige datum"
// for an impossible date; empty for any other text.
std::string sDagVanDeWeekFromIso(std::string_view date);

// The machine's physical memory in bytes; 0 when unknown.
std::uint64_t physicalMemoryBytes();

// The text of a caught exception for the user: a failed allocation reads as
// "onvoldoende geheugen" rather than the library's own words.
std::string exceptionText(const std::exception& error);

} // namespace tallyrin
