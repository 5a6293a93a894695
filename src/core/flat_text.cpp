#include "core/flat_text.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace tallyrin::flat {

namespace {

// Code points of the Windows-1252 bytes 0x80 to 0x9F.
constexpr std::array<char16_t, 32> kWindows1252High = { 0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178 };

void appendUtf8(char32_t c, std::string& out)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

bool isContinuation(unsigned char b)
{
    return (b & 0xC0) == 0x80;
}

// Length of the well-formed UTF-8 sequence at text[i], 0 when there is none.
std::size_t sequenceLength(std::string_view text, std::size_t i)
{
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80)
        return 1;
    const std::size_t left = text.size() - i;
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    if (b0 >= 0xC2 && b0 <= 0xDF)
        return left >= 2 && isContinuation(b(1)) ? 2 : 0;
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        if (left < 3 || !isContinuation(b(1)) || !isContinuation(b(2)))
            return 0;
        if (b0 == 0xE0 && b(1) < 0xA0)
            return 0; // overlong
        if (b0 == 0xED && b(1) >= 0xA0)
            return 0; // surrogate
        return 3;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        if (left < 4 || !isContinuation(b(1)) || !isContinuation(b(2)) || !isContinuation(b(3)))
            return 0;
        if (b0 == 0xF0 && b(1) < 0x90)
            return 0; // overlong
        if (b0 == 0xF4 && b(1) >= 0x90)
            return 0; // above U+10FFFF
        return 4;
    }
    return 0;
}

// Whether any of the eight bytes at `p` is above 127.
bool hasHighByte(const char* p)
{
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return (word & 0x8080808080808080u) != 0;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

} // namespace

bool isAscii(std::string_view bytes)
{
    unsigned char high = 0;
    for (char c : bytes)
        high |= static_cast<unsigned char>(c);
    return high < 0x80;
}

bool isValidUtf8(std::string_view bytes)
{
    for (std::size_t i = 0; i < bytes.size();) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            // A stretch of plain ASCII eight bytes at a time.
            while (i + 8 <= bytes.size() && !hasHighByte(bytes.data() + i))
                i += 8;
            continue;
        }
        const std::size_t length = sequenceLength(bytes, i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

void appendWindows1252AsUtf8(std::string_view bytes, std::string& out)
{
    // Runs of ASCII go over whole.
    std::size_t from = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80)
            continue;
        out.append(bytes.data() + from, i - from);
        appendUtf8(b < 0xA0 ? char32_t { kWindows1252High[b - 0x80] } : char32_t { b }, out);
        from = i + 1;
    }
    out.append(bytes.data() + from, bytes.size() - from);
}

void appendUtf8AsWindows1252(std::string_view text, std::string& out, std::string* outside)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        if (b0 < 0x80) {
            out.push_back(static_cast<char>(b0));
            ++i;
            continue;
        }
        const std::size_t length = std::max<std::size_t>(1, sequenceLength(text, i));
        char32_t c = length == 1 ? b0 : b0 & (0xFF >> (length + 1));
        for (std::size_t k = 1; k < length; ++k)
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        char byte = 0;
        if (c >= 0xA0 && c <= 0xFF) {
            byte = static_cast<char>(c);
        } else {
            const auto* at = std::find(kWindows1252High.begin(), kWindows1252High.end(), c);
            if (at != kWindows1252High.end())
                byte = static_cast<char>(0x80 + (at - kWindows1252High.begin()));
        }
        if (byte != 0) {
            out.push_back(byte);
        } else {
            out.push_back('?');
            if (outside)
                outside->append(text.substr(i, length));
        }
        i += length;
    }
}

void appendUtf8OrWindows1252(std::string_view bytes, std::string& out)
{
    out.reserve(out.size() + bytes.size());
    std::size_t from = 0; // start of the stretch of well-formed UTF-8 not yet appended
    for (std::size_t i = 0; i < bytes.size();) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        if (const std::size_t length = sequenceLength(bytes, i); length > 0) {
            i += length;
            continue;
        }
        out.append(bytes.substr(from, i - from));
        appendWindows1252AsUtf8(bytes.substr(i, 1), out);
        from = ++i;
    }
    out.append(bytes.substr(from));
}

void CharIndex::assign(std::string_view text, bool ascii)
{
    m_text = text;
    m_offsets.clear();
    if (ascii) {
        m_chars = text.size();
        return;
    }
    // Every byte's offset is written; only a byte that starts a character
    // moves on to the next place.
    m_offsets.resize(text.size() + 1);
    std::uint32_t* out = m_offsets.data();
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (i + 8 <= text.size() && !hasHighByte(text.data() + i)) {
            for (std::size_t k = 0; k < 8; ++k)
                out[chars + k] = static_cast<std::uint32_t>(i + k);
            chars += 8;
            i += 8;
            continue;
        }
        out[chars] = static_cast<std::uint32_t>(i);
        chars += isContinuation(static_cast<unsigned char>(text[i])) ? 0 : 1;
        ++i;
    }
    out[chars] = static_cast<std::uint32_t>(text.size());
    m_offsets.resize(chars + 1);
    m_chars = chars;
}

std::string_view CharIndex::mid(std::size_t position, std::size_t count) const
{
    if (position == 0 || position > m_chars || count == 0)
        return {};
    const std::size_t first = position - 1;
    const std::size_t last = std::min(m_chars, first + count);
    if (m_offsets.empty())
        return m_text.substr(first, last - first);
    return m_text.substr(m_offsets[first], m_offsets[last] - m_offsets[first]);
}

std::string_view CharIndex::right(std::size_t count) const
{
    if (count >= m_chars)
        return m_text;
    return mid(m_chars - count + 1, count);
}

std::string_view trimBlanks(std::string_view text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    // Fields are mostly padded with spaces: eight at a time first.
    constexpr std::uint64_t kSpaces = 0x2020202020202020u;
    while (end >= 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + end - 8, sizeof word);
        if (word != kSpaces)
            break;
        end -= 8;
    }
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

namespace {

// Every NUL byte becomes a blank; the search for the first is the library's.
void blankNuls(std::string& text)
{
    const auto* first = static_cast<const char*>(std::memchr(text.data(), '\0', text.size()));
    if (first)
        std::replace(text.begin() + (first - text.data()), text.end(), '\0', ' ');
}

} // namespace

void FlatLine::assign(std::string_view bytes, std::size_t recordBytes)
{
    // One pass, eight bytes at a time, that sees any byte above 127 and any
    // NUL, and then the copy: the pass reads no byte just after the copy wrote
    // to an address that the processor could take for it.
    const char* p = bytes.data();
    const std::size_t n = bytes.size();
    std::uint64_t high = 0;
    std::uint64_t zero = 0;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, sizeof word);
        high |= word;
        zero |= (word - 0x0101010101010101u) & ~word & 0x8080808080808080u; // not 0 when a byte is 0
    }
    bool nul = zero != 0;
    for (; i < n; ++i) {
        high |= static_cast<unsigned char>(p[i]);
        nul = nul || p[i] == '\0';
    }
    const bool ascii = (high & 0x8080808080808080u) == 0;
    m_text.assign(bytes);
    if (nul)
        blankNuls(m_text);
    // A NUL just after the record: its fields hold a byte a character.
    const bool singleByte = recordBytes > 0 && nul && n > recordBytes && bytes[recordBytes] == '\0';
    if (!ascii && (singleByte || !isValidUtf8(m_text))) {
        m_text.clear();
        appendWindows1252AsUtf8(bytes, m_text);
        if (nul)
            blankNuls(m_text);
    }
    m_index.assign(m_text, ascii);
}

} // namespace tallyrin::flat
