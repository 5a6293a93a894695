#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace tallyrin {

// A number with Dutch or English separators as plain "1234.56": the third
// character from the end decides the decimal separator ("," or "."); any other
// text comes back trimmed.
std::string NormaliseerGetalString(std::string_view number);

// Dutch weekday name ("Maandag" …) of a "yyyy-mm-dd" date; "Ongeldige datum"
// for an impossible date; empty for any other text.
std::string sDagVanDeWeekFromIso(std::string_view date);

// Pauses the calling thread; returns at once for 0 or less.
void Wacht(std::int64_t milliseconds);

// The machine's physical memory in bytes; 0 when unknown.
std::uint64_t physicalMemoryBytes();

// The text of a caught exception for the user: a failed allocation reads as
// "onvoldoende geheugen" rather than the library's own words.
std::string exceptionText(const std::exception& error);

} // namespace tallyrin
