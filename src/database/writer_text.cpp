#include "database/conversion_engine.h"

#include "core/string_helpers.h"

namespace tallyrin {

std::string ROZazude::Repeat(std::string_view text, std::int64_t count)
{
    return DECLenFUNCTIES::Repeat(text, count);
}

std::string ROZazude::sTabs(std::int64_t count)
{
    return Repeat("\t", count);
}

std::string ROZazude::escapeXMLdata(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '&':
            out += "&amp;";
            continue;
        case '"':
            out += "&quot;";
            continue;
        case '<':
            out += "&lt;";
            continue;
        case '>':
            out += "&gt;";
            continue;
        case '\'':
            out += "&apos;";
            continue;
        case '\n':
            out += "&#xA;";
            continue;
        case '\r':
            out += "&#xD;";
            continue;
        case '\t':
            out += '\t';
            continue;
        default:
            break;
        }
        if (c < 0x20)
            continue; // control characters XML 1.0 does not allow
        if (c == 0xEF && i + 2 < n && static_cast<unsigned char>(text[i + 1]) == 0xBF
            && (static_cast<unsigned char>(text[i + 2]) == 0xBE || static_cast<unsigned char>(text[i + 2]) == 0xBF)) {
            i += 2; // U+FFFE and U+FFFF
            continue;
        }
        if (c == 0xED && i + 2 < n && static_cast<unsigned char>(text[i + 1]) >= 0xA0
            && static_cast<unsigned char>(text[i + 1]) <= 0xBF
            && (static_cast<unsigned char>(text[i + 2]) & 0xC0) == 0x80) {
            i += 2; // an encoded surrogate half
            continue;
        }
        out += static_cast<char>(c);
    }
    return out;
}

std::string ROZazude::escapeSQLdata(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\'')
            out += '\'';
        out += c;
    }
    return out;
}

} // namespace tallyrin
