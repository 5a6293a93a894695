#pragma once

#include "platform/result.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace tallyrin {

class LineCells;

namespace detail {

// A growing array of plain values held by malloc and grown by realloc, which
// for a large block (glibc: from its mmap threshold, 32 MiB at most) moves the
// pages instead of copying them: std::vector and std::string copy every value
// at each doubling. Against those, as the median of interleaved pairs on two
// cores: the first ledger card after a 10 M-line import 0.95x (4.80 to 4.12 s,
// seven pairs), filling a table of 1.75 M rows of ten cells 0.55x (three
// pairs), the search-term detail rows of ten common words over 1 M lines
// 0.95x (peak 570 to 548 MiB, five pairs). An empty block points at a shared
// empty value, never null.
template <class T> class GrowingBlock {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_default_constructible_v<T>);

public:
    GrowingBlock() = default;
    GrowingBlock(const GrowingBlock& other) { append(other.data(), other.size()); }
    GrowingBlock& operator=(const GrowingBlock& other)
    {
        if (this != &other) {
            m_size = 0;
            if (other.m_size > m_capacity)
                release(); // nothing to keep: a fresh block, not a moved one
            append(other.data(), other.size());
        }
        return *this;
    }
    GrowingBlock(GrowingBlock&& other) noexcept
        : m_data(std::exchange(other.m_data, none()))
        , m_size(std::exchange(other.m_size, 0))
        , m_capacity(std::exchange(other.m_capacity, 0))
    {
    }
    GrowingBlock& operator=(GrowingBlock&& other) noexcept
    {
        if (this != &other) {
            release();
            m_data = std::exchange(other.m_data, none());
            m_size = std::exchange(other.m_size, 0);
            m_capacity = std::exchange(other.m_capacity, 0);
        }
        return *this;
    }
    ~GrowingBlock() { release(); }

    T* data() { return m_data; }
    const T* data() const { return m_data; }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    T& operator[](std::size_t i) { return m_data[i]; }
    const T& operator[](std::size_t i) const { return m_data[i]; }

    void reserve(std::size_t n)
    {
        if (n > m_capacity)
            regrow(n);
    }
    void push_back(T value)
    {
        if (m_size == m_capacity)
            grow(1);
        m_data[m_size++] = value;
    }
    // `n` values from `from`, which may lie in this block.
    void append(const T* from, std::size_t n)
    {
        if (n == 0)
            return;
        if (n > m_capacity - m_size) {
            const bool inside
                = std::less_equal<const T*>()(m_data, from) && std::less<const T*>()(from, m_data + m_size);
            const std::size_t at = inside ? static_cast<std::size_t>(from - m_data) : 0;
            grow(n);
            if (inside)
                from = m_data + at;
        }
        std::memcpy(m_data + m_size, from, n * sizeof(T));
        m_size += n;
    }
    void append(std::size_t n, T value)
    {
        if (n > m_capacity - m_size)
            grow(n);
        std::fill_n(m_data + m_size, n, value);
        m_size += n;
    }
    void resize(std::size_t n, T value)
    {
        if (n > m_size)
            append(n - m_size, value);
        else
            m_size = n;
    }
    void clear() { m_size = 0; } // keeps the room it has

private:
    static T* none()
    {
        static T empty {};
        return &empty;
    }
    void release()
    {
        if (m_capacity != 0)
            std::free(m_data);
        m_data = none();
        m_size = 0;
        m_capacity = 0;
    }
    // Room for `more` values past the size, doubling as std::vector does.
    void grow(std::size_t more)
    {
        constexpr std::size_t kMost = static_cast<std::size_t>(-1) / sizeof(T);
        if (more > kMost - m_size)
            throw std::bad_alloc();
        const std::size_t doubled = m_capacity > kMost / 2 ? kMost : m_capacity * 2;
        regrow(std::max({ m_size + more, doubled, std::size_t { 64 / sizeof(T) } }));
    }
    void regrow(std::size_t capacity)
    {
        if (capacity > static_cast<std::size_t>(-1) / sizeof(T))
            throw std::bad_alloc();
        void* block = m_capacity != 0 ? std::realloc(m_data, capacity * sizeof(T)) : std::malloc(capacity * sizeof(T));
        if (block == nullptr)
            throw std::bad_alloc();
        m_data = static_cast<T*>(block);
        m_capacity = capacity;
    }

    T* m_data = none();
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

} // namespace detail

// A stretch of a text: `length` bytes from `begin`.
struct TextPiece {
    std::size_t begin = 0;
    std::size_t length = 0;
};

// Many texts in one byte arena: one 8-byte entry per text (its offset and its
// length), no heap object per text. Overwriting an entry appends the new text
// unless it fits in the entry's own bytes; the old bytes stay until clear().
// An entry may repeat another one's bytes (repeat()); such entries are never
// overwritten in place. The arena holds at most 2^40 bytes (std::length_error
// past that).
class TextArena {
public:
    std::size_t size() const { return m_entry.size(); }
    std::string_view at(std::size_t i) const
    {
        const std::uint64_t entry = m_entry[i];
        const std::uint64_t length = (entry >> kOffsetBits) & kLengthMask;
        if (length == kLong) [[unlikely]]
            return longText(entry & kOffsetMask);
        return { m_bytes.data() + (entry & kOffsetMask), static_cast<std::size_t>(length) };
    }
    void push_back(std::string_view text);
    // A new entry with the bytes of entry `i`, which are not copied.
    void repeat(std::size_t i);
    // One entry per piece of `text`, which is copied once, bytes between the
    // pieces included. The pieces must not overlap.
    void appendPieces(std::string_view text, std::span<const TextPiece> pieces);
    void set(std::size_t i, std::string_view text);
    void resize(std::size_t n); // new entries are empty
    // Seen as rows of `width` entries: gives every row `added` empty entries
    // at its end. The entries must fill whole rows.
    void widenRows(std::size_t width, std::size_t added);
    void reserve(std::size_t entries, std::size_t bytes);
    void clear();
    // Every entry without its leading and trailing blanks (as trimmed()).
    void trimEntries();
    // `count` entries from entry `first` of the first `rows` rows of an arena
    // seen as rows of `width` entries.
    struct Columns {
        const TextArena* from = nullptr;
        std::size_t width = 0;
        std::size_t first = 0;
        std::size_t count = 0;
        std::size_t rows = 0;
    };
    // Rows 0..rows-1 made of the parts side by side; entries a part's arena
    // lacks are empty. The bytes of each arena are copied in one block.
    // Entries that two parts both take are never overwritten in place.
    static TextArena joined(std::span<const Columns> parts, std::size_t rows);
    std::size_t byteSize() const { return m_bytes.size(); }
    // What the arena holds: its bytes and its entries.
    std::size_t heldBytes() const { return m_bytes.size() + m_entry.size() * sizeof(std::uint64_t); }

private:
    // An entry: the offset in the low 40 bits, the length in the next 23 and
    // the top bit set when other entries may point at the same bytes. A text
    // of kLong bytes or more has its length in the 8 bytes before its text,
    // where the offset points, and kLong in the entry. One 8-byte entry
    // instead of an 8-byte offset and a 4-byte length took the search-term
    // detail rows of ten common words over 1 M lines from 361 to 277 bytes a
    // row (peak 793 to 652 MiB) at no cost in time (median 0.92x over six
    // interleaved pairs on two cores).
    static constexpr unsigned kOffsetBits = 40;
    static constexpr std::uint64_t kOffsetMask = (std::uint64_t { 1 } << kOffsetBits) - 1;
    static constexpr std::uint64_t kLengthMask = (std::uint64_t { 1 } << 23) - 1;
    static constexpr std::uint64_t kLong = kLengthMask;
    static constexpr std::uint64_t kShared = std::uint64_t { 1 } << 63;
    static std::uint64_t entry(std::uint64_t offset, std::uint64_t length) { return offset | length << kOffsetBits; }
    std::string_view longText(std::uint64_t offset) const;
    // Appends `text` (which may lie in the arena itself) and gives its entry.
    std::uint64_t stored(std::string_view text);
    void makeRoom(std::size_t bytes) const; // throws past 2^40 bytes

    detail::GrowingBlock<char> m_bytes;
    detail::GrowingBlock<std::uint64_t> m_entry;
};

// The result table of analyses and windows: named, typed columns, cells held as
// text row after row, and an optional tag per row. Rows and columns are counted
// from 1, except SearchCol, which counts from 0.
class Dataset {
public:
    // Column type codes; analyses declare them by letter (typeFromLetter).
    enum Type : std::int64_t {
        Text = 1, // "S"
        Amount = 2, // "R": decimal text with a point
        Date = 3, // "D"
        Code = 4, // "C"
        Whole = 5, // "I"
        Mixed = 6, // each cell starts with "S", "R" or "I"
        Boolean = 7, // "true" ticks the cell
    };
    // "R" 2, "D" 3, "C" 4, "I" 5; any other letter 1.
    static std::int64_t typeFromLetter(std::string_view letter);

    Dataset() = default;
    // A copy shares the cells until either table changes them.
    Dataset(const Dataset& other);
    Dataset& operator=(const Dataset& other);
    Dataset(Dataset&&) noexcept = default;
    Dataset& operator=(Dataset&&) noexcept = default;

    bool bRowtag = false; // the rows carry tags

    std::int64_t colcount() const { return static_cast<std::int64_t>(m_head.size()); }
    std::int64_t rowcount() const { return m_rowcount; }

    // Empties columns, cells and tags; bRowtag keeps its value.
    void clear();
    void AddHead(std::string_view name, std::int64_t type);
    // Stores the cell (row, column); cells skipped over read as empty. The row
    // count becomes the number of rows that hold at least one stored position.
    // False (nothing stored) for a position outside 1..colcount or below row 1.
    bool AddCell(std::string_view value, std::int64_t row, std::int64_t column);
    // The cell, or the empty text outside 1..rowcount and 1..colcount.
    std::string GetCell(std::int64_t row, std::int64_t column) const { return std::string(cellView(row, column)); }
    // As GetCell, without a copy; valid until the table changes.
    std::string_view cellView(std::int64_t row, std::int64_t column) const;
    // Type code or name of a column; 0 and empty outside 1..colcount.
    std::int64_t GetType(std::int64_t column) const;
    std::string GetHead(std::int64_t column) const;
    // First row from 1 whose cell in `column` equals `value`, case ignored; -1 when none.
    std::int64_t SearchRow(std::string_view value, std::int64_t column) const;
    // Position of a column name counted from 0 (exact case); -1 when absent.
    // Callers use it as a cell's offset within a row.
    std::int64_t SearchCol(std::string_view name) const;

    // Bulk filling: cells appended row after row, column after column; the
    // row count follows. A tag per row goes to appendRowTag.
    void appendCell(std::string_view value);
    // Appends a cell with the text of stored cell `index` (0-based, see
    // storedCell) without copying its bytes; false (nothing stored) outside
    // the stored cells. Setting either cell later leaves the other as it is.
    bool appendRepeatedCell(std::int64_t index);
    void appendRow(std::initializer_list<std::string_view> cells);
    void appendRow(std::span<const std::string> cells);
    void appendRow(std::span<const std::string_view> cells);
    // One row: `lead`, one cell per piece of `text` (TextArena::appendPieces),
    // then `emptyAfter` empty cells.
    void appendRow(
        std::string_view lead, std::string_view text, std::span<const TextPiece> pieces, std::size_t emptyAfter);
    void appendRowTag(std::string_view tag);
    void reserve(std::size_t cells, std::size_t bytes);
    // Sets the row count for a producer that sizes the table itself; rows
    // without stored cells read as empty.
    void setRowcount(std::int64_t rows);
    // Adds columns at the end, each with an empty cell in every stored row; the
    // stored cells must fill whole rows (checked: false and nothing changed).
    bool addColumns(std::span<const std::string> names, std::int64_t type);
    // A new table of rows 1..rowcount with the columns of `inserted` after
    // column `after` (0: first; past the end: last), rows matched by number;
    // cells either table lacks are empty. No tags; bRowtag false. The new
    // table reads the cells of both where they are until it is changed.
    Dataset withColumnsOf(const Dataset& inserted, std::int64_t after) const;

    // A table whose rows are the lines of `lines`, with their heads; its
    // cells are read from the working database when asked for.
    static Dataset ofLines(std::shared_ptr<const LineCells> lines);
    // A table of the rows `rows` (from 1) of this one, in that order, and
    // with `tags` their tags and bRowtag: line cells stay references, the
    // other cells are copied.
    Dataset withRows(std::span<const std::int64_t> rows, bool tags = true) const;
    // Whether some cells are lines of the working database read when asked.
    bool holdsLines() const;
    // Asks whether the lines the table refers to are still in the working
    // database; false when they are not (or could not be read before).
    bool checkLines() const;
    // Why line cells could not be read (their cells read empty); none while they could.
    std::optional<Error> lineFailure() const;

    // Row tags: sRowtag(r) is the tag of row r, empty when the row has none.
    std::string_view sRowtag(std::int64_t row) const;
    std::int64_t rowtagCount() const { return static_cast<std::int64_t>(m_tags.size()); }
    // The tags of rows 1..rowcount taken from `source`, trimmed; a row it has
    // no tag for gets an empty one.
    void copyTrimmedRowtags(const Dataset& source);

    // Number of stored cell positions (the length of the flat cell list).
    std::int64_t storedCells() const;
    std::string_view storedCell(std::int64_t index) const;
    // The bytes the cells take: the texts and one entry per cell of every
    // cell store the table reads.
    std::size_t heldBytes() const;
    const std::vector<std::string>& sHead() const { return m_head; }
    const std::vector<std::int64_t>& stype() const { return m_type; }

private:
    // Cells held for one table or more; once lent to a second table the
    // store is never changed again: a table that changes it takes a copy.
    struct CellStore {
        TextArena cells;
        std::atomic<bool> lent { false };
    };
    // Columns read from a cell store shared with other tables, or from the
    // lines of the working database (`lines` set, `cells` empty).
    struct ColumnRun {
        std::shared_ptr<const CellStore> cells;
        std::size_t width = 0; // entries a row
        std::size_t first = 0; // entry of the run's first column
        std::size_t count = 0;
        std::size_t rows = 0; // rows past these read empty
        std::shared_ptr<const LineCells> lines;
    };

    void followRowcount();
    // The runs that make up the columns, left to right; lends the store.
    std::vector<ColumnRun> runs() const;
    void lend() const;
    // The cells to change: laid out row after row, held by this table alone.
    TextArena& ownCells();

    std::vector<std::string> m_head;
    std::vector<std::int64_t> m_type;
    // Copies share the store until one of them changes it. A table made by
    // withColumnsOf reads its cells from m_runs instead (exactly rowcount
    // rows) until its first change.
    std::shared_ptr<CellStore> m_cells;
    std::vector<ColumnRun> m_runs;
    TextArena m_tags;
    std::int64_t m_rowcount = 0;
};

} // namespace tallyrin
