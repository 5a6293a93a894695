#pragma once

// The fields of one kind of record as a table: which element's text fills
// which column. The table is built at compile time with a slot per token, so
// finding an element's row is one array read and allocates nothing.

#include "import/import_rows.h"
#include "import/xml_element_tokens.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tallyrin::import {

// What goes into the column.
enum class FieldText : std::uint8_t {
    AsRead, // the text of the element
    Trimmed, // the text without leading and trailing white space
    TrimmedIfAny, // the trimmed text, and nothing when that is empty
};

struct ElementField {
    Tok element;
    Col column;
    FieldText text = FieldText::AsRead;
};

inline constexpr std::size_t kTokenCount = static_cast<std::size_t>(Tok::Count);

// A table of fields seen without its number of rows, for code that serves
// tables of several sizes.
class FieldTable {
public:
    constexpr FieldTable(const std::uint8_t* slots, const ElementField* rows)
        : m_slots(slots)
        , m_rows(rows)
    {
    }
    // The row of `element`, or null.
    constexpr const ElementField* find(Tok element) const
    {
        const std::uint8_t slot = m_slots[static_cast<std::size_t>(element)];
        return slot == 0xFF ? nullptr : &m_rows[slot];
    }

private:
    const std::uint8_t* m_slots;
    const ElementField* m_rows;
};

// Rows that several tables share.
template <std::size_t N> using FieldRows = std::array<ElementField, N>;

template <std::size_t N, std::size_t M>
consteval FieldRows<N + M> joinRows(const FieldRows<N>& first, const FieldRows<M>& second)
{
    FieldRows<N + M> rows {};
    for (std::size_t i = 0; i < N; ++i)
        rows[i] = first[i];
    for (std::size_t i = 0; i < M; ++i)
        rows[N + i] = second[i];
    return rows;
}

template <std::size_t N> class ElementFields {
    static_assert(N < 255, "a row's place is one byte");

public:
    // An element listed twice does not compile.
    consteval ElementFields(const ElementField (&rows)[N])
    {
        for (std::size_t i = 0; i < N; ++i)
            m_rows[i] = rows[i];
        index();
    }
    consteval ElementFields(const FieldRows<N>& rows)
        : m_rows(rows)
    {
        index();
    }

    // The row of `element`, or null.
    constexpr const ElementField* find(Tok element) const
    {
        const std::uint8_t slot = m_slots[static_cast<std::size_t>(element)];
        return slot == kNone ? nullptr : &m_rows[slot];
    }
    constexpr std::span<const ElementField> rows() const { return m_rows; }
    constexpr FieldTable table() const { return { m_slots.data(), m_rows.data() }; }

private:
    consteval void index()
    {
        m_slots.fill(kNone);
        for (std::size_t i = 0; i < N; ++i) {
            std::uint8_t& slot = m_slots[static_cast<std::size_t>(m_rows[i].element)];
            if (slot != kNone)
                throw "an element is listed twice";
            slot = static_cast<std::uint8_t>(i);
        }
    }

    static constexpr std::uint8_t kNone = 0xFF;
    std::array<std::uint8_t, kTokenCount> m_slots {};
    std::array<ElementField, N> m_rows {};
};

template <std::size_t N> ElementFields(const FieldRows<N>&) -> ElementFields<N>;

} // namespace tallyrin::import
