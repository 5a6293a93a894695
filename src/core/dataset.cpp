/*
 * Keeps tables of text cells in a packed byte arena and lets tables share, splice and subset those
 * cells without copying them until one changes. The arena code packs each text's place and length
 * into one 64-bit entry. The table code finds a cell by its flat row-after-row position or, for a
 * spliced table, by walking column runs that read other stores or lines. Setting and appending
 * cells goes through ownCells(), which first gives the table a flat store no other table reads.
 * The row count is then recomputed from the stored cells.
 */
#include "core/dataset.h"

#include "core/dataset_lines.h"
#include "core/string_helpers.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <stdexcept>

namespace tallyrin {

// The length is copied out with memcpy because the offset can fall on any byte, aligned or not.
std::string_view TextArena::longText(std::uint64_t offset) const
{
    std::uint64_t length = 0;
    std::memcpy(&length, m_bytes.data() + offset, sizeof length);
    return { m_bytes.data() + offset + sizeof length, static_cast<std::size_t>(length) };
}

// Only checks, reserves nothing. It must run before bytes are appended, so that every offset fits
// the entry's 40 bits. Comparing with the room left, not with a sum, keeps a huge `bytes` from
// wrapping round.
void TextArena::makeRoom(std::size_t bytes) const
{
    if (bytes > kOffsetMask - m_bytes.size())
        throw std::length_error("a table's cells hold more than 2^40 bytes of text");
}

std::uint64_t TextArena::stored(std::string_view text)
{
    // A text below kLong needs no copy even when it lies in this arena, since GrowingBlock::append
    // finds a source inside its own block again after growing.
    if (text.size() < kLong) {
        makeRoom(text.size());
        const std::uint64_t at = entry(m_bytes.size(), text.size());
        m_bytes.append(text.data(), text.size());
        return at;
    }
    // A long text: its length first. A text from the arena itself is copied
    // out before the arena grows.
    std::string copy;
    // Two appends follow, and the first may move the block and leave `text` dangling. std::less
    // gives unrelated pointers a defined order, which plain < does not.
    if (!m_bytes.empty() && std::less_equal<const char*>()(m_bytes.data(), text.data())
        && std::less<const char*>()(text.data(), m_bytes.data() + m_bytes.size())) {
        copy.assign(text);
        text = copy;
    }
    const std::uint64_t length = text.size();
    // Checks prefix and text together, so a throw leaves no lone length in the arena.
    makeRoom(sizeof length + text.size());
    const std::uint64_t at = entry(m_bytes.size(), kLong);
    m_bytes.append(reinterpret_cast<const char*>(&length), sizeof length);
    m_bytes.append(text.data(), text.size());
    return at;
}

void TextArena::push_back(std::string_view text)
{
    m_entry.push_back(stored(text));
}

// Both entries get the flag, not just the new one: set() on either would otherwise write over
// bytes the other still reads.
void TextArena::repeat(std::size_t i)
{
    m_entry[i] |= kShared;
    m_entry.push_back(m_entry[i]);
}

// With 100 bytes held, a piece { 3, 5 } becomes offset 103, length 5. The entries are not marked
// shared, so overlapping pieces would let set() on one change the other.
void TextArena::appendPieces(std::string_view text, std::span<const TextPiece> pieces)
{
    makeRoom(text.size());
    const std::uint64_t base = m_bytes.size();
    m_bytes.append(text.data(), text.size());
    m_entry.reserve(m_entry.size() + pieces.size());
    for (const TextPiece& piece : pieces) {
        // A piece of kLong bytes or more needs its length right before its text, and there is none
        // inside the copied block. It is therefore stored a second time with that prefix.
        if (piece.length < kLong)
            m_entry.push_back(entry(base + piece.begin, piece.length));
        else
            m_entry.push_back(stored(std::string_view(m_bytes.data() + base + piece.begin, piece.length)));
    }
}

// Reuses the entry's bytes when the new text is no longer than the present one. Room given up is
// not regained: after "abcd" is set to "ab" the entry's length is 2, so setting "abc" appends.
void TextArena::set(std::size_t i, std::string_view text)
{
    const std::uint64_t old = m_entry[i];
    if (!(old & kShared)) {
        // Fits in the old place.
        const std::uint64_t offset = old & kOffsetMask;
        const std::uint64_t length = (old >> kOffsetBits) & kLengthMask;
        const std::string_view place
            = length == kLong ? longText(offset) : std::string_view(m_bytes.data() + offset, length);
        if (text.size() <= place.size()) {
            char* to = m_bytes.data() + (place.data() - m_bytes.data());
            // memmove, as `text` may be a view that overlaps this place. An empty text is skipped
            // because its pointer may be null.
            if (!text.empty())
                std::memmove(to, text.data(), text.size());
            // The entry now points at the text itself. For a place that was long, this moves the
            // offset past the 8-byte length, which a short entry does not use.
            if (text.size() < kLong) {
                m_entry[i] = entry(static_cast<std::uint64_t>(to - m_bytes.data()), text.size());
            } else {
                // Still long: the entry keeps its offset and kLong, and only the length stored
                // before the text changes.
                const std::uint64_t longer = text.size();
                std::memcpy(m_bytes.data() + offset, &longer, sizeof longer);
            }
            return;
        }
    }
    // A shared or too small place is left untouched. The fresh entry carries no shared flag, so
    // later calls may overwrite it in place.
    m_entry[i] = stored(text);
}

// Shrinking drops entries but not their bytes. New entries have length 0, so the first non-empty
// set() on one appends.
void TextArena::resize(std::size_t n)
{
    m_entry.resize(n, entry(m_bytes.size(), 0));
}

// Rebuilds the entries alone; offsets stay valid as no text moves. With width 3 and added 2, six
// entries become two rows of five. Entries past the last whole row would be lost, hence the
// precondition.
void TextArena::widenRows(std::size_t width, std::size_t added)
{
    if (added == 0 || width == 0)
        return;
    const std::size_t rows = m_entry.size() / width;
    detail::GrowingBlock<std::uint64_t> widened;
    widened.reserve(rows * (width + added));
    for (std::size_t r = 0; r < rows; ++r) {
        widened.append(m_entry.data() + r * width, width);
        // The value 0 means offset 0, length 0, not shared: an empty text.
        widened.append(added, 0);
    }
    m_entry = std::move(widened);
}

void TextArena::reserve(std::size_t entries, std::size_t bytes)
{
    m_entry.reserve(entries);
    m_bytes.reserve(bytes);
}

// Narrows entries to a part of their own bytes, which relies on trimmed() returning a view into
// the text it was given.
void TextArena::trimEntries()
{
    for (std::size_t i = 0; i < m_entry.size(); ++i) {
        const std::string_view text = at(i);
        const std::string_view kept = trimmed(text);
        if (kept.size() == text.size())
            continue;
        // The shared flag is kept because other entries may still read these bytes. A text still
        // long after trimming is stored anew, as it needs a length directly before its new start.
        if (kept.size() < kLong)
            m_entry[i]
                = entry(static_cast<std::uint64_t>(kept.data() - m_bytes.data()), kept.size()) | (m_entry[i] & kShared);
        else
            m_entry[i] = stored(kept);
    }
}

// Copies whole byte blocks and then shifts the offsets. With arenas of 100 and 50 bytes the shifts
// are 0 and 100, so offset 7 in the second becomes 107.
TextArena TextArena::joined(std::span<const Columns> parts, std::size_t rows)
{
    // Each arena's bytes once, in order of first use.
    std::vector<std::pair<const TextArena*, std::uint64_t>> shifts;
    std::size_t bytes = 0;
    std::size_t width = 0;
    for (const Columns& part : parts) {
        width += part.count;
        // An arena named by several parts is copied once, and those parts get the same shift.
        const auto known = std::find_if(
            shifts.begin(), shifts.end(), [&part](const auto& shift) { return shift.first == part.from; });
        if (known == shifts.end()) {
            shifts.emplace_back(part.from, bytes);
            bytes += part.from->m_bytes.size();
        }
    }
    TextArena out;
    // Checking the total here also ensures that no shifted offset carries into the length bits.
    out.makeRoom(bytes);
    out.m_bytes.reserve(bytes);
    for (const auto& shift : shifts)
        out.m_bytes.append(shift.first->m_bytes.data(), shift.first->m_bytes.size());
    // A part whose entries another part takes as well shares their bytes.
    std::vector<std::uint64_t> by(parts.size()), flags(parts.size(), 0);
    for (std::size_t p = 0; p < parts.size(); ++p) {
        by[p] = std::find_if(shifts.begin(), shifts.end(), [&](const auto& s) {
            return s.first == parts[p].from;
        })->second;
        for (std::size_t q = 0; q < parts.size(); ++q) {
            // Two half-open column ranges overlap when each starts before the other ends: columns
            // 0 to 2 and 2 to 4 of one arena share column 2, so both parts are flagged.
            if (q != p && parts[q].from == parts[p].from && parts[q].first < parts[p].first + parts[p].count
                && parts[p].first < parts[q].first + parts[q].count)
                flags[p] = kShared;
        }
    }
    out.m_entry.reserve(rows * width);
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t p = 0; p < parts.size(); ++p) {
            const Columns& part = parts[p];
            const TextArena& from = *part.from;
            const std::size_t first = r * part.width + part.first;
            // How many of the part's entries exist in this row. With width 4, first 1, count 3 and
            // 6 entries, row 1 starts at entry 5 and has one; the other two are filled with empty
            // ones.
            const std::size_t stored
                = (r < part.rows && first < from.size()) ? std::min(part.count, from.size() - first) : 0;
            // Without shift or flag the entries are valid as they are and can be copied as a
            // block.
            if (by[p] == 0 && flags[p] == 0) {
                out.m_entry.append(from.m_entry.data() + first, stored);
            } else {
                // The offset is the low bits: the shift adds to it alone.
                for (std::size_t k = first; k < first + stored; ++k)
                    out.m_entry.push_back((from.m_entry[k] + by[p]) | flags[p]);
            }
            out.m_entry.append(part.count - stored, 0);
        }
    }
    return out;
}

void TextArena::clear()
{
    m_bytes.clear();
    m_entry.clear();
}

std::int64_t Dataset::typeFromLetter(std::string_view letter)
{
    if (letter == "R" || letter == "r")
        return Amount;
    if (letter == "D" || letter == "d")
        return Date;
    if (letter == "C" || letter == "c")
        return Code;
    if (letter == "I" || letter == "i")
        return Whole;
    return Text;
}

void Dataset::clear()
{
    m_head.clear();
    m_type.clear();
    // A lent store may be read by other tables, so it is let go, not emptied. The lent flag is
    // never taken back, even when the other tables are gone.
    if (m_runs.empty() && m_cells && !m_cells->lent.load(std::memory_order_relaxed))
        m_cells->cells.clear(); // keeps the room it has
    else
        m_cells.reset();
    m_runs.clear();
    m_tags.clear();
    m_rowcount = 0;
}

// Stored cells do not move and the row count is not recomputed. On a filled table the same flat
// cells are read by the new width; addColumns() widens the rows first.
void Dataset::AddHead(std::string_view name, std::int64_t type)
{
    if (!m_runs.empty())
        ownCells(); // the cells are read by the old width from here on
    m_head.emplace_back(name);
    m_type.push_back(type);
}

// Rounds up, so a partly filled row counts: 7 cells in 3 columns give (7 + 2) / 3 = 3 rows. It
// looks at the flat store only, so runs must be resolved before, and it replaces a count given by
// setRowcount().
void Dataset::followRowcount()
{
    const auto columns = static_cast<std::int64_t>(m_head.size());
    const auto cells = static_cast<std::int64_t>(m_cells ? m_cells->cells.size() : 0);
    m_rowcount = columns == 0 ? 0 : (cells + columns - 1) / columns;
}

bool Dataset::addColumns(std::span<const std::string> names, std::int64_t type)
{
    const std::size_t width = m_head.size();
    if (names.empty())
        return true;
    const auto stored = static_cast<std::size_t>(storedCells());
    // A half-filled last row would make widenRows() drop cells; cells without columns have no rows
    // to widen.
    if (width == 0 ? stored != 0 : stored % width != 0)
        return false;
    // Must come before the heads are added, as the stored cells are still laid out by the old
    // width.
    ownCells().widenRows(width, names.size());
    for (const std::string& name : names)
        AddHead(name, type);
    followRowcount();
    return true;
}

Dataset::Dataset(const Dataset& other)
    : bRowtag(other.bRowtag)
    , m_head(other.m_head)
    , m_type(other.m_type)
    , m_cells(other.m_cells)
    , m_runs(other.m_runs)
    , m_tags(other.m_tags)
    , m_rowcount(other.m_rowcount)
{
    // Marks the one store both tables now hold, so whichever changes first takes its own copy.
    lend();
}

Dataset& Dataset::operator=(const Dataset& other)
{
    if (this != &other) {
        bRowtag = other.bRowtag;
        m_head = other.m_head;
        m_type = other.m_type;
        m_cells = other.m_cells;
        m_runs = other.m_runs;
        m_tags = other.m_tags;
        m_rowcount = other.m_rowcount;
        lend();
    }
    return *this;
}

// Const, since the flag belongs to the store and not to the table. Stores inside runs need no
// marking here: they are held as const and were lent when the run was made.
void Dataset::lend() const
{
    if (m_cells)
        m_cells->lent.store(true, std::memory_order_relaxed);
}

std::vector<Dataset::ColumnRun> Dataset::runs() const
{
    const auto rows = static_cast<std::size_t>(m_rowcount);
    if (!m_runs.empty()) {
        std::vector<ColumnRun> out = m_runs;
        // A run may reach past this table's end. If 5-row columns were put into a 3-row table and
        // that goes into a 10-row one, rows 4 and 5 must read empty there.
        for (ColumnRun& run : out)
            run.rows = std::min(run.rows, rows);
        return out;
    }
    // Gives a table without a store something to point at, since cellView() dereferences `cells`
    // of each run without lines.
    static const std::shared_ptr<const CellStore> kEmpty = std::make_shared<CellStore>();
    // The returned run reads this store from outside the table, so the table's own next change
    // must go to a copy.
    lend();
    const std::shared_ptr<const CellStore> cells = m_cells ? m_cells : kEmpty;
    return { ColumnRun { cells, m_head.size(), 0, m_head.size(), rows } };
}

// Resolves three cases: runs are joined into one flat store, a missing store is created, and a
// lent one is copied. Only a store that is already private is returned as it is. Line cells are
// all read and become plain text here.
TextArena& Dataset::ownCells()
{
    if (!m_runs.empty()) {
        std::vector<TextArena::Columns> parts;
        // Held by pointer because `parts` keeps the arenas' addresses, which must survive growth
        // of this vector until joined() is done.
        std::vector<std::unique_ptr<TextArena>> read; // the line cells, as a changed table holds them
        for (const ColumnRun& run : m_runs) {
            if (!run.lines) {
                parts.push_back({ &run.cells->cells, run.width, run.first, run.count, run.rows });
                continue;
            }
            TextArena& cells = *read.emplace_back(std::make_unique<TextArena>());
            for (std::size_t r = 0; r < run.rows; ++r) {
                for (std::size_t c = 0; c < run.count; ++c)
                    cells.push_back(run.lines->cell(r, run.first + c));
            }
            parts.push_back({ &cells, run.count, 0, run.count, run.rows });
        }
        auto store = std::make_shared<CellStore>();
        // Fills exactly rowcount times colcount entries, so row count and flat positions are the
        // same before and after.
        store->cells = TextArena::joined(parts, static_cast<std::size_t>(m_rowcount));
        m_cells = std::move(store);
        m_runs.clear();
    } else if (!m_cells) {
        m_cells = std::make_shared<CellStore>();
    } else if (m_cells->lent.load(std::memory_order_relaxed)) {
        // Only the arena is copied; the new store starts with its flag unset, so further changes
        // go straight into it.
        auto store = std::make_shared<CellStore>();
        store->cells = m_cells->cells;
        m_cells = std::move(store);
    }
    return m_cells->cells;
}

Dataset Dataset::withColumnsOf(const Dataset& inserted, std::int64_t after) const
{
    const auto at = static_cast<std::size_t>(std::clamp<std::int64_t>(after, 0, colcount()));
    Dataset out;
    out.m_head = m_head;
    out.m_head.insert(
        out.m_head.begin() + static_cast<std::ptrdiff_t>(at), inserted.m_head.begin(), inserted.m_head.end());
    out.m_type = m_type;
    out.m_type.insert(
        out.m_type.begin() + static_cast<std::ptrdiff_t>(at), inserted.m_type.begin(), inserted.m_type.end());
    // This table's runs split at `at`, the inserted ones in between.
    std::size_t column = 0;
    bool placed = false;
    const auto place = [&] {
        for (const ColumnRun& added : inserted.runs())
            out.m_runs.push_back(added);
        placed = true;
    };
    for (const ColumnRun& run : runs()) {
        // Splits the run that contains the insertion point. With runs of 3 and 4 columns and `at`
        // 5, the second is cut into 2 and 2 around the inserted columns.
        if (!placed && column + run.count > at) {
            const std::size_t left = at - column;
            out.m_runs.push_back({ run.cells, run.width, run.first, left, run.rows, run.lines });
            place();
            out.m_runs.push_back({ run.cells, run.width, run.first + left, run.count - left, run.rows, run.lines });
        } else {
            out.m_runs.push_back(run);
        }
        column += run.count;
    }
    // Reached when `at` equals the column count: no run extends past it, so the new columns go
    // last.
    if (!placed)
        place();
    // A split at a run's left edge leaves an empty left part, and a table without columns yields
    // an empty run.
    std::erase_if(out.m_runs, [](const ColumnRun& run) { return run.count == 0; });
    out.m_rowcount = m_rowcount;
    if (out.m_runs.empty())
        out.m_cells = std::make_shared<CellStore>(); // no columns: nothing stored
    return out;
}

bool Dataset::AddCell(std::string_view value, std::int64_t row, std::int64_t column)
{
    if (row < 1 || column < 1 || column > colcount())
        return false;
    // Flat position counted from 0: row 3, column 2 of 4 columns is 2 * 4 + 1 = 9. The checks come
    // first, so a refused call does not make the table copy its cells.
    const auto position = static_cast<std::size_t>((row - 1) * colcount() + column - 1);
    TextArena& cells = ownCells();
    if (position >= cells.size())
        cells.resize(position + 1);
    cells.set(position, value);
    followRowcount();
    return true;
}

std::string_view Dataset::cellView(std::int64_t row, std::int64_t column) const
{
    if (row < 1 || row > m_rowcount || column < 1 || column > colcount())
        return {};
    if (!m_runs.empty()) {
        auto c = static_cast<std::size_t>(column - 1);
        // Takes each run's width off the column until it falls inside one: with runs of 3 and 4,
        // column 5 is offset 1 of the second.
        for (const ColumnRun& run : m_runs) {
            if (c < run.count) {
                const auto r = static_cast<std::size_t>(row - 1);
                if (run.lines)
                    return r < run.rows ? run.lines->cell(r, run.first + c) : std::string_view {};
                // Uses the row width of the store the run reads, which can differ from this
                // table's column count.
                const std::size_t entry = r * run.width + run.first + c;
                const TextArena& cells = run.cells->cells;
                return r < run.rows && entry < cells.size() ? cells.at(entry) : std::string_view {};
            }
            c -= run.count;
        }
        return {};
    }
    const auto position = static_cast<std::size_t>((row - 1) * colcount() + column - 1);
    // Rows may be counted without being stored, after setRowcount() or in a partly filled last
    // row.
    if (!m_cells || position >= m_cells->cells.size())
        return {};
    return m_cells->cells.at(position);
}

// Runs count as completely filled, which is also what ownCells() makes of them, so an index
// checked against this stays valid after the change.
std::int64_t Dataset::storedCells() const
{
    if (!m_runs.empty())
        return m_rowcount * colcount();
    return m_cells ? static_cast<std::int64_t>(m_cells->cells.size()) : 0;
}

// `index` must lie within 0..storedCells()-1; the flat case does not check it. For runs it is
// turned back into a position: 9 in 4 columns is row 3, column 2.
std::string_view Dataset::storedCell(std::int64_t index) const
{
    if (!m_runs.empty())
        return cellView(index / colcount() + 1, index % colcount() + 1);
    return m_cells->cells.at(static_cast<std::size_t>(index));
}

// A split or repeated store shows up in several runs and is counted once. Stores shared with other
// tables count in full for each of them.
std::size_t Dataset::heldBytes() const
{
    if (m_runs.empty())
        return m_cells ? m_cells->cells.heldBytes() : 0;
    std::vector<const CellStore*> seen;
    std::size_t bytes = 0;
    std::vector<const LineCells*> seenLines;
    for (const ColumnRun& run : m_runs) {
        if (run.lines) {
            if (std::find(seenLines.begin(), seenLines.end(), run.lines.get()) == seenLines.end()) {
                seenLines.push_back(run.lines.get());
                bytes += run.lines->heldBytes();
            }
        } else if (std::find(seen.begin(), seen.end(), run.cells.get()) == seen.end()) {
            seen.push_back(run.cells.get());
            bytes += run.cells->cells.heldBytes();
        }
    }
    return bytes;
}

Dataset Dataset::ofLines(std::shared_ptr<const LineCells> lines)
{
    Dataset out;
    for (const LineCells::Head& head : lines->heads()) { // the coded columns, then the line's
        out.m_head.push_back(head.name);
        out.m_type.push_back(head.type);
    }
    out.m_rowcount = static_cast<std::int64_t>(lines->rows());
    // Braced initializers are evaluated left to right, so `lines` is still set for the size calls;
    // the move has to stay last.
    if (!out.m_head.empty())
        out.m_runs.push_back({ nullptr, lines->columns(), 0, lines->columns(), lines->rows(), std::move(lines) });
    else
        out.m_cells = std::make_shared<CellStore>(); // no columns: nothing stored
    return out;
}

// Row numbers outside the table are skipped and repeated ones give repeated rows: of 5 rows, { 3,
// 0, 3, 9 } yields row 3 twice.
Dataset Dataset::withRows(std::span<const std::int64_t> rows, bool tags) const
{
    Dataset out;
    out.bRowtag = tags && bRowtag;
    out.m_head = m_head;
    out.m_type = m_type;
    std::vector<std::int64_t> from; // rows counted from 0, within the table
    from.reserve(rows.size());
    for (std::int64_t row : rows) {
        if (row >= 1 && row <= m_rowcount)
            from.push_back(row - 1);
    }
    if (tags) {
        // Adds a tag for every kept row, empty ones too, so that tag and row numbers stay in step.
        for (std::int64_t row : from)
            out.m_tags.push_back(sRowtag(row + 1));
    }
    out.m_rowcount = static_cast<std::int64_t>(from.size());
    // A line run shorter than the table has no line to refer to for the later rows. Such a table
    // is copied as text, where those cells become empty.
    const bool linesCover = std::all_of(m_runs.begin(), m_runs.end(),
        [this](const ColumnRun& run) { return !run.lines || run.rows >= static_cast<std::size_t>(m_rowcount); });
    if (!holdsLines() || !linesCover) {
        TextArena& cells = out.ownCells();
        cells.reserve(from.size() * m_head.size(), 0);
        for (std::int64_t row : from) {
            for (std::int64_t c = 1; c <= colcount(); ++c)
                cells.push_back(cellView(row + 1, c));
        }
        return out;
    }
    // Line runs take the rows' lines; the other runs' cells are copied into one store.
    auto copied = std::make_shared<CellStore>();
    std::size_t copiedWidth = 0;
    for (const ColumnRun& run : m_runs) {
        if (!run.lines)
            copiedWidth += run.count;
    }
    std::size_t copiedFirst = 0;
    for (const ColumnRun& run : m_runs) {
        if (run.lines) {
            out.m_runs.push_back({ nullptr, run.width, run.first, run.count, from.size(), run.lines->withRows(from) });
        } else {
            out.m_runs.push_back({ copied, copiedWidth, copiedFirst, run.count, from.size(), nullptr });
            copiedFirst += run.count;
        }
    }
    TextArena& cells = copied->cells;
    cells.reserve(from.size() * copiedWidth, 0);
    for (std::int64_t row : from) {
        std::int64_t column = 1;
        for (const ColumnRun& run : m_runs) {
            // `column` also advances over line cells, since cellView() counts all columns. Cells
            // must be added in run order to match the `first` values given above.
            for (std::size_t c = 0; c < run.count; ++c, ++column) {
                if (!run.lines)
                    cells.push_back(cellView(row + 1, column));
            }
        }
    }
    // Set once the store is filled: from here on it is read through runs and may be passed on to
    // other tables.
    copied->lent.store(true, std::memory_order_relaxed);
    return out;
}

// Becomes false with the first change to the cells, as ownCells() replaces the runs with stored
// text.
bool Dataset::holdsLines() const
{
    return std::any_of(m_runs.begin(), m_runs.end(), [](const ColumnRun& run) { return run.lines != nullptr; });
}

// Goes on after a failed run, so check() is called on every one. A table without line cells
// passes.
bool Dataset::checkLines() const
{
    bool ok = true;
    for (const ColumnRun& run : m_runs) {
        if (run.lines && !run.lines->check())
            ok = false;
    }
    return ok;
}

// Reports the leftmost failing run. Ask before changing the table: once ownCells() has dropped the
// runs, nothing is reported any more.
std::optional<Error> Dataset::lineFailure() const
{
    for (const ColumnRun& run : m_runs) {
        if (run.lines) {
            if (std::optional<Error> failure = run.lines->failure())
                return failure;
        }
    }
    return std::nullopt;
}

std::int64_t Dataset::GetType(std::int64_t column) const
{
    if (column < 1 || column > colcount())
        return 0;
    return m_type[static_cast<std::size_t>(column - 1)];
}

std::string Dataset::GetHead(std::int64_t column) const
{
    if (column < 1 || column > colcount())
        return {};
    return m_head[static_cast<std::size_t>(column - 1)];
}

// Reads cell by cell until the first match, which for line cells means asking the lines for each
// row.
std::int64_t Dataset::SearchRow(std::string_view value, std::int64_t column) const
{
    if (column < 1 || column > colcount())
        return -1;
    for (std::int64_t row = 1; row <= m_rowcount; ++row) {
        if (equalsNoCase(cellView(row, column), value))
            return row;
    }
    return -1;
}

// With repeated names the leftmost wins. Add 1 before passing the result to cellView() or
// GetType().
std::int64_t Dataset::SearchCol(std::string_view name) const
{
    const auto it = std::find(m_head.begin(), m_head.end(), name);
    return it == m_head.end() ? -1 : static_cast<std::int64_t>(it - m_head.begin());
}

void Dataset::setRowcount(std::int64_t rows)
{
    // For runs storedCells() follows the row count, so they must become a flat store before that
    // count changes.
    if (!m_runs.empty())
        ownCells(); // the stored cells stay as they were
    m_rowcount = rows < 0 ? 0 : rows;
}

void Dataset::appendCell(std::string_view value)
{
    ownCells().push_back(value);
    followRowcount();
}

bool Dataset::appendRepeatedCell(std::int64_t index)
{
    // Tested before ownCells(); flattening keeps positions, so the index still means the same cell
    // afterwards.
    if (index < 0 || index >= storedCells())
        return false;
    TextArena& cells = ownCells();
    cells.repeat(static_cast<std::size_t>(index));
    followRowcount();
    return true;
}

// The number of cells is not checked against the columns. Cells simply continue the flat list, so
// a short row would be filled up by the next one's first cells.
void Dataset::appendRow(std::initializer_list<std::string_view> cells)
{
    TextArena& stored = ownCells();
    for (std::string_view cell : cells)
        stored.push_back(cell);
    followRowcount();
}

void Dataset::appendRow(std::span<const std::string> cells)
{
    TextArena& stored = ownCells();
    for (const std::string& cell : cells)
        stored.push_back(cell);
    followRowcount();
}

void Dataset::appendRow(std::span<const std::string_view> cells)
{
    TextArena& stored = ownCells();
    for (std::string_view cell : cells)
        stored.push_back(cell);
    followRowcount();
}

// One lead cell, the pieces and `emptyAfter` must add up to the column count: for 6 columns, for
// instance, 1 + 3 + 2.
void Dataset::appendRow(
    std::string_view lead, std::string_view text, std::span<const TextPiece> pieces, std::size_t emptyAfter)
{
    TextArena& stored = ownCells();
    stored.push_back(lead);
    stored.appendPieces(text, pieces);
    if (emptyAfter > 0)
        stored.resize(stored.size() + emptyAfter);
    followRowcount();
}

// Tags are matched to rows by order alone, so a row without one needs an empty tag if later rows
// have theirs. bRowtag is not set here.
void Dataset::appendRowTag(std::string_view tag)
{
    m_tags.push_back(tag);
}

void Dataset::reserve(std::size_t cells, std::size_t bytes)
{
    ownCells().reserve(cells, bytes);
}

std::string_view Dataset::sRowtag(std::int64_t row) const
{
    if (row < 1 || row > rowtagCount())
        return {};
    return m_tags.at(static_cast<std::size_t>(row - 1));
}

// The row count must be final before this call, since the tags are cut or filled up to it. The
// source's tags are not touched, and bRowtag stays as it is.
void Dataset::copyTrimmedRowtags(const Dataset& source)
{
    m_tags = source.m_tags;
    m_tags.resize(static_cast<std::size_t>(m_rowcount));
    m_tags.trimEntries();
}

} // namespace tallyrin
