/*
 * Helpers for UTF-8 text: changing and ignoring case, counting and cutting by character, trimming,
 * filtering and Base64. The case conversions walk the text with decode, map each code point
 * through a table of ranges and write it back with encode. A byte that is not valid UTF-8 is
 * copied unchanged and counts as one character, so bad input neither fails nor stops a loop. The
 * mapping is independent of the locale and covers ASCII, accented Latin letters up to U+017F, and
 * the basic Greek and Cyrillic letters.
 */
#include "core/string_helpers.h"

#include <limits>

namespace tallyrin {

std::string Repeat(std::string_view s, std::int64_t n)
{
    if (n <= 0 || s.empty())
        return {};
    // n is positive here, so the cast keeps its value. Dividing the limit by the length avoids a
    // product that could overflow: a text of 3 bytes may be repeated up to 1431655765 times.
    const auto count = static_cast<std::uint64_t>(n);
    // A result that cannot exist in memory gives the empty text instead of failing.
    if (count > std::numeric_limits<std::uint32_t>::max() / s.size())
        return {};
    std::string result;
    result.reserve(count * s.size());
    for (std::uint64_t i = 0; i < count; ++i)
        result.append(s);
    return result;
}

// Keeps tab, line feed, carriage return and bytes 32 to 127. All bytes of a multi-byte character
// are 128 or higher and drop out together: "café" becomes "caf".
std::string sCleanUFT8(std::string_view s)
{
    std::string result;
    result.reserve(s.size());
    for (const char ch : s) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte == 9 || byte == 10 || byte == 13 || (byte >= 32 && byte <= 127))
            result.push_back(ch);
    }
    return result;
}

namespace {

char32_t lowerCodePoint(char32_t c)
{
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    // 0xD7 is the multiplication sign, which sits among the capitals but has no lower case.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return c + 32;
    if (c >= 0x100 && c <= 0x17F) {
        if (c == 0x130)
            return U'i';
        if (c == 0x178)
            return 0xFF;
        // Capital and small letter are neighbours in this block, but the capital is even in some
        // ranges and odd in others: 0x100 goes to 0x101, and 0x141 to 0x142. Letters without a
        // partner, such as 0x138 and 0x149, fit neither range and stay as they are.
        const bool evenUpper = (c <= 0x137) || (c >= 0x14A && c <= 0x177);
        const bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        if (evenUpper && c % 2 == 0)
            return c + 1;
        if (oddUpper && c % 2 == 1)
            return c + 1;
        return c;
    }
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2)
        return c + 32;
    // The accented Greek capitals lie at irregular distances from their small letters: 0x388 + 37
    // is 0x3AD, and 0x38E + 63 is 0x3CD.
    if (c == 0x386)
        return 0x3AC;
    if (c >= 0x388 && c <= 0x38A)
        return c + 37;
    if (c == 0x38C)
        return 0x3CC;
    if (c == 0x38E || c == 0x38F)
        return c + 63;
    if (c >= 0x410 && c <= 0x42F)
        return c + 32;
    // This Cyrillic row lies 80 away, not 32: 0x401 goes to 0x451.
    if (c >= 0x400 && c <= 0x40F)
        return c + 80;
    return c;
}

// The reverse of lowerCodePoint, with the same ranges seen from the small letters. The two are not
// exact inverses: 0x131 becomes 'I', which goes back to 'i'.
char32_t upperCodePoint(char32_t c)
{
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') ? c - 32 : c;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return c - 32;
    if (c == 0xFF)
        return 0x178;
    if (c >= 0x100 && c <= 0x17F) {
        if (c == 0x131)
            return U'I';
        const bool evenUpper = (c <= 0x137) || (c >= 0x14A && c <= 0x177);
        const bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        // Here the small letter is the odd one, so it steps back: 0x101 goes to 0x100.
        if (evenUpper && c % 2 == 1)
            return c - 1;
        if (oddUpper && c % 2 == 0)
            return c - 1;
        return c;
    }
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2)
        return c - 32;
    if (c == 0x3AC)
        return 0x386;
    if (c >= 0x3AD && c <= 0x3AF)
        return c - 37;
    if (c == 0x3CC)
        return 0x38C;
    if (c == 0x3CD || c == 0x3CE)
        return c - 63;
    if (c >= 0x430 && c <= 0x44F)
        return c - 32;
    if (c >= 0x450 && c <= 0x45F)
        return c - 80;
    return c;
}

// Decodes one UTF-8 character at text[i]; returns its length, 0 when invalid.
std::size_t decode(std::string_view text, std::size_t i, char32_t& out)
{
    // The caller must pass an i below text.size(). After a return of 0, `out` may hold a partial
    // value and must not be used.
    const auto b0 = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    if (b0 < 0x80) {
        out = b0;
        return 1;
    }
    // 0xC0 and 0xC1 are refused as lead bytes, since they could only encode ASCII in a longer form
    // than needed.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        out = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        out = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        out = b0 & 0x07;
    } else {
        return 0;
    }
    // A character cut off at the end of the text is invalid.
    if (i + length > text.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: for C3 A9, 0x03 shifted by six plus 0x29 gives
        // 0xE9.
        out = (out << 6) | (b & 0x3F);
    }
    return length;
}

// Appends one to four bytes, depending on the size of the code point: 0xE9 becomes C3 A9.
void encode(char32_t c, std::string& out)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

} // namespace

// Bytes of multi-byte characters never fall between 'A' and 'Z', so UTF-8 text stays intact.
std::string asciiLower(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string toLowerUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            out.push_back((byte >= 'A' && byte <= 'Z') ? static_cast<char>(byte + 32) : text[i]);
            ++i;
            continue;
        }
        char32_t c = 0;
        const std::size_t length = decode(text, i, c);
        // One byte is copied and skipped, so the loop moves on and can pick up again at the next
        // valid character.
        if (length == 0) {
            out.push_back(text[i]);
            ++i;
            continue;
        }
        encode(lowerCodePoint(c), out);
        i += length;
    }
    return out;
}

std::string toUpperUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = 0;
        const std::size_t length = decode(text, i, c);
        if (length == 0) {
            out.push_back(text[i]);
            ++i;
            continue;
        }
        encode(upperCodePoint(c), out);
        i += length;
    }
    return out;
}

// The result is a view into `text` and lives no longer than its buffer. A valid character is not
// cut in two: the first 2 characters of "één" are 4 bytes.
std::string_view firstCharacters(std::string_view text, std::size_t count)
{
    std::size_t end = 0;
    for (std::size_t n = 0; n < count && end < text.size(); ++n) {
        char32_t c = 0;
        const std::size_t length = decode(text, end, c);
        end += length == 0 ? 1 : length;
    }
    return text.substr(0, end);
}

// Counts code points, so a letter followed by a separate combining accent counts as two.
std::size_t characterCount(std::string_view text)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++count) {
        char32_t c = 0;
        const std::size_t length = decode(text, i, c);
        i += length == 0 ? 1 : length;
    }
    return count;
}

bool equalsNoCase(std::string_view a, std::string_view b)
{
    // Texts of different length can still be equal, as the two-byte 0x130 lowers to the one-byte
    // "i"; they go to the full comparison below.
    bool ascii = a.size() == b.size();
    for (std::size_t i = 0; ascii && i < a.size(); ++i) {
        auto x = static_cast<unsigned char>(a[i]);
        auto y = static_cast<unsigned char>(b[i]);
        if (x >= 0x80 || y >= 0x80) {
            ascii = false;
            break;
        }
        if (x >= 'A' && x <= 'Z')
            x += 32;
        if (y >= 'A' && y <= 'Z')
            y += 32;
        // All bytes up to here were ASCII and equal apart from case, so one difference settles it.
        if (x != y)
            return false;
    }
    if (ascii)
        return true;
    return toLowerUtf8(a) == toLowerUtf8(b);
}

bool containsNoCase(std::string_view text, std::string_view part)
{
    // An empty `part` is found in each text.
    return toLowerUtf8(text).find(toLowerUtf8(part)) != std::string::npos;
}

std::string_view trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// `drop` is a set of single bytes, not a word to remove, so it should hold ASCII characters; a
// multi-byte one would also hit bytes of other characters.
std::string withoutChars(std::string_view text, std::string_view drop)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (drop.find(c) == std::string_view::npos)
            out.push_back(c);
    }
    return out;
}

std::string encodeBase64(std::string_view bytes)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Rounds up to whole groups of three bytes: 4 bytes give 6 / 3 * 4 = 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Goes through unsigned char because a negative char would fill the upper bits of the 32-bit
    // value.
    auto byte = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k])); };
    for (; i + 3 <= bytes.size(); i += 3) {
        // Three bytes form 24 bits, read as four groups of six: "Man" is 0x4D616E, which gives 19,
        // 22, 5, 46 and so "TWFu".
        const std::uint32_t n = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
        out.push_back(kAlphabet[(n >> 18) & 63]);
        out.push_back(kAlphabet[(n >> 12) & 63]);
        out.push_back(kAlphabet[(n >> 6) & 63]);
        out.push_back(kAlphabet[n & 63]);
    }
    // One or two bytes left over are filled up with zero bits, and "=" completes the group: "M"
    // gives "TQ==" and "Ma" gives "TWE=".
    if (const std::size_t rest = bytes.size() - i; rest > 0) {
        std::uint32_t n = byte(i) << 16;
        if (rest == 2)
            n |= byte(i + 1) << 8;
        out.push_back(kAlphabet[(n >> 18) & 63]);
        out.push_back(kAlphabet[(n >> 12) & 63]);
        out.push_back(rest == 2 ? kAlphabet[(n >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

} // namespace tallyrin
