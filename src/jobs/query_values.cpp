#include "jobs/query_values.h"

namespace tallyrin::jobs {

std::vector<std::string> splitwaarde(std::string_view text)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t bar = text.find('|', start);
        if (bar == std::string_view::npos) {
            parts.emplace_back(text.substr(start));
            return parts;
        }
        parts.emplace_back(text.substr(start, bar - start));
        start = bar + 1;
    }
}

std::string sColnaam(std::string_view text)
{
    std::string name;
    name.reserve(text.size());
    // Bytes of a multi-byte UTF-8 character are all 0x80 or above, so keeping
    // ASCII bytes only drops such a character whole.
    for (const char c : text) {
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == ' ')
            name += c;
    }
    return name;
}

} // namespace tallyrin::jobs
