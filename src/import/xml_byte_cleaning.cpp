#include "import/xml_byte_cleaning.h"

#include "core/flat_text.h"

#include <algorithm>
#include <array>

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
    for (; i < size; ++i) {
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
            blanked.emplace_back(
                fileOffset + static_cast<std::int64_t>(i), m_deleteSpecial ? ' ' : static_cast<char>(b));
            data[i] = ' ';
            break;
        }
    }
}

DeclaredEncoding declaredEncoding(std::string_view head)
{
    const std::size_t start = head.find("<?xml");
    if (start == std::string_view::npos)
        return DeclaredEncoding::Utf8;
    std::string_view decl = head.substr(start + 5);
    decl = decl.substr(0, decl.find("?>"));
    const std::size_t key = decl.find("encoding");
    if (key == std::string_view::npos)
        return DeclaredEncoding::Utf8;
    std::size_t i = key + 8;
    while (i < decl.size() && isSpace(decl[i]))
        ++i;
    if (i == decl.size() || decl[i] != '=')
        return DeclaredEncoding::Utf8;
    ++i;
    while (i < decl.size() && isSpace(decl[i]))
        ++i;
    if (i == decl.size() || (decl[i] != '"' && decl[i] != '\''))
        return DeclaredEncoding::Utf8;
    const char quote = decl[i++];
    const std::size_t end = decl.find(quote, i);
    if (end == std::string_view::npos)
        return DeclaredEncoding::Utf8;
    const std::string_view name = decl.substr(i, end - i);
    for (std::string_view latin1 : { "iso-8859-1", "iso8859-1", "iso_8859-1", "latin1", "latin-1", "l1" }) {
        if (sameName(name, latin1))
            return DeclaredEncoding::Latin1;
    }
    for (std::string_view cp1252 : { "windows-1252", "cp1252", "x-cp1252" }) {
        if (sameName(name, cp1252))
            return DeclaredEncoding::Windows1252;
    }
    return DeclaredEncoding::Utf8;
}

bool wellFormedUtf8(std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char b = *p;
        if (b < 0x80) {
            ++p;
            continue;
        }
        std::size_t length;
        char32_t c;
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
            c = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            c = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            c = b & 0x07;
        } else {
            return false;
        }
        if (static_cast<std::size_t>(end - p) < length)
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((p[k] & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (p[k] & 0x3F);
        }
        if ((length == 3 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF)))
            || (length == 4 && (c < 0x10000 || c > 0x10FFFF)))
            return false;
        p += length;
    }
    return true;
}

void restoredTextToUtf8(
    std::string_view text, const std::vector<std::uint32_t>& restored, DeclaredEncoding encoding, std::string& out)
{
    out.clear();
    if (encoding == DeclaredEncoding::Utf8 && wellFormedUtf8(text)) {
        out.assign(text);
        return;
    }
    out.reserve(text.size() + restored.size());
    std::size_t from = 0;
    for (std::uint32_t at : restored) {
        if (at >= text.size() || at < from)
            continue;
        out.append(text.substr(from, at - from));
        flat::appendWindows1252AsUtf8(text.substr(at, 1), out);
        from = at + 1;
    }
    out.append(text.substr(from));
}

} // namespace tallyrin::import
