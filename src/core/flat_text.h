#pragma once

// Text handling of flat auditfiles: lines are UTF-8 when their bytes are valid
// UTF-8 and Windows-1252 otherwise; fields are cut by character position.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tallyrin::flat {

// True when no byte is above 127.
bool isAscii(std::string_view bytes);
// True when `bytes` is well-formed UTF-8 (no overlong forms, surrogates or
// code points above U+10FFFF).
bool isValidUtf8(std::string_view bytes);
// Appends `bytes` read as Windows-1252 to `out` as UTF-8. The five bytes that
// Windows-1252 leaves undefined become the control characters of the same number.
void appendWindows1252AsUtf8(std::string_view bytes, std::string& out);
// Appends the well-formed UTF-8 `text` to `out` as Windows-1252, one byte per
// character: a character the set lacks becomes "?" and, when `outside` is
// given, is appended to it as it stands. The inverse of
// appendWindows1252AsUtf8() for every character the set holds.
void appendUtf8AsWindows1252(std::string_view text, std::string& out, std::string* outside = nullptr);
// Appends `bytes` to `out` as UTF-8: every well-formed UTF-8 sequence stays as
// it is, and only the bytes that are not part of one are read as Windows-1252.
void appendUtf8OrWindows1252(std::string_view bytes, std::string& out);

// Character positions of a UTF-8 text. For ASCII text a character is a byte and
// nothing is allocated; otherwise the byte offset of every character is kept.
// Positions are 1-based; a position past the end reads as empty.
class CharIndex {
public:
    CharIndex() = default;
    explicit CharIndex(std::string_view text) { assign(text); }

    // `text` must be valid UTF-8 and outlive its use here.
    void assign(std::string_view text) { assign(text, isAscii(text)); }
    // The same when the caller knows whether the text is plain ASCII.
    void assign(std::string_view text, bool ascii);
    std::size_t size() const { return m_chars; }
    // The character at `position`; empty past the end.
    std::string_view at(std::size_t position) const { return mid(position, 1); }
    // Up to `count` characters from `position`.
    std::string_view mid(std::size_t position, std::size_t count) const;
    // The last `count` characters (the whole text when it is shorter).
    std::string_view right(std::size_t count) const;

private:
    std::string_view m_text;
    std::vector<std::uint32_t> m_offsets; // offset of each character and of the end; empty for ASCII
    std::size_t m_chars = 0;
};

// Without leading and trailing blanks, tabs, CR, LF, VT and FF.
std::string_view trimBlanks(std::string_view text);

// One line of a flat auditfile, prepared for cutting: decoded to UTF-8 (see
// above) with every NUL character read as a blank.
class FlatLine {
public:
    FlatLine() = default;
    FlatLine(const FlatLine&) = delete; // the index points into the text
    FlatLine& operator=(const FlatLine&) = delete;

    // `recordBytes`: the bytes of the line's record when each character
    // takes one. A line whose byte after those is NUL holds a record of
    // exactly that many bytes, padded with NULs: Windows-1252 even where its
    // bytes are also UTF-8. A line of UTF-8 with a character beyond ASCII
    // has a longer record, whose NULs start later.
    void assign(std::string_view bytes, std::size_t recordBytes = 0);
    const std::string& text() const { return m_text; }
    // Length in characters.
    std::size_t length() const { return m_index.size(); }
    // Characters `start` to `start + width - 1` (1-based), trimmed; the part of
    // a field past the end of the line reads as empty.
    std::string_view field(std::size_t start, std::size_t width) const { return trimBlanks(m_index.mid(start, width)); }

private:
    std::string m_text;
    CharIndex m_index;
};

} // namespace tallyrin::flat
