/*
 * Reads a typed row count leniently by scanning once from left to right and stopping at the first
 * character that does not belong to the number.
 */
#include "app/row_limit.h"

#include <cctype>
#include <string>

namespace tallyrin::app {

std::int64_t parseRowLimit(std::string_view answer)
{
    std::string digits;
    std::size_t at = 0;
    while (at < answer.size() && (answer[at] == ' ' || answer[at] == '\t'))
        ++at;
    bool negative = false;
    if (at < answer.size() && (answer[at] == '-' || answer[at] == '+'))
        negative = answer[at++] == '-';
    for (; at < answer.size(); ++at) {
        const char c = answer[at];
        if (c == '.')
            continue;
        if (!std::isdigit(static_cast<unsigned char>(c)))
            break;
        digits += c;
        // Fifteen digits always fit in 64 bits, so stoll below cannot overflow; a sixteenth digit
        // gives 0, which rowLimitAccepted refuses.
        if (digits.size() > 15)
            return 0; // far beyond any limit
    }
    if (digits.empty())
        return 0;
    const std::int64_t value = std::stoll(digits);
    return negative ? -value : value;
}

} // namespace tallyrin::app
