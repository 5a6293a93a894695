#include "import/xml_byte_cleaning.h"

#include "core/flat_text.h"
#include "platform/charset.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tallyrin::import {

namespace {

enum Action : std::uint8_t { Keep, Blank, Ampersand, High, Question };

constexpr std::array<std::uint8_t, 256> makeActions()
{
    std::array<std::uint8_t, 256> a {};
    for (int b = 14; b <= 31; ++b)
        a[static_cast<std::size_t>(b)] = Blank;
    for (int b = 128; b < 256; ++b)
        a[static_cast<std::size_t>(b)] = High;
    a['&'] = Ampersand;
    a['?'] = Question;
    return a;
}

constexpr std::array<std::uint8_t, 256> kActions = makeActions();

char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != b[i])
            return false;
    }
    return true;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// An encoding name as XML writes it: a letter, then letters, digits, ".", "_" and "-".
bool isEncodingName(std::string_view name)
{
    if (name.empty() || name.size() > 64)
        return false;
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (!letter(name.front()))
        return false;
    return std::all_of(name.begin(), name.end(),
        [&](char c) { return letter(c) || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-'; });
}

// Whether none of the eight bytes of `word` is one the cleaning changes: 14 to
// 31, 128 and above, "&".
bool plainWord(std::uint64_t word)
{
    constexpr std::uint64_t ones = 0x0101010101010101;
    constexpr std::uint64_t highs = 0x8080808080808080;
    if (word & highs)
        return false;
    // With every byte below 128 these sums carry nothing into the next byte:
    // a byte's top bit tells whether it is at least 14, and at least 32.
    const std::uint64_t atLeast14 = word + ones * (0x80 - 14);
    const std::uint64_t atLeast32 = word + ones * (0x80 - 32);
    const std::uint64_t ampersands = word ^ (ones * '&');
    const std::uint64_t zeroByte = (ampersands - ones) & ~ampersands & highs;
    return ((atLeast14 & ~atLeast32 & highs) | zeroByte) == 0;
}

#if defined(__SSE2__)
// The same for sixteen bytes: a bit for each byte the cleaning may change.
unsigned markedBytes(const char* p)
{
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Compared as signed bytes, those of 128 and above are negative: only 14 to
    // 31 lie between 13 and 32. Their top bit is tested with the others'.
    const __m128i control
        = _mm_and_si128(_mm_cmpgt_epi8(block, _mm_set1_epi8(13)), _mm_cmplt_epi8(block, _mm_set1_epi8(32)));
    const __m128i marked = _mm_or_si128(_mm_or_si128(control, _mm_cmpeq_epi8(block, _mm_set1_epi8('&'))), block);
    return static_cast<unsigned>(_mm_movemask_epi8(marked));
}
#endif

void windows1252High(unsigned char b, std::string& utf8)
{
    utf8.clear();
    flat::appendWindows1252AsUtf8(std::string_view(reinterpret_cast<const char*>(&b), 1), utf8);
}

// Whether the text is valid UTF-8, knowing that the bytes not at `restored`
// are whole UTF-8 sequences: then each run of restored bytes must be one
// by itself.
bool restoredRunsValid(std::string_view text, const std::vector<std::uint32_t>& restored)
{
    for (std::size_t i = 0; i < restored.size();) {
        const std::size_t from = restored[i];
        std::size_t j = i + 1;
        while (j < restored.size() && restored[j] == restored[j - 1] + 1)
            ++j;
        if (from >= text.size())
            return false;
        const std::size_t size = std::min<std::size_t>(restored[j - 1] + 1 - from, text.size() - from);
        // Most runs are one letter of two bytes.
        const auto lead = static_cast<unsigned char>(text[from]);
        const bool twoBytes
            = size == 2 && lead >= 0xC2 && lead <= 0xDF && (static_cast<unsigned char>(text[from + 1]) & 0xC0) == 0x80;
        if (!twoBytes && !flat::isValidUtf8(text.substr(from, size)))
            return false;
        i = j;
    }
    return true;
}

} // namespace

void BlankedByteQueue::compact()
{
    m_items.erase(m_items.begin(), m_items.begin() + static_cast<std::ptrdiff_t>(m_head));
    m_head = 0;
}

void ByteCleaner::clean(char* data, std::size_t size, std::int64_t fileOffset, std::vector<BlankedByte>& blanked)
{
    std::size_t i = 0;
    // Before the first "?" only the control bytes 14 to 31 change.
    for (; i < size && !m_questionMarkSeen; ++i) {
        const auto b = static_cast<unsigned char>(data[i]);
        if (b == '?')
            m_questionMarkSeen = true;
        else if (kActions[b] == Blank)
            data[i] = ' ';
    }
    // The marked bytes of the stretch at i: mostly bytes of 128 and above, blanked here at once.
    const auto cleanMarked = [&](std::uint32_t marks) {
        for (; marks != 0; marks &= marks - 1) {
            const std::size_t at = i + static_cast<std::size_t>(std::countr_zero(marks));
            if (static_cast<unsigned char>(data[at]) < 0x80) {
                cleanByte(data, at, fileOffset, blanked);
                continue;
            }
            blanked.emplace_back(fileOffset + static_cast<std::int64_t>(at), m_deleteSpecial ? ' ' : data[at]);
            data[at] = ' ';
        }
    };
    while (i < size) {
        // Most text has few of those bytes: it is passed over 32 or 16 bytes at
        // a time (only the marked ones looked at), or a word at a time.
        // Measured against the word at a time alone: -2.7 % wall, -4.1 % CPU
        // for a whole import of 1 M lines of XAF 3.2 on two cores.
#if defined(__SSE2__)
        if (size - i >= 32) {
            cleanMarked(markedBytes(data + i) | markedBytes(data + i + 16) << 16);
            i += 32;
            continue;
        }
        if (size - i >= 16) {
            cleanMarked(markedBytes(data + i));
            i += 16;
            continue;
        }
#endif
        if (size - i >= sizeof(std::uint64_t)) {
            std::uint64_t word;
            std::memcpy(&word, data + i, sizeof word);
            if (plainWord(word)) {
                i += sizeof word;
                continue;
            }
        }
        const std::size_t end = std::min(size, i + sizeof(std::uint64_t));
        for (; i < end; ++i)
            cleanByte(data, i, fileOffset, blanked);
    }
}

void ByteCleaner::cleanByte(char* data, std::size_t i, std::int64_t fileOffset, std::vector<BlankedByte>& blanked)
{
    const auto b = static_cast<unsigned char>(data[i]);
    switch (kActions[b]) {
    case Keep:
    case Question:
        break;
    case Blank:
        data[i] = ' ';
        break;
    case Ampersand:
        if (m_deleteSpecial) {
            blanked.emplace_back(fileOffset + static_cast<std::int64_t>(i), ' ');
            data[i] = ' ';
        }
        break;
    case High:
        blanked.emplace_back(fileOffset + static_cast<std::int64_t>(i), m_deleteSpecial ? ' ' : static_cast<char>(b));
        data[i] = ' ';
        break;
    }
}

std::string_view declaredEncodingName(std::string_view head)
{
    const std::size_t start = head.find("<?xml");
    if (start == std::string_view::npos)
        return {};
    std::string_view decl = head.substr(start + 5);
    decl = decl.substr(0, decl.find("?>"));
    const std::size_t key = decl.find("encoding");
    if (key == std::string_view::npos)
        return {};
    std::size_t i = key + 8;
    while (i < decl.size() && isSpace(decl[i]))
        ++i;
    if (i == decl.size() || decl[i] != '=')
        return {};
    ++i;
    while (i < decl.size() && isSpace(decl[i]))
        ++i;
    if (i == decl.size() || (decl[i] != '"' && decl[i] != '\''))
        return {};
    const char quote = decl[i++];
    const std::size_t end = decl.find(quote, i);
    if (end == std::string_view::npos)
        return {};
    return decl.substr(i, end - i);
}

std::optional<TextDecoding> TextDecoding::forName(std::string_view name)
{
    if (name.empty())
        return TextDecoding();
    if (!isEncodingName(name))
        return std::nullopt;
    for (std::string_view utf8 : { "utf-8", "utf8", "us-ascii", "ascii" }) {
        if (sameName(name, utf8))
            return TextDecoding();
    }
    static const std::shared_ptr<const Table> windows1252 = [] {
        auto table = std::make_shared<Table>();
        for (unsigned b = 0x80; b < 0x100; ++b)
            windows1252High(static_cast<unsigned char>(b), (*table)[b - 0x80]);
        return table;
    }();
    for (std::string_view latin :
        { "iso-8859-1", "iso8859-1", "iso_8859-1", "latin1", "latin-1", "l1", "windows-1252", "cp1252", "x-cp1252" }) {
        if (sameName(name, latin))
            return TextDecoding(windows1252);
    }
    auto known = charset::singleByteHighHalf(std::string(name));
    if (!known)
        return std::nullopt;
    auto table = std::make_shared<Table>(std::move(*known));
    for (unsigned b = 0x80; b < 0x100; ++b) {
        std::string& utf8 = (*table)[b - 0x80];
        // Undefined, or a C1 control character (U+0080 to U+009F): as in Windows-1252.
        if (utf8.empty() || (utf8.size() == 2 && utf8[0] == '\xC2' && static_cast<unsigned char>(utf8[1]) < 0xA0))
            windows1252High(static_cast<unsigned char>(b), utf8);
    }
    return TextDecoding(std::move(table));
}

bool TextDecoding::decode(std::string_view text, const std::vector<std::uint32_t>& restored, std::string& out) const
{
    if (!m_table) {
        if (restoredRunsValid(text, restored))
            return false;
        out.clear();
        flat::appendUtf8OrWindows1252(text, out);
        return true;
    }
    out.clear();
    out.reserve(text.size() + restored.size() * 2);
    std::size_t from = 0;
    for (std::uint32_t at : restored) {
        if (at >= text.size() || at < from)
            continue;
        out.append(text.substr(from, at - from));
        const auto b = static_cast<unsigned char>(text[at]);
        if (b >= 0x80)
            out.append((*m_table)[b - 0x80]);
        else
            out.push_back(static_cast<char>(b));
        from = at + 1;
    }
    out.append(text.substr(from));
    return true;
}

} // namespace tallyrin::import
