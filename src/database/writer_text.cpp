/*
 * Builds text for output: repeated strings, XML and SQL escaping, and the repair of broken UTF-8.
 * The two XML paths share one byte test, so plain dropping and escaping leave out the same
 * characters. Neither XML path repairs malformed UTF-8 in general; that is a separate call, which
 * keeps control characters. The functions hold no state between calls.
 */
#include "database/conversion_engine.h"

#include "core/flat_text.h"
#include "core/string_helpers.h"

namespace tallyrin {

std::string ROZazude::Repeat(std::string_view text, std::int64_t count)
{
    // The qualification matters: a bare Repeat here would find this member first and call itself
    // without end.
    return tallyrin::Repeat(text, count);
}

std::string ROZazude::sTabs(std::int64_t count)
{
    return Repeat("\t", count);
}

namespace {

// The bytes of a character XML 1.0 does not allow that starts at `i` (a
// control character other than tab, LF and CR; U+FFFE, U+FFFF; an encoded
// surrogate half), or 0 for any other byte.
std::size_t forbiddenXmlBytes(std::string_view text, std::size_t i)
{
    const std::size_t n = text.size();
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20)
        return c == '\t' || c == '\n' || c == '\r' ? 0 : 1;
    // U+FFFE is EF BF BE and U+FFFF is EF BF BF. The bound on i + 2 keeps a sequence cut off at
    // the end from being read past the text; it counts as 0.
    if (c == 0xEF && i + 2 < n && static_cast<unsigned char>(text[i + 1]) == 0xBF
        && (static_cast<unsigned char>(text[i + 2]) == 0xBE || static_cast<unsigned char>(text[i + 2]) == 0xBF))
        return 3;
    // The second byte decides: ED 9F BF is U+D7FF and stays, ED A0 80 is U+D800 and goes.
    if (c == 0xED && i + 2 < n && static_cast<unsigned char>(text[i + 1]) >= 0xA0
        && static_cast<unsigned char>(text[i + 1]) <= 0xBF && (static_cast<unsigned char>(text[i + 2]) & 0xC0) == 0x80)
        return 3;
    return 0;
}

} // namespace

std::string ROZazude::dropXMLforbidden(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (const std::size_t skip = forbiddenXmlBytes(text, i); skip > 0) {
            i += skip;
            continue;
        }
        out += text[i++];
    }
    return out;
}

std::string ROZazude::escapeXMLdata(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    appendEscapedXMLdata(out, text);
    return out;
}

// Appends to what `out` already holds. Text that is already escaped is escaped again, so "&amp;"
// becomes "&amp;amp;".
void ROZazude::appendEscapedXMLdata(std::string& out, std::string_view text)
{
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
        // An XML parser turns a raw carriage return into a line feed, so only the reference
        // survives reading.
        case '\r':
            out += "&#xD;";
            continue;
        case '\t':
            out += '\t';
            continue;
        default:
            break;
        }
        if (const std::size_t skip = forbiddenXmlBytes(text, i); skip > 0) {
            // The loop's own ++i takes the last byte of the skipped character.
            i += skip - 1; // a character XML 1.0 does not allow
            continue;
        }
        out += static_cast<char>(c);
    }
}

std::string ROZazude::MakeValidUTF8(std::string_view text, bool zeroPairs)
{
    if (text.empty() || flat::isValidUtf8(text))
        return std::string(text);
    // Keep every ASCII byte and every well-formed sequence; drop each byte that
    // cannot start or complete one.
    std::string out;
    out.reserve(text.size());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const auto g = static_cast<unsigned char>(text[i]);
        if (g < 0x80) {
            out += static_cast<char>(g);
            ++i;
            continue;
        }
        std::size_t length = 0;
        if (g >= 0xC0 && g <= 0xDF)
            length = 2;
        else if (g >= 0xE0 && g <= 0xEF)
            length = 3;
        else if (g >= 0xF0 && g <= 0xF7)
            length = 4;
        else if (g >= 0xF8 && g <= 0xFB)
            length = 5;
        else if (g == 0xFC || g == 0xFD)
            length = 6;
        if (length == 0 || i + length > n) {
            ++i;
            continue;
        }
        // C0 80 is an overlong form that UTF-8 forbids, so it must be caught before the validity
        // check to become a zero byte.
        if (zeroPairs && length == 2 && g == 0xC0 && static_cast<unsigned char>(text[i + 1]) == 0x80) {
            out += '\0';
            i += 2;
            continue;
        }
        const std::string_view sequence = text.substr(i, length);
        if (flat::isValidUtf8(sequence)) {
            out += sequence;
            i += length;
        } else {
            // Only the lead byte goes, not the claimed length: in E2 41 42 the E2 is dropped and
            // "AB" is kept.
            ++i;
        }
    }
    return out;
}

// Doubles each single quote, so O'Neil becomes O''Neil; the caller supplies the enclosing quotes.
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
