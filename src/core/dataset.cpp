#include "core/dataset.h"

#include "core/string_helpers.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace tallyrin {

void TextArena::push_back(std::string_view text)
{
    m_offset.push_back(m_bytes.size());
    m_length.push_back(static_cast<std::uint32_t>(text.size()));
    m_bytes.append(text);
}

void TextArena::appendPieces(std::string_view text, std::span<const TextPiece> pieces)
{
    const std::uint64_t base = m_bytes.size();
    m_bytes.append(text);
    const std::size_t from = m_length.size();
    m_offset.resize(from + pieces.size());
    m_length.resize(from + pieces.size());
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        m_offset[from + i] = base + pieces[i].begin;
        m_length[from + i] = static_cast<std::uint32_t>(pieces[i].length);
    }
}

void TextArena::set(std::size_t i, std::string_view text)
{
    if (text.size() <= m_length[i]) {
        // Fits in the old place.
        if (!text.empty())
            std::memcpy(m_bytes.data() + m_offset[i], text.data(), text.size());
        m_length[i] = static_cast<std::uint32_t>(text.size());
        return;
    }
    m_offset[i] = m_bytes.size();
    m_length[i] = static_cast<std::uint32_t>(text.size());
    m_bytes.append(text);
}

void TextArena::resize(std::size_t n)
{
    m_offset.resize(n, m_bytes.size());
    m_length.resize(n, 0);
}

void TextArena::widenRows(std::size_t width, std::size_t added)
{
    if (added == 0 || width == 0)
        return;
    const std::size_t rows = m_length.size() / width;
    std::vector<std::uint64_t> offset;
    std::vector<std::uint32_t> length;
    offset.reserve(rows * (width + added));
    length.reserve(rows * (width + added));
    for (std::size_t r = 0; r < rows; ++r) {
        offset.insert(offset.end(), m_offset.begin() + static_cast<std::ptrdiff_t>(r * width),
            m_offset.begin() + static_cast<std::ptrdiff_t>((r + 1) * width));
        length.insert(length.end(), m_length.begin() + static_cast<std::ptrdiff_t>(r * width),
            m_length.begin() + static_cast<std::ptrdiff_t>((r + 1) * width));
        offset.insert(offset.end(), added, 0);
        length.insert(length.end(), added, 0);
    }
    m_offset = std::move(offset);
    m_length = std::move(length);
}

void TextArena::reserve(std::size_t entries, std::size_t bytes)
{
    m_offset.reserve(entries);
    m_length.reserve(entries);
    m_bytes.reserve(bytes);
}

void TextArena::trimEntries()
{
    for (std::size_t i = 0; i < m_length.size(); ++i) {
        const std::string_view text = at(i);
        const std::string_view kept = trimmed(text);
        m_offset[i] += static_cast<std::uint64_t>(kept.data() - text.data());
        m_length[i] = static_cast<std::uint32_t>(kept.size());
    }
}

TextArena TextArena::joined(std::span<const Columns> parts, std::size_t rows)
{
    // Each arena's bytes once, in order of first use.
    std::vector<std::pair<const TextArena*, std::uint64_t>> shifts;
    std::size_t bytes = 0;
    std::size_t width = 0;
    for (const Columns& part : parts) {
        width += part.count;
        const auto known = std::find_if(
            shifts.begin(), shifts.end(), [&part](const auto& shift) { return shift.first == part.from; });
        if (known == shifts.end()) {
            shifts.emplace_back(part.from, bytes);
            bytes += part.from->m_bytes.size();
        }
    }
    TextArena out;
    out.m_bytes.reserve(bytes);
    for (const auto& shift : shifts)
        out.m_bytes.append(shift.first->m_bytes);
    std::vector<std::uint64_t> by(parts.size());
    for (std::size_t p = 0; p < parts.size(); ++p)
        by[p] = std::find_if(shifts.begin(), shifts.end(), [&](const auto& s) {
            return s.first == parts[p].from;
        })->second;
    out.m_offset.reserve(rows * width);
    out.m_length.reserve(rows * width);
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t p = 0; p < parts.size(); ++p) {
            const Columns& part = parts[p];
            const TextArena& from = *part.from;
            const std::size_t first = r * part.width + part.first;
            const std::size_t stored
                = (r < part.rows && first < from.size()) ? std::min(part.count, from.size() - first) : 0;
            const auto begin = static_cast<std::ptrdiff_t>(first);
            const auto end = static_cast<std::ptrdiff_t>(first + stored);
            if (by[p] == 0) {
                out.m_offset.insert(out.m_offset.end(), from.m_offset.begin() + begin, from.m_offset.begin() + end);
            } else {
                for (std::size_t k = first; k < first + stored; ++k)
                    out.m_offset.push_back(from.m_offset[k] + by[p]);
            }
            out.m_length.insert(out.m_length.end(), from.m_length.begin() + begin, from.m_length.begin() + end);
            out.m_offset.insert(out.m_offset.end(), part.count - stored, 0);
            out.m_length.insert(out.m_length.end(), part.count - stored, 0);
        }
    }
    return out;
}

void TextArena::clear()
{
    m_bytes.clear();
    m_offset.clear();
    m_length.clear();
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
    if (m_runs.empty() && m_cells && !m_cells->lent.load(std::memory_order_relaxed))
        m_cells->cells.clear(); // keeps the room it has
    else
        m_cells.reset();
    m_runs.clear();
    m_tags.clear();
    m_rowcount = 0;
}

void Dataset::AddHead(std::string_view name, std::int64_t type)
{
    if (!m_runs.empty())
        ownCells(); // the cells are read by the old width from here on
    m_head.emplace_back(name);
    m_type.push_back(type);
}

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
    if (width == 0 ? stored != 0 : stored % width != 0)
        return false;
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
        for (ColumnRun& run : out)
            run.rows = std::min(run.rows, rows);
        return out;
    }
    static const std::shared_ptr<const CellStore> kEmpty = std::make_shared<CellStore>();
    lend();
    const std::shared_ptr<const CellStore> cells = m_cells ? m_cells : kEmpty;
    return { ColumnRun { cells, m_head.size(), 0, m_head.size(), rows } };
}

TextArena& Dataset::ownCells()
{
    if (!m_runs.empty()) {
        std::vector<TextArena::Columns> parts;
        for (const ColumnRun& run : m_runs)
            parts.push_back({ &run.cells->cells, run.width, run.first, run.count, run.rows });
        auto store = std::make_shared<CellStore>();
        store->cells = TextArena::joined(parts, static_cast<std::size_t>(m_rowcount));
        m_cells = std::move(store);
        m_runs.clear();
    } else if (!m_cells) {
        m_cells = std::make_shared<CellStore>();
    } else if (m_cells->lent.load(std::memory_order_relaxed)) {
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
        if (!placed && column + run.count > at) {
            const std::size_t left = at - column;
            out.m_runs.push_back({ run.cells, run.width, run.first, left, run.rows });
            place();
            out.m_runs.push_back({ run.cells, run.width, run.first + left, run.count - left, run.rows });
        } else {
            out.m_runs.push_back(run);
        }
        column += run.count;
    }
    if (!placed)
        place();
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
        for (const ColumnRun& run : m_runs) {
            if (c < run.count) {
                const auto r = static_cast<std::size_t>(row - 1);
                const std::size_t entry = r * run.width + run.first + c;
                const TextArena& cells = run.cells->cells;
                return r < run.rows && entry < cells.size() ? cells.at(entry) : std::string_view {};
            }
            c -= run.count;
        }
        return {};
    }
    const auto position = static_cast<std::size_t>((row - 1) * colcount() + column - 1);
    if (!m_cells || position >= m_cells->cells.size())
        return {};
    return m_cells->cells.at(position);
}

std::int64_t Dataset::storedCells() const
{
    if (!m_runs.empty())
        return m_rowcount * colcount();
    return m_cells ? static_cast<std::int64_t>(m_cells->cells.size()) : 0;
}

std::string_view Dataset::storedCell(std::int64_t index) const
{
    if (!m_runs.empty())
        return cellView(index / colcount() + 1, index % colcount() + 1);
    return m_cells->cells.at(static_cast<std::size_t>(index));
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

std::int64_t Dataset::SearchCol(std::string_view name) const
{
    const auto it = std::find(m_head.begin(), m_head.end(), name);
    return it == m_head.end() ? -1 : static_cast<std::int64_t>(it - m_head.begin());
}

void Dataset::setRowcount(std::int64_t rows)
{
    if (!m_runs.empty())
        ownCells(); // the stored cells stay as they were
    m_rowcount = rows < 0 ? 0 : rows;
}

void Dataset::appendCell(std::string_view value)
{
    ownCells().push_back(value);
    followRowcount();
}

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

void Dataset::copyTrimmedRowtags(const Dataset& source)
{
    m_tags = source.m_tags;
    m_tags.resize(static_cast<std::size_t>(m_rowcount));
    m_tags.trimEntries();
}

} // namespace tallyrin
