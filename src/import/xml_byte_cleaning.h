#pragma once

// Byte cleaning of XML auditfiles before the XML reader sees them, and the
// queue that lets the parsers put the blanked bytes back into element text.
//
// Once the file's first "?" has passed, every byte of 128 and above is replaced
// by a space and queued with its file offset, so the reader sees ASCII only;
// bytes 14 to 31 always become spaces. With the option to delete special
// characters the queued text is a space, and "&" is blanked as well.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallyrin::import {

// A byte the cleaning blanked: its offset in the file and the byte to put
// back, packed into 64 bits (offset << 8 | byte).
class BlankedByte {
public:
    BlankedByte(std::int64_t offset, char byte)
        : m_packed((static_cast<std::uint64_t>(offset) << 8) | static_cast<unsigned char>(byte))
    {
    }
    std::int64_t offset() const { return static_cast<std::int64_t>(m_packed >> 8); }
    char byte() const { return static_cast<char>(m_packed & 0xFF); }

private:
    std::uint64_t m_packed;
};

// The blanked bytes in ascending offset order. Popping from the front is
// constant time; the consumed front is released in blocks.
class BlankedByteQueue {
public:
    bool empty() const { return m_head == m_items.size(); }
    std::size_t size() const { return m_items.size() - m_head; }
    const BlankedByte& front() const { return m_items[m_head]; }
    void pop()
    {
        if (++m_head == m_items.size())
            clear();
    }
    // The entries not taken yet, in order.
    const BlankedByte* begin() const { return m_items.data() + m_head; }
    const BlankedByte* end() const { return m_items.data() + m_items.size(); }
    // Takes the entries before `next`, which is one of them or end().
    void popTo(const BlankedByte* next)
    {
        m_head = static_cast<std::size_t>(next - m_items.data());
        if (m_head == m_items.size())
            clear();
    }
    void push(std::int64_t offset, char byte)
    {
        m_items.emplace_back(offset, byte);
        m_peakHeld = std::max(m_peakHeld, m_items.size());
    }
    // Appends the bytes of the next chunk.
    void append(const std::vector<BlankedByte>& bytes)
    {
        if (empty())
            clear();
        else if (m_head * 2 >= m_items.size())
            compact();
        m_items.insert(m_items.end(), bytes.begin(), bytes.end());
        m_peakHeld = std::max(m_peakHeld, m_items.size());
    }
    // Drops the entries before `offset`: bytes of markup or of text nobody collected.
    void dropBefore(std::int64_t offset)
    {
        while (m_head < m_items.size() && m_items[m_head].offset() < offset)
            ++m_head;
        if (m_head == m_items.size())
            clear();
        else if (m_head >= 4096 && m_head * 2 >= m_items.size())
            compact();
    }
    void clear()
    {
        m_items.clear();
        m_head = 0;
    }
    // The most entries held at once, consumed ones not yet released included.
    std::size_t peakHeld() const { return m_peakHeld; }

private:
    void compact();
    std::vector<BlankedByte> m_items;
    std::size_t m_head = 0;
    std::size_t m_peakHeld = 0;
};

// The cleaning state of one file, carried from chunk to chunk.
class ByteCleaner {
public:
    explicit ByteCleaner(bool deleteSpecial)
        : m_deleteSpecial(deleteSpecial)
    {
    }

    // Cleans `size` bytes in place; `fileOffset` is the offset of data[0] in the
    // file. Blanked bytes that are to come back are appended to `blanked`.
    void clean(char* data, std::size_t size, std::int64_t fileOffset, std::vector<BlankedByte>& blanked);

private:
    void cleanByte(char* data, std::size_t i, std::int64_t fileOffset, std::vector<BlankedByte>& blanked);

    bool m_deleteSpecial;
    bool m_questionMarkSeen = false;
};

// The encoding name the XML declaration at the start of `head` (the first
// bytes of the file) gives; empty when there is no declaration or it names none.
std::string_view declaredEncodingName(std::string_view head);

// How the file's own bytes of 128 and above become UTF-8 in element text.
class TextDecoding {
public:
    // UTF-8: every well-formed sequence stays as it is; only the bytes that are
    // not part of one are read as Windows-1252.
    TextDecoding() = default;

    // The decoding of an XML declaration's encoding name (letters, digits and
    // ".", "_", "-"; case ignored). UTF-8, US-ASCII and an empty name give
    // UTF-8; ISO-8859-1 and Windows-1252 are both read as Windows-1252, which
    // gives the same letters and also takes the bytes 128 to 159 such files
    // often hold; every other single-byte encoding the C library's iconv knows
    // is read from its own table, in which a byte the encoding leaves
    // undefined, or makes a control character, is read as Windows-1252.
    // Nothing for a name that no single-byte table or UTF-8 reads.
    static std::optional<TextDecoding> forName(std::string_view name);

    bool utf8() const { return !m_table; }

    // Makes element text UTF-8. The bytes at `restored` (ascending positions) are
    // the file's own bytes put back after the cleaning; everything else came from
    // the XML reader and is UTF-8 already. Returns false when `text` is valid as
    // it is (then `out` is untouched); otherwise `out` receives the result.
    bool decode(std::string_view text, const std::vector<std::uint32_t>& restored, std::string& out) const;

private:
    using Table = std::array<std::string, 128>; // UTF-8 of the bytes 128 to 255
    explicit TextDecoding(std::shared_ptr<const Table> table)
        : m_table(std::move(table))
    {
    }
    std::shared_ptr<const Table> m_table; // none: UTF-8
};

} // namespace tallyrin::import
