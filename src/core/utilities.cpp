/*
 * Small helpers without shared state: reading numbers written with a comma or a point, naming the
 * weekday of a date, the machine's memory size and the text of an exception. Typed numbers pass
 * through NormaliseerGetalString inside manualNumberText, whose result is in the form readNumber
 * parses.
 */
#include "core/utilities.h"

#include "core/string_helpers.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <new>
#include <stdexcept>
#include <unistd.h>

namespace tallyrin {

// Judges by the last three characters only. "1.234,56" has a comma third from the end and becomes
// "1234.56"; "1,234.5" has a point second from the end and becomes "1234.5". "12,5" matches
// neither and stays as it is, as does a text under three characters.
std::string NormaliseerGetalString(std::string_view number)
{
    std::string text(trimmed(number));
    if (text.size() < 3)
        return text;
    const char separator = text[text.size() - 3];
    if (separator == ',') {
        text.erase(std::remove(text.begin(), text.end(), '.'), text.end());
        std::replace(text.begin(), text.end(), ',', '.');
    } else if (separator == '.' || text[text.size() - 2] == '.') {
        text.erase(std::remove(text.begin(), text.end(), ','), text.end());
    }
    return text;
}

std::string manualNumberText(std::string_view text)
{
    std::string number = tallyrin::NormaliseerGetalString(text);
    // A comma that survives the first step still needs a meaning, which depends on whether a point
    // is present and which of the two comes last.
    const std::size_t lastComma = number.rfind(',');
    if (lastComma == std::string::npos)
        return number;
    const std::size_t lastPoint = number.rfind('.');
    const auto commas = std::count(number.begin(), number.end(), ',');
    if (lastPoint != std::string::npos && lastPoint > lastComma) {
        // "1,234.5": commas between the thousands.
        number.erase(std::remove(number.begin(), number.end(), ','), number.end());
    } else if (lastPoint != std::string::npos) {
        // "1.234,5": points between the thousands.
        number.erase(std::remove(number.begin(), number.end(), '.'), number.end());
        std::replace(number.begin(), number.end(), ',', '.');
    } else if (commas == 1) {
        // "12,5", "1234,567": a decimal comma.
        number[lastComma] = '.';
    } else {
        // "1,234,567": commas between the thousands.
        number.erase(std::remove(number.begin(), number.end(), ','), number.end());
    }
    return number;
}

// "12abc" gives 12 with whole false. An empty text, "abc", "1e999" and "inf" all give the default
// reading.
NumberReading readNumber(std::string_view normalised)
{
    NumberReading reading;
    std::string_view text = normalised;
    // std::from_chars does not accept a leading plus sign, so one is removed here.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return reading;
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || !std::isfinite(value))
        return reading;
    reading.value = value;
    reading.whole = end == text.data() + text.size();
    return reading;
}

// A text not shaped like 2024-01-01 gives an empty string, while a well-shaped date that does not
// exist, such as 2024-02-30, gives "Ongeldige datum".
std::string sDagVanDeWeekFromIso(std::string_view date)
{
    if (date.size() != 10 || date[4] != '-' || date[7] != '-')
        return {};
    int parts[3] = { 0, 0, 0 };
    const std::size_t starts[3] = { 0, 5, 8 };
    const std::size_t lengths[3] = { 4, 2, 2 };
    for (int p = 0; p < 3; ++p) {
        for (std::size_t i = starts[p]; i < starts[p] + lengths[p]; ++i) {
            if (date[i] < '0' || date[i] > '9')
                return {};
            parts[p] = parts[p] * 10 + (date[i] - '0');
        }
    }
    using namespace std::chrono;
    const year_month_day ymd { year { parts[0] }, month { static_cast<unsigned>(parts[1]) },
        day { static_cast<unsigned>(parts[2]) } };
    // Must precede the conversion to sys_days, whose result is unspecified for a month or day that
    // is out of range.
    if (!ymd.ok())
        return "Ongeldige datum";
    static constexpr const char* names[]
        = { "Zondag", "Maandag", "Dinsdag", "Woensdag", "Donderdag", "Vrijdag", "Zaterdag" };
    // c_encoding() counts from Sunday as 0, so the names start with Zondag; 2024-01-01 gives 1,
    // "Maandag".
    return names[weekday { sys_days { ymd } }.c_encoding()];
}

std::uint64_t physicalMemoryBytes()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    // sysconf returns -1 when it cannot tell; the caller then gets 0 for an unknown size.
    if (pages <= 0 || pageSize <= 0)
        return 0;
    // Both factors are widened before multiplying, so the product does not overflow a 32-bit long:
    // 4194304 pages of 4096 bytes make 17179869184.
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

std::string exceptionText(const std::exception& error)
{
    // length_error counts as lack of memory too: the standard containers throw it when asked for
    // more than their maximum size.
    if (dynamic_cast<const std::bad_alloc*>(&error) || dynamic_cast<const std::length_error*>(&error))
        return "onvoldoende geheugen";
    return error.what();
}

} // namespace tallyrin
