#pragma once

// The imported table of a manual import and the texts its readers put in it.
//
// The table is a Dataset whose column 1 "X" (type 7) holds "1" for a row that
// is left out, followed by one text column per field position, "DATA001",
// "DATA002", ... Every row holds one cell per column.

#include "core/dataset.h"
#include "core/utilities.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tallyrin::import {

// Import kinds.
inline constexpr std::string_view kKindLedger = "GRB";
inline constexpr std::string_view kKindRelations = "REL";
inline constexpr std::string_view kKindMutations = "MUT";
inline constexpr std::string_view kKindTrialBalance = "KOB";

// "DATA" and the position with at least three digits: DATA001, DATA1000.
std::string dataColumnName(std::int64_t position);

// A new table holding only its "X" column.
Dataset newImportTable();

class CsvFields;

// Builds the table row by row: widens it when a row is wider than any before
// (the rows stored before get empty cells), pads narrower rows, and ticks a
// row whose cells are all blank.
class ImportTableBuilder {
public:
    explicit ImportTableBuilder(Dataset& table);

    // The number of data columns.
    std::int64_t width() const { return m_width; }
    // Widens the table to at least `columns` data columns.
    void widenTo(std::int64_t columns);
    // Appends one row: "X" and the cells, padded to the width (widened first
    // when there are more cells than columns).
    template <typename Cells> void appendRow(const Cells& cells)
    {
        widenTo(static_cast<std::int64_t>(cells.size()));
        bool blank = true;
        for (const auto& cell : cells) {
            if (!isBlank(cell)) {
                blank = false;
                break;
            }
        }
        m_table.appendCell(blank ? "1" : "");
        for (const auto& cell : cells)
            m_table.appendCell(cell);
        for (auto i = static_cast<std::int64_t>(cells.size()); i < m_width; ++i)
            m_table.appendCell({});
    }

    // As above, the line's text copied into the table at once.
    void appendRow(const CsvFields& fields);

    static bool isBlank(std::string_view cell);

private:
    Dataset& m_table;
    std::int64_t m_width = 0;
};

// One CSV line split into fields. The separator of a line is the first of
// ",", ";", tab and "|" outside double quotes, or the one given; the other
// candidates are then ordinary text. Every double quote switches quoting and
// is dropped; nothing is trimmed. The line has as many fields as it needs.
// The fields are valid until the next split and, for a line without double
// quotes, only while the line is: they are read from it in place.
class CsvFields {
public:
    // With a `limit`, a line of more fields keeps only the first `limit`, and
    // cut() says so.
    void split(std::string_view line, char separator = 0, std::size_t limit = SIZE_MAX);

    std::size_t size() const { return m_count; }
    bool cut() const { return m_cut; }
    std::string_view operator[](std::size_t i) const { return m_view.substr(m_pieces[i].begin, m_pieces[i].length); }
    // The text the fields lie in, and where.
    std::string_view text() const { return m_view; }
    std::span<const TextPiece> pieces() const { return { m_pieces.data(), m_count }; }

    // For ImportTableBuilder::appendRow.
    class Iterator {
    public:
        Iterator(const CsvFields* fields, std::size_t i)
            : m_fields(fields)
            , m_i(i)
        {
        }
        std::string_view operator*() const { return (*m_fields)[m_i]; }
        Iterator& operator++()
        {
            ++m_i;
            return *this;
        }
        bool operator!=(const Iterator& other) const { return m_i != other.m_i; }

    private:
        const CsvFields* m_fields;
        std::size_t m_i;
    };
    Iterator begin() const { return { this, 0 }; }
    Iterator end() const { return { this, size() }; }

private:
    void splitQuoted(std::string_view line, char separator);
    // Room for `count` more pieces after the first m_count.
    TextPiece* room(std::size_t count)
    {
        if (m_pieces.size() < m_count + count) [[unlikely]]
            grow(count);
        return m_pieces.data() + m_count;
    }
    void grow(std::size_t count);
    void add(TextPiece piece)
    {
        if (m_count >= m_limit) [[unlikely]] {
            m_cut = true;
            return;
        }
        *room(1) = piece;
        ++m_count;
    }

    std::string m_text; // the fields one after another, for a line with double quotes
    std::string_view m_view; // m_text or the line
    std::vector<TextPiece> m_pieces; // the first m_count are the fields
    std::size_t m_count = 0;
    std::size_t m_limit = SIZE_MAX;
    bool m_cut = false;
};

// A spreadsheet number as the table holds it: "," before the decimals, at
// least two decimals unless they are ",00" (234.5 "234,50", 12 "12"), and every
// further decimal that the number holds (0.004 "0,004", 3.14159 "3,14159").
std::string sheetNumberText(double value);

using tallyrin::manualNumberText;
using tallyrin::NumberReading;
using tallyrin::readNumber;

} // namespace tallyrin::import
