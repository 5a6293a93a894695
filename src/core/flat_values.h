#pragma once

// The value forms of flat auditfiles: dates and amounts as the file writes them,
// turned into the forms of the working database, and back.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tallyrin::flat {

// A day-first date of the file ("15-03-2023", "5-3-23" or the eight characters
// "15032023") as "yyyy-mm-dd"; empty for an empty text. Positions count
// characters; digits are not checked. An undashed date whose month part reads
// above 12 sets `usaDate` (the file is written month first) and keeps its order.
std::string sADFdatum(std::string_view text, bool& usaDate);

// An amount of the file with a comma as its only decimal mark and no thousands
// separator ("1.234,56" and "1,234.56" give "1234,56"); a text without "," and
// "." counts hundredths ("123456" gives "1234,56"). Other texts come back unchanged.
std::string sADFbedrag(std::string_view text);

// The number that the text begins with, "." as decimal mark, after leading
// blanks; 0 when it begins with none.
double leadingNumber(std::string_view text);

// `value` with two to four decimals and "." as decimal mark ("74.50", "1.2346").
std::string amountWithUpToFourDecimals(double value);

// `value` rounded to two decimals with a comma as decimal mark and a minus sign
// when negative ("1234,56", "0,00").
std::string amountWithComma(double value);
// The same from a number of hundredths.
std::string centsWithComma(std::int64_t cents);
void appendCentsWithComma(std::string& out, std::int64_t cents);
// Hundredths of `value` as amountWithComma rounds it; nothing when out of range.
std::optional<std::int64_t> cents(double value);

// A stored date "yyyy-mm-dd" (one or two digits for month and day, optionally
// followed by a time) as "dd-mm-yyyy"; nothing when it is no calendar date.
std::optional<std::string> dayFirstDate(std::string_view stored);
// The same appended to `out`; false (and nothing appended) when it is no date.
bool appendDayFirstDate(std::string& out, std::string_view stored);

// Standard Base64 without line breaks.
std::string base64(std::string_view bytes);

} // namespace tallyrin::flat
