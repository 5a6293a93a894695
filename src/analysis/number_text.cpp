#include "analysis/number_text.h"

#include <charconv>

namespace tallyrin::analysis {

std::string plainNumber(double value)
{
    char buffer[400]; // a double's longest fixed form has 309 digits before the point
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return std::string(buffer, result.ptr);
}

std::optional<double> leadingNumber(std::string_view text)
{
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        ++at;
    if (at < text.size() && text[at] == '+')
        ++at;
    const char* first = text.data() + at;
    const char* last = text.data() + text.size();
    const std::size_t sign = (first != last && *first == '-') ? 1 : 0;
    // from_chars also reads "inf" and "nan", which are no numbers here.
    if (first + sign == last || !((first[sign] >= '0' && first[sign] <= '9') || first[sign] == '.'))
        return std::nullopt;
    double value = 0;
    const auto read = std::from_chars(first, last, value, std::chars_format::general);
    if (read.ec != std::errc())
        return std::nullopt;
    return value;
}

} // namespace tallyrin::analysis
