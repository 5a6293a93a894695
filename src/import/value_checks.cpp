/*
 * Decides character by character whether a text is a number, a date or a time of day, and turns an
 * amount in manual notation into a plain decimal. The date tests work in one order: trim, check
 * length and separators, check the digits, and then combine digit pairs for the calendar test,
 * because the pairs are computed without a check of their own. isIsoDateTime hands its date half
 * to isIsoDate, and amountAsManualNumber tries decimalNumber first. Nothing is kept between calls.
 */
#include "import/value_checks.h"

#include "core/string_helpers.h"
#include "core/utilities.h"

#include <array>
#include <charconv>

namespace tallyrin::import {

namespace {

// The caller must have checked that both characters exist and are digits; "07" gives 0 * 10 + 7 =
// 7.
int twoDigits(std::string_view text, std::size_t at)
{
    return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

bool isCalendarDay(int year, int month, int day)
{
    static constexpr int kDays[] = { 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1])
        return false;
    // February has 29 days in the table, so the 29th needs this second test: 2000 passes by the
    // 400 rule, 1900 fails as a multiple of 100.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month != 2 || day <= 28 || leap;
}

bool isTimeZone(std::string_view zone)
{
    if (zone.empty() || zone == "Z")
        return true;
    return zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && isDigit(zone[1]) && isDigit(zone[2])
        && zone[3] == ':' && isDigit(zone[4]) && isDigit(zone[5]);
}

} // namespace

std::optional<DecimalNumber> decimalNumber(std::string_view text, bool commaToo)
{
    // The result is a view into the caller's text, which must outlive it, and `separator` counts
    // from the first character after the blanks.
    DecimalNumber number { trimmed(text) };
    const std::string_view t = number.text;
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '-' || t[i] == '+'))
        ++i;
    bool digit = false;
    for (; i < t.size(); ++i) {
        const char c = t[i];
        if (isDigit(c))
            digit = true;
        else if ((c == '.' || (commaToo && c == ',')) && number.separator == std::string_view::npos)
            number.separator = i;
        else
            return std::nullopt;
    }
    if (!digit)
        return std::nullopt;
    return number;
}

std::optional<std::string> amountAsManualNumber(std::string_view text)
{
    std::string normalised = manualNumberText(text);
    // The view points into the local string, so its text is copied before that string goes away.
    if (const std::optional<DecimalNumber> plain = decimalNumber(normalised))
        return std::string(plain->text);
    const NumberReading reading = readNumber(normalised);
    if (!reading.whole)
        return std::nullopt;
    // An exponent: the shortest plain decimal that reads back as the same number.
    std::array<char, 400> digits {};
    const auto [end, ec]
        = std::to_chars(digits.data(), digits.data() + digits.size(), reading.value, std::chars_format::fixed);
    if (ec != std::errc())
        return std::nullopt;
    return std::string(digits.data(), end);
}

bool isIsoDate(std::string_view text, bool eitherOrder)
{
    text = trimmed(text);
    if (text.size() < 10 || text[4] != '-' || text[7] != '-')
        return false;
    for (std::size_t i : { 0, 1, 2, 3, 5, 6, 8, 9 }) {
        if (!isDigit(text[i]))
            return false;
    }
    if (!isTimeZone(text.substr(10)))
        return false;
    const int year = twoDigits(text, 0) * 100 + twoDigits(text, 2);
    const int month = twoDigits(text, 5);
    const int day = twoDigits(text, 8);
    return isCalendarDay(year, month, day) || (eitherOrder && isCalendarDay(year, day, month));
}

bool isIsoDateTime(std::string_view text)
{
    text = trimmed(text);
    const std::size_t t = text.find('T');
    if (t == std::string_view::npos)
        return isIsoDate(text);
    // The "T" must follow the ten characters of the date directly, so a time zone can stand only
    // after the time.
    if (t != 10 || !isIsoDate(text.substr(0, 10)))
        return false;
    std::string_view time = text.substr(11);
    if (time.size() < 8 || time[2] != ':' || time[5] != ':')
        return false;
    for (std::size_t i : { 0, 1, 3, 4, 6, 7 }) {
        if (!isDigit(time[i]))
            return false;
    }
    // Second 60 is let through for a leap second.
    if (twoDigits(time, 0) > 23 || twoDigits(time, 3) > 59 || twoDigits(time, 6) > 60)
        return false;
    // What may follow "hh:mm:ss" is a "." with at least one digit, then a time zone:
    // "12:30:00.25Z" leaves ".25Z" here and "Z" for the last test.
    time.remove_prefix(8);
    if (!time.empty() && time.front() == '.') {
        time.remove_prefix(1);
        std::size_t digits = 0;
        while (digits < time.size() && isDigit(time[digits]))
            ++digits;
        if (digits == 0)
            return false;
        time.remove_prefix(digits);
    }
    return isTimeZone(time);
}

bool isCompactDate(std::string_view text)
{
    text = trimmed(text);
    if (text.size() != 8)
        return false;
    for (char c : text) {
        if (!isDigit(c))
            return false;
    }
    return isCalendarDay(twoDigits(text, 0) * 100 + twoDigits(text, 2), twoDigits(text, 4), twoDigits(text, 6));
}

} // namespace tallyrin::import
