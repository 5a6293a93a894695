#pragma once

// Rows of a result table that are lines of the working database, held as
// references: a line's row id per row, its cells read from the database in
// pages when they are asked for.

#include "core/dataset.h"
#include "platform/result.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tallyrin {

// Reads the cells of lines by their row ids.
class LineReader {
public:
    virtual ~LineReader() = default;
    // Appends, for each id in its order, `columns` cells to `cells`. An error
    // when a line is gone or the database is no longer the one the ids were
    // found in: no cell of another line is ever given.
    virtual Status read(std::span<const std::int64_t> ids, std::size_t columns, TextArena& cells) = 0;
    // Whether the database still holds the lines the ids were found in.
    virtual Status check() = 0;
};

// The line cells of a result table's rows. Safe to read from several threads.
class LineCells {
public:
    struct Head {
        std::string name;
        std::int64_t type = Dataset::Text;
    };
    LineCells(std::vector<Head> heads, std::shared_ptr<LineReader> reader, detail::GrowingBlock<std::int64_t> ids);
    // A column of the row's own whose few texts are told by a code per row:
    // the text at (code >> shift) & mask.
    struct CodedColumn {
        Head head;
        std::vector<std::string> texts;
        unsigned shift = 0;
        std::uint32_t mask = 0xFFFFFFFF;
    };
    // With the coded columns first, then the line's; a code per row.
    LineCells(std::vector<CodedColumn> coded, std::vector<Head> heads, std::shared_ptr<LineReader> reader,
        detail::GrowingBlock<std::int64_t> ids, detail::GrowingBlock<std::uint32_t> codes);
    ~LineCells();
    LineCells(const LineCells&) = delete;
    LineCells& operator=(const LineCells&) = delete;

    // Every column's head: the coded ones, then the line's.
    std::vector<Head> heads() const;
    std::size_t rows() const { return m_ids.size(); }
    std::size_t columns() const { return m_coded.size() + m_heads.size(); }
    std::int64_t lineId(std::size_t row) const { return m_ids[row]; }

    // Cell `column` of row `row` (both from 0); empty once the lines cannot
    // be read or were found gone, also where a page was read before. The text stays valid until this thread has read
    // cells of kPinnedPages other pages of line cells.
    std::string_view cell(std::size_t row, std::size_t column) const;
    // The same lines' cells for the rows `rows` (from 0) of this one, in that order.
    std::shared_ptr<const LineCells> withRows(std::span<const std::int64_t> rows) const;
    // Reads the pages of the first `rows` rows into the cache, so that a
    // window shows them without reading.
    void readAhead(std::size_t rows) const;
    // The rows of the result window's first batch.
    static constexpr std::size_t kFirstRows = 30000;
    // Asks the reader whether the lines are still there; false (and the
    // failure kept) when not.
    bool check() const;
    // Why the cells could not be read; none while they could.
    std::optional<Error> failure() const;
    // The row ids and the pages held.
    std::size_t heldBytes() const;

    static constexpr std::size_t kPageRows = 256;
    static constexpr std::size_t kPinnedPages = 8;

private:
    struct Page {
        TextArena cells;
    };
    // What the tables that read through one reader share.
    struct Source {
        std::mutex mutex;
        std::shared_ptr<LineReader> reader;
        std::optional<Error> failure;
        std::atomic<bool> failed { false }; // failure is set: no cell is given any more
    };
    LineCells(std::vector<CodedColumn> coded, std::vector<Head> heads, std::shared_ptr<Source> source,
        detail::GrowingBlock<std::int64_t> ids, detail::GrowingBlock<std::uint32_t> codes);
    std::shared_ptr<const Page> page(std::size_t index) const;

    std::vector<CodedColumn> m_coded;
    std::vector<Head> m_heads; // of the line's cells, which the reader reads
    detail::GrowingBlock<std::uint32_t> m_codes; // one a row with coded columns
    std::shared_ptr<Source> m_source;
    detail::GrowingBlock<std::int64_t> m_ids;
    std::uint64_t m_serial;
    // A batch of the result window's rows (30,000) and more: its column
    // widths walk the batch once per amount column.
    static constexpr std::size_t kCachedPages = 128;
    // The pages read last, most recent first (guarded by the source's mutex).
    mutable std::vector<std::pair<std::size_t, std::shared_ptr<const Page>>> m_pages;
};

} // namespace tallyrin
