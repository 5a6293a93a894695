/*
 * Assembles a mailto link by filtering each field down to plain ASCII and then percent-encoding
 * the subject and body, so that a ? or & inside them cannot end a field early. The address goes
 * through the filter alone, which leaves its @ literal.
 */
#include "core/mailto_link.h"

namespace tallyrin {

std::string cleanToAscii(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Where char is signed, bytes from 128 up would be negative; the cast lets the ranges
        // below work on 0 to 255.
        const auto byte = static_cast<unsigned char>(c);
        // Bytes of a multi-byte UTF-8 character are all 128 or above.
        if (byte == 9 || byte == 10 || byte == 13 || (byte >= 32 && byte <= 127))
            out.push_back(c);
    }
    return out;
}

std::string MaitoLink::sHTMLproof(std::string_view text)
{
    // One pass gives the same result as the ordered replacements, because "%"
    // is the first one and no code brings in another listed character.
    std::string out;
    // Each escape adds two characters, so this leaves room for one escape in eight characters;
    // beyond that the string grows by itself.
    out.reserve(text.size() + text.size() / 4);
    for (char c : text) {
        switch (c) {
        // Text that already holds "%20" becomes "%2520", which decodes back to the literal "%20".
        case '%':
            out += "%25";
            break;
        case ';':
            out += "%3B";
            break;
        case '/':
            out += "%2F";
            break;
        case '?':
            out += "%3F";
            break;
        case ':':
            out += "%3A";
            break;
        case '@':
            out += "%40";
            break;
        case '=':
            out += "%3D";
            break;
        case '&':
            out += "%26";
            break;
        case ' ':
            out += "%20";
            break;
        case '\r':
            out += "%0D";
            break;
        case '"':
            out += "%22";
            break;
        case '#':
            out += "%23";
            break;
        case '|':
            out += "%7C";
            break;
        case '\\':
            out += "%5C";
            break;
        case '~':
            out += "%7E";
            break;
        case '\n':
            out += "%0A";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

std::string MaitoLink::Create() const
{
    // A body of "50% & é" is first cut to "50% & " and then encoded as "50%25%20%26%20".
    return "mailto:" + cleanToAscii(email) + "?SUBJECT=" + sHTMLproof(cleanToAscii(subject))
        + "&BODY=" + sHTMLproof(cleanToAscii(body));
}

} // namespace tallyrin
