/*
 * Converts dates and amounts between the text of flat auditfiles, numbers and the stored or
 * displayed forms, and encodes bytes as Base64. Amounts in text go through sADFbedrag(), which
 * uses leadingNumber() when there is no decimal mark. Numbers go out through cents(), which
 * settles the rounding, and appendCentsWithComma(), which lays out the digits. Conversions rest on
 * to_chars and from_chars, so the locale does not affect the decimal mark. No function keeps state
 * between calls.
 */
#include "core/flat_values.h"

#include "core/flat_text.h"

#include <array>
#include <charconv>
#include <cmath>

namespace tallyrin::flat {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// `value` with `decimals` decimals, "." as mark, correctly rounded.
std::string fixed(double value, int decimals)
{
    if (value == 0)
        value = 0; // no "-0.00"
    // The largest double has 309 digits before the point; sign, point and the two or four decimals
    // used here fit as well.
    std::array<char, 400> buffer {};
    auto [end, ec]
        = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, decimals);
    if (ec != std::errc())
        return "0";
    return std::string(buffer.data(), end);
}

} // namespace

std::string sADFdatum(std::string_view text, bool& usaDate)
{
    if (text.empty())
        return {};
    const CharIndex chars(text);
    const std::size_t n = chars.size();
    if (text.find('-') == std::string_view::npos) {
        // Day, month and year in eight characters.
        std::string result(chars.mid(5, 4));
        result += '-';
        result += chars.mid(3, 2);
        result += '-';
        result += chars.mid(1, 2);
        // The flag is only ever set, not cleared, so one variable can collect the answer over many
        // dates. "03152023" gives "2023-15-03" and sets it.
        if (leadingNumber(chars.mid(3, 2)) > 12)
            usaDate = true;
        return result;
    }

    std::string day;
    std::size_t monthStart = 0;
    // The place of the first dash tells whether the day has one or two digits. In "5-3-23"
    // position 3 is no dash, so the day becomes "05" and the month starts at 3; position 5 is no
    // dash either, so the month becomes "03" and the separator is at 4.
    if (chars.at(3) == "-") {
        day = chars.mid(1, 2);
        monthStart = 4;
    } else {
        day.push_back('0');
        day += chars.at(1);
        monthStart = 3;
    }
    std::string month;
    std::size_t separator = 0;
    if (chars.at(monthStart + 2) == "-") {
        month = chars.mid(monthStart, 2);
        separator = monthStart + 2;
    } else {
        month.push_back('0');
        month += chars.at(monthStart);
        separator = monthStart + 1;
    }
    std::string year;
    // The first test keeps the unsigned subtraction from wrapping on a short text.
    if (n >= separator && n - separator == 4) {
        year = chars.right(4);
    } else {
        const std::string_view lastTwo = chars.right(2);
        // Two-digit years from 90 to 99 fall in the 1900s and the others in the 2000s: "98" gives
        // 1998, "23" gives 2023.
        year = lastTwo.substr(0, 1) == "9" ? "19" : "20";
        year += lastTwo;
    }
    return year + '-' + month + '-' + day;
}

std::string sADFbedrag(std::string_view text)
{
    std::string amount(text);
    // The result has a point, which the steps below turn into a comma: "7" becomes "0.07" and then
    // "0,07". An empty text reads as 0 and ends as "0,00".
    if (text.find_first_of(",.") == std::string_view::npos)
        amount = fixed(leadingNumber(text) / 100.0, 2);

    const CharIndex chars(amount);
    const std::size_t n = chars.size();
    if (n <= 2)
        return amount;
    // Only a mark with exactly two characters after it counts as decimal mark. In "1.234,56" that
    // is position 6 of 8; "12,5" and "1.234" have none there and return unchanged.
    const std::string_view mark = chars.at(n - 2);
    if (mark != "," && mark != ".")
        return amount;
    const char dropped = mark == "," ? '.' : ',';
    std::string result;
    for (char c : chars.mid(1, n - 3)) {
        if (c != dropped)
            result.push_back(c);
    }
    result += ',';
    result += chars.right(2);
    return result;
}

double leadingNumber(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    // The sign is read here because from_chars does not accept a leading "+".
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::string_view rest = text.substr(i);
    // Requiring a digit up front also keeps from_chars from reading "inf" or "nan" as a number.
    const bool startsNumber
        = !rest.empty() && (isDigit(rest[0]) || (rest[0] == '.' && rest.size() > 1 && isDigit(rest[1])));
    if (!startsNumber)
        return 0;
    double value = 0;
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value, std::chars_format::general);
    (void)end;
    if (ec != std::errc())
        return 0;
    return negative ? -value : value;
}

std::string amountWithUpToFourDecimals(double value)
{
    std::string text = fixed(value, 4);
    const std::size_t point = text.find('.');
    if (point == std::string::npos)
        return text;
    std::size_t keep = text.size();
    // Stops at two decimals: "74.5000" is cut to "74.50", while "1.2346" keeps all four.
    while (keep > point + 3 && text[keep - 1] == '0')
        --keep;
    text.resize(keep);
    return text;
}

std::optional<std::int64_t> cents(double value)
{
    // Keeps the hundredths below 9.0e17, well within 64 bits, and turns away NaN and infinity.
    if (!std::isfinite(value) || std::fabs(value) >= 9.0e15)
        return std::nullopt;
    if (value == 0)
        return 0;
    // Below ten million the hundredths are the nearest whole number to
    // value * 100, unless the product lies so near a half that its rounding
    // error (far below 10^-6) could tip it: then, as for larger values, the
    // exact decimal digits decide.
    const double magnitude = std::fabs(value);
    if (magnitude < 1.0e7) {
        const double hundredths = magnitude * 100;
        const double whole = std::floor(hundredths);
        const double fraction = hundredths - whole;
        // 2.675 is stored slightly below its written value, yet times 100 it gives exactly 267.5.
        // The product would round up, so the digits decide: "2.67", thus 267.
        if (std::fabs(fraction - 0.5) > 1.0e-6) {
            const auto result = static_cast<std::int64_t>(whole) + (fraction > 0.5 ? 1 : 0);
            return value < 0 ? -result : result;
        }
    }
    std::array<char, 32> buffer {};
    auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, 2);
    if (ec != std::errc())
        return std::nullopt;
    const char* p = buffer.data();
    const bool negative = *p == '-';
    if (negative)
        ++p;
    std::int64_t result = 0;
    for (; p < end; ++p) {
        if (*p != '.')
            result = result * 10 + (*p - '0');
    }
    return negative ? -result : result;
}

void appendCentsWithComma(std::string& out, std::int64_t value)
{
    std::uint64_t magnitude = 0;
    if (value < 0) {
        out.push_back('-');
        // Adding 1 before negating keeps the lowest 64-bit value from overflowing: -5 goes through
        // 4 to 5.
        magnitude = static_cast<std::uint64_t>(-(value + 1)) + 1;
    } else {
        magnitude = static_cast<std::uint64_t>(value);
    }
    std::array<char, 24> digits {};
    auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), magnitude / 100);
    (void)ec;
    out.append(digits.data(), end);
    out.push_back(',');
    // Both digits are written even when the first is 0: -5 gives "-0,05". The sign was written
    // separately because the whole part 0 cannot carry it.
    const auto fraction = static_cast<char>(magnitude % 100);
    out.push_back(static_cast<char>('0' + fraction / 10));
    out.push_back(static_cast<char>('0' + fraction % 10));
}

std::string centsWithComma(std::int64_t value)
{
    std::string out;
    appendCentsWithComma(out, value);
    return out;
}

std::string amountWithComma(double value)
{
    if (auto c = cents(value))
        return centsWithComma(*c);
    std::string text = fixed(value, 2);
    if (auto point = text.find('.'); point != std::string::npos)
        text[point] = ',';
    return text;
}

bool appendDayFirstDate(std::string& out, std::string_view stored)
{
    std::size_t i = 0;
    // Each call continues at the shared `i`, so the parts must be read in order. A digit beyond
    // `maxDigits` is left standing and fails the separator test that follows.
    auto number = [&](std::size_t minDigits, std::size_t maxDigits) -> std::optional<int> {
        const std::size_t start = i;
        int value = 0;
        while (i < stored.size() && isDigit(stored[i]) && i - start < maxDigits)
            value = value * 10 + (stored[i++] - '0');
        if (i - start < minDigits)
            return std::nullopt;
        return value;
    };
    const auto year = number(4, 4);
    if (!year || i >= stored.size() || stored[i++] != '-')
        return false;
    const auto month = number(1, 2);
    if (!month || i >= stored.size() || stored[i++] != '-')
        return false;
    const auto day = number(1, 2);
    if (!day || (i < stored.size() && stored[i] != ' ' && stored[i] != 'T'))
        return false;
    // Must precede the lookup in kDays, which is indexed by month - 1.
    if (*month < 1 || *month > 12 || *day < 1)
        return false;
    static constexpr std::array<int, 12> kDays = { 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    // Century years are leap years only when divisible by 400: 2000 is one, 1900 is not.
    const bool leap = (*year % 4 == 0 && *year % 100 != 0) || *year % 400 == 0;
    const int lastDay = *month == 2 && !leap ? 28 : kDays[static_cast<std::size_t>(*month - 1)];
    if (*day > lastDay)
        return false;

    // Nothing is appended until all checks have passed, so `out` is untouched on failure.
    // "2023-3-5 10:00" gives "05-03-2023".
    const char text[] = { static_cast<char>('0' + *day / 10), static_cast<char>('0' + *day % 10), '-',
        static_cast<char>('0' + *month / 10), static_cast<char>('0' + *month % 10), '-' };
    out.append(text, sizeof text);
    out.append(stored.substr(0, 4));
    return true;
}

std::optional<std::string> dayFirstDate(std::string_view stored)
{
    std::string out;
    if (!appendDayFirstDate(out, stored))
        return std::nullopt;
    return out;
}

std::string base64(std::string_view bytes)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    // Written as `i + 2 < size` because `size - 2` would wrap for inputs shorter than two bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        const std::uint32_t group = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
        out.push_back(kAlphabet[(group >> 18) & 63]);
        out.push_back(kAlphabet[(group >> 12) & 63]);
        out.push_back(kAlphabet[(group >> 6) & 63]);
        out.push_back(kAlphabet[group & 63]);
    }
    // One or two bytes remain at most; the missing ones count as zero bits and "=" fills the group
    // to four characters: "Ma" gives "TWE=", "M" gives "TQ==".
    const std::size_t left = bytes.size() - i;
    if (left > 0) {
        std::uint32_t group = byte(i) << 16;
        if (left == 2)
            group |= byte(i + 1) << 8;
        out.push_back(kAlphabet[(group >> 18) & 63]);
        out.push_back(kAlphabet[(group >> 12) & 63]);
        out.push_back(left == 2 ? kAlphabet[(group >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

} // namespace tallyrin::flat
