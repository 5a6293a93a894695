/*
 * Turns stored values into the text the exports write, and strictly reads dates and times back out
 * of stored text. Amounts go through whole hundredths where they fit, so rounding happens once and
 * the digits are then cut from an integer. Readers return nothing for text they do not accept, and
 * the checks on length and digits come before any character is turned into a number. The append
 * functions add to the caller's string, and the functions returning a string for an amount or date
 * wrap them. No state is kept between calls.
 */
#include "export/export_values.h"

#include "core/flat_text.h"
#include "core/flat_values.h"
#include "core/string_helpers.h"

#include <array>
#include <charconv>
#include <cmath>
#include <ctime>

namespace tallyrin::exports {

std::optional<std::int64_t> amountCents(double value)
{
    return flat::cents(value);
}

void appendCents(std::string& out, std::int64_t cents)
{
    const bool negative = cents < 0;
    // Adding 1 before negating keeps the lowest 64-bit value from overflowing. For -310 this gives
    // 309 + 1 = 310, written as "-3.10".
    const std::uint64_t magnitude
        = negative ? static_cast<std::uint64_t>(-(cents + 1)) + 1 : static_cast<std::uint64_t>(cents);
    if (negative)
        out += '-';
    char digits[24];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, magnitude / 100);
    out.append(digits, end);
    const auto hundredths = static_cast<unsigned>(magnitude % 100);
    out += '.';
    // Both digits are written separately so that 5 hundredths become "05", not "5".
    out += static_cast<char>('0' + hundredths / 10);
    out += static_cast<char>('0' + hundredths % 10);
}

void appendAmount(std::string& out, double value)
{
    if (const auto cents = amountCents(value)) {
        appendCents(out, *cents);
        return;
    }
    // Out of the range of whole hundredths: the same rule through the shortest exact digits.
    std::array<char, 400> buffer {};
    // The buffer holds the longest finite double in fixed form: a sign, 309 digits, the point and
    // two decimals.
    auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, 2);
    if (ec == std::errc())
        out.append(buffer.data(), end);
}

std::string amountText(double value)
{
    std::string out;
    appendAmount(out, value);
    return out;
}

void appendDecimal(std::string& out, double value)
{
    if (value == 0)
        value = 0; // no "-0"
    std::array<char, 400> buffer {};
    auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
    if (ec != std::errc())
        return;
    const std::string_view digits(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
    out += digits;
    // Whole numbers come out of to_chars without a point, so 150 becomes "150.0". Infinity and NaN
    // have no point either and must not get the suffix.
    if (std::isfinite(value) && digits.find('.') == std::string_view::npos)
        out += ".0";
}

namespace {

// Checks neither bounds nor characters: callers must have verified that the range lies within the
// text and holds only digits.
int digitsValue(std::string_view text, std::size_t from, std::size_t count)
{
    int value = 0;
    for (std::size_t i = from; i < from + count; ++i)
        value = value * 10 + (text[i] - '0');
    return value;
}

bool isLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

} // namespace

std::optional<CalendarDate> readDate(std::string_view text)
{
    if (text.size() < 10)
        return std::nullopt;
    for (std::size_t i : { 0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u }) {
        if (!isDigit(text[i]))
            return std::nullopt;
    }
    if (text[4] != '-' || text[7] != '-')
        return std::nullopt;
    // Only the separator is checked; what follows it is not read, so a date with a malformed time
    // still gives its date.
    if (text.size() > 10 && text[10] != ' ' && text[10] != 'T')
        return std::nullopt;
    CalendarDate date { digitsValue(text, 0, 4), digitsValue(text, 5, 2), digitsValue(text, 8, 2) };
    static constexpr int kDays[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    if (date.year < 1 || date.month < 1 || date.month > 12 || date.day < 1)
        return std::nullopt;
    // The month was checked above, which keeps this index within the table. February 2024 gives 28
    // + 1 = 29 days, February 1900 stays at 28.
    const int days = kDays[date.month - 1] + (date.month == 2 && isLeapYear(date.year) ? 1 : 0);
    if (date.day > days)
        return std::nullopt;
    return date;
}

// The zone is taken off the end first, so the rest can be checked by fixed positions. In
// "10:15+01:00" the last six characters are the zone and "10:15" remains. The fraction and zone in
// the result are views into the caller's text, which must outlive them.
std::optional<TimeOfDay> readTimeOfDay(std::string_view text, bool zoneToo)
{
    std::string_view zone;
    if (zoneToo && !text.empty() && text.back() == 'Z') {
        zone = text.substr(text.size() - 1);
    } else if (zoneToo && text.size() > 6) {
        // "+hh:mm" or "-hh:mm", hours to 14.
        const std::string_view tail = text.substr(text.size() - 6);
        if ((tail[0] == '+' || tail[0] == '-') && isDigit(tail[1]) && isDigit(tail[2]) && tail[3] == ':'
            && isDigit(tail[4]) && isDigit(tail[5]) && digitsValue(tail, 1, 2) <= 14 && digitsValue(tail, 4, 2) <= 59)
            zone = tail;
    }
    text.remove_suffix(zone.size());
    const auto twoDigits = [&](std::size_t at) { return isDigit(text[at]) && isDigit(text[at + 1]); };
    if (text.size() < 5 || !twoDigits(0) || text[2] != ':' || !twoDigits(3))
        return std::nullopt;
    TimeOfDay time { digitsValue(text, 0, 2), digitsValue(text, 3, 2), 0, {}, zone };
    if (text.size() > 5) {
        // A sixth character commits the text to full seconds, so "10:15:" and "10:15:3" are
        // refused.
        if (text.size() < 8 || text[5] != ':' || !twoDigits(6))
            return std::nullopt;
        time.second = digitsValue(text, 6, 2);
        if (text.size() > 8) {
            // A point needs at least one digit after it: "10:15:30." is refused.
            if (text[8] != '.' || text.size() == 9)
                return std::nullopt;
            time.fraction = text.substr(9);
            for (const char c : time.fraction)
                if (!isDigit(c))
                    return std::nullopt;
        }
    }
    if (time.hour > 23 || time.minute > 59 || time.second > 59)
        return std::nullopt;
    return time;
}

// Each fraction digit weighs a tenth of the one before: "25" adds 0.2 + 0.05 seconds. Noon gives
// 43200 / 86400 = 0.5. The zone plays no part.
double dayFraction(const TimeOfDay& time)
{
    double fraction = 0;
    double scale = 0.1;
    for (const char c : time.fraction) {
        fraction += (c - '0') * scale;
        scale /= 10;
    }
    const double seconds = time.hour * 3600.0 + time.minute * 60.0 + time.second + fraction;
    return seconds / 86'400.0;
}

// Writes exactly ten characters, so the year must lie within 0 to 9999, as it does in dates from
// readDate().
void appendDate(std::string& out, const CalendarDate& date)
{
    char text[10];
    text[0] = static_cast<char>('0' + date.year / 1000 % 10);
    text[1] = static_cast<char>('0' + date.year / 100 % 10);
    text[2] = static_cast<char>('0' + date.year / 10 % 10);
    text[3] = static_cast<char>('0' + date.year % 10);
    text[4] = '-';
    text[5] = static_cast<char>('0' + date.month / 10);
    text[6] = static_cast<char>('0' + date.month % 10);
    text[7] = '-';
    text[8] = static_cast<char>('0' + date.day / 10);
    text[9] = static_cast<char>('0' + date.day % 10);
    out.append(text, sizeof text);
}

std::string dateText(const CalendarDate& date)
{
    std::string out;
    appendDate(out, date);
    return out;
}

std::string dateErrorMessage(std::string_view text)
{
    return "Geen geldige datum (jjjj-mm-dd): \"" + std::string(text) + "\"";
}

std::int64_t leadingWholeNumber(std::string_view text)
{
    std::int64_t value = 0;
    for (char c : text) {
        if (!isDigit(c))
            break;
        // Stops while another digit is still sure to fit, so the multiplication cannot overflow;
        // the digits read so far are the result.
        if (value > (INT64_MAX - 9) / 10)
            break;
        value = value * 10 + (c - '0');
    }
    return value;
}

void appendGeneratedKey(std::string& out, std::int64_t counter)
{
    char digits[24];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, counter);
    const auto length = static_cast<std::size_t>(end - digits);
    out += '*';
    // Guards the unsigned subtraction: 1 becomes "*000001*", while 1234567 is longer than six
    // digits and goes in unpadded.
    if (length < 6)
        out.append(6 - length, '0');
    out.append(digits, length);
    out += '*';
}

std::size_t characterCount(std::string_view text)
{
    if (!flat::isValidUtf8(text))
        return text.size();
    std::size_t count = 0;
    for (char c : text) {
        // Bytes of the form 10xxxxxx continue a character, so only the first byte of each counts:
        // a two-byte "é" is one.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++count;
    }
    return count;
}

// Tries the forms from longest to shortest and measures in characters, not bytes. With id "1234"
// the two made here take 32 and 15 characters, so a limit of 20 gives "** 1234 MISSING" when the
// import's name is longer.
std::string madeNameWithin(std::string_view id, std::string_view made, std::size_t limit)
{
    if (characterCount(made) <= limit)
        return std::string(made);
    std::string shorter = "** RELATION NUMBER: " + std::string(id) + " MISSING";
    if (characterCount(shorter) <= limit)
        return shorter;
    shorter = "** " + std::string(id) + " MISSING";
    if (characterCount(shorter) <= limit)
        return shorter;
    return std::string(id);
}

std::string localTimeText(const char* format)
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char text[64];
    // A result of 0 leaves the buffer's contents unspecified, so it must not be read then.
    if (std::strftime(text, sizeof text, format, &local) == 0)
        return {};
    return text;
}

} // namespace tallyrin::exports
