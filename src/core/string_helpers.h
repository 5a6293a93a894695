#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tallyrin {

// An ASCII digit, whatever the locale.
constexpr bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// `s` written `n` times in a row; empty for n <= 0.
std::string Repeat(std::string_view s, std::int64_t n);

// `s` reduced to tab, line feed, carriage return and bytes 32..127; a character
// of several UTF-8 bytes is dropped whole.
std::string sCleanUFT8(std::string_view s);

// `text` with the ASCII letters lower-cased, the other bytes as they are.
std::string asciiLower(std::string_view text);
// Lower-cases UTF-8 text: ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic
// letters. Bytes that are no valid UTF-8 are kept as they are.
std::string toLowerUtf8(std::string_view text);
// Upper-cases UTF-8 text over the same letters (ß and letters without an
// upper-case form stay). Bytes that are no valid UTF-8 are kept as they are.
std::string toUpperUtf8(std::string_view text);
// The first `count` characters of UTF-8 text (an invalid byte counts as one).
std::string_view firstCharacters(std::string_view text, std::size_t count);
// The number of UTF-8 characters (an invalid byte counts as one).
std::size_t characterCount(std::string_view text);
// Equal when lower-cased as above.
bool equalsNoCase(std::string_view a, std::string_view b);
// True when `text` holds `part`, both lower-cased as above.
bool containsNoCase(std::string_view text, std::string_view part);
// `text` without any of the bytes in `drop`.
std::string withoutChars(std::string_view text, std::string_view drop);
// Without leading and trailing blanks, tabs, CR and LF.
std::string_view trimmed(std::string_view text);
// Standard Base64 (RFC 4648) on one line, with "=" padding.
std::string encodeBase64(std::string_view bytes);

} // namespace tallyrin
