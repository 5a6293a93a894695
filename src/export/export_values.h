#pragma once

// Value forms of the writers: amounts with two decimals and a point, dates
// read strictly as "yyyy-mm-dd", whole numbers read from leading digits, and
// the generated keys of transactions without a number. Locale-free; nothing
// here allocates when appending.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tallyrin::exports {

// `value` with two decimals, "." as decimal mark, no grouping and a minus sign
// only when it is below zero after rounding ("12.50", "0.00", "-3.10"). The
// nearest value with two decimals is taken from the exact stored number; a
// value that lies exactly halfway goes to the even hundredth.
void appendAmount(std::string& out, double value);
std::string amountText(double value);
// Hundredths of `value`, rounded as appendAmount rounds; nothing when it is no
// finite number or too large to count in hundredths.
std::optional<std::int64_t> amountCents(double value);
// A number of hundredths in the same form ("1234.56").
void appendCents(std::string& out, std::int64_t cents);

// A stored number as plain decimal text with "." and no exponent: the
// shortest digits that read back as the same number, with ".0" when it has no
// fraction ("150.0", "-12.5", "0.00005").
void appendDecimal(std::string& out, double value);

struct CalendarDate {
    int year = 0;
    int month = 0;
    int day = 0;
};
// "yyyy-mm-dd" with a real calendar date, optionally followed by a time
// (a blank or "T" and anything after it); nothing for any other text.
std::optional<CalendarDate> readDate(std::string_view text);
// The date as "yyyy-mm-dd".
void appendDate(std::string& out, const CalendarDate& date);
std::string dateText(const CalendarDate& date);

// A time of day: "hh:mm" or "hh:mm:ss", the seconds optionally with a
// fraction after a point (its digits kept as written); hours 00 to 23,
// minutes and seconds 00 to 59. With `zoneToo` a time zone may follow ("Z",
// "+01:00", "-05:30"). Nothing for any other text.
struct TimeOfDay {
    int hour = 0;
    int minute = 0;
    int second = 0;
    std::string_view fraction; // the digits after the point, or empty
    std::string_view zone; // the time zone as written, or empty
};
std::optional<TimeOfDay> readTimeOfDay(std::string_view text, bool zoneToo = false);
// The time as the fraction of a day that spreadsheets count time in.
double dayFraction(const TimeOfDay& time);

// What a failed date reading reports: its error number and message.
inline constexpr int kDateErrorNumber = 1;
std::string dateErrorMessage(std::string_view text);

// The whole number that the text begins with ("2021-03-04" gives 2021); 0 when
// it begins with no digit.
std::int64_t leadingWholeNumber(std::string_view text);

// "*" + counter with at least six digits + "*": the key of a transaction line
// without a transaction number ("*000001*").
void appendGeneratedKey(std::string& out, std::int64_t counter);

// A stored side as the XML formats write it: "D" for "D" or "d", "C" for "C"
// or "c", nothing for any other text (the amount rule reads it as credit).
constexpr std::string_view sideLetter(std::string_view side)
{
    if (side == "D" || side == "d")
        return "D";
    if (side == "C" || side == "c")
        return "C";
    return {};
}

// Now in local time, in strftime's `format` (at most 63 characters written).
std::string localTimeText(const char* format);

// The number of characters of a UTF-8 text (bytes of a text that is no UTF-8).
std::size_t characterCount(std::string_view text);

// The name the import made for a relation the lines name and the relation
// table lacks (`made`), in at most `limit` characters: whole, else as
// "** RELATION NUMBER: <id> MISSING", else "** <id> MISSING", else the id.
std::string madeNameWithin(std::string_view id, std::string_view made, std::size_t limit);

} // namespace tallyrin::exports
