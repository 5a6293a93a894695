#include "core/dataset.h"

#include "core/string_helpers.h"

#include <algorithm>
#include <cstring>

namespace tallyrin {

void TextArena::push_back(std::string_view text)
{
    m_offset.push_back(m_bytes.size());
    m_length.push_back(static_cast<std::uint32_t>(text.size()));
    m_bytes.append(text);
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

TextArena TextArena::interleaved(const TextArena& base, std::size_t width, std::size_t rows,
    const TextArena& inserted, std::size_t added, std::size_t at)
{
    at = std::min(at, width);
    const std::size_t outWidth = width + added;
    TextArena out;
    out.m_bytes.reserve(base.m_bytes.size() + inserted.m_bytes.size());
    out.m_bytes.append(base.m_bytes);
    out.m_bytes.append(inserted.m_bytes);
    const std::uint64_t shift = base.m_bytes.size();
    out.m_offset.reserve(rows * outWidth);
    out.m_length.reserve(rows * outWidth);
    // Entries [first, first + count) of `from` moved `by` bytes on, those it lacks empty.
    const auto take = [&out](const TextArena& from, std::size_t first, std::size_t count, std::uint64_t by) {
        const std::size_t stored = first < from.size() ? std::min(count, from.size() - first) : 0;
        const auto begin = static_cast<std::ptrdiff_t>(first);
        const auto end = static_cast<std::ptrdiff_t>(first + stored);
        if (by == 0) {
            out.m_offset.insert(out.m_offset.end(), from.m_offset.begin() + begin, from.m_offset.begin() + end);
        } else {
            for (std::size_t k = first; k < first + stored; ++k)
                out.m_offset.push_back(from.m_offset[k] + by);
        }
        out.m_length.insert(out.m_length.end(), from.m_length.begin() + begin, from.m_length.begin() + end);
        out.m_offset.insert(out.m_offset.end(), count - stored, 0);
        out.m_length.insert(out.m_length.end(), count - stored, 0);
    };
    for (std::size_t r = 0; r < rows; ++r) {
        take(base, r * width, at, 0);
        take(inserted, r * added, added, shift);
        take(base, r * width + at, width - at, 0);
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
    m_cells.clear();
    m_tags.clear();
    m_rowcount = 0;
}

void Dataset::AddHead(std::string_view name, std::int64_t type)
{
    m_head.emplace_back(name);
    m_type.push_back(type);
}

void Dataset::followRowcount()
{
    const auto columns = static_cast<std::int64_t>(m_head.size());
    const auto cells = static_cast<std::int64_t>(m_cells.size());
    m_rowcount = columns == 0 ? 0 : (cells + columns - 1) / columns;
}

bool Dataset::addColumns(std::span<const std::string> names, std::int64_t type)
{
    const std::size_t width = m_head.size();
    if (names.empty())
        return true;
    if (width == 0 ? m_cells.size() != 0 : m_cells.size() % width != 0)
        return false;
    m_cells.widenRows(width, names.size());
    for (const std::string& name : names)
        AddHead(name, type);
    followRowcount();
    return true;
}

Dataset Dataset::withColumnsOf(const Dataset& inserted, std::int64_t after) const
{
    const std::int64_t at = std::clamp<std::int64_t>(after, 0, colcount());
    Dataset out;
    out.m_head = m_head;
    out.m_head.insert(out.m_head.begin() + at, inserted.m_head.begin(), inserted.m_head.end());
    out.m_type = m_type;
    out.m_type.insert(out.m_type.begin() + at, inserted.m_type.begin(), inserted.m_type.end());
    out.m_cells = TextArena::interleaved(m_cells, m_head.size(), static_cast<std::size_t>(m_rowcount),
        inserted.m_cells, inserted.m_head.size(), static_cast<std::size_t>(at));
    out.m_rowcount = m_rowcount;
    return out;
}

bool Dataset::AddCell(std::string_view value, std::int64_t row, std::int64_t column)
{
    if (row < 1 || column < 1 || column > colcount())
        return false;
    const auto position = static_cast<std::size_t>((row - 1) * colcount() + column - 1);
    if (position >= m_cells.size())
        m_cells.resize(position + 1);
    m_cells.set(position, value);
    followRowcount();
    return true;
}

std::string_view Dataset::cellView(std::int64_t row, std::int64_t column) const
{
    if (row < 1 || row > m_rowcount || column < 1 || column > colcount())
        return {};
    const auto position = static_cast<std::size_t>((row - 1) * colcount() + column - 1);
    if (position >= m_cells.size())
        return {};
    return m_cells.at(position);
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

void Dataset::appendCell(std::string_view value)
{
    m_cells.push_back(value);
    followRowcount();
}

void Dataset::appendRow(std::initializer_list<std::string_view> cells)
{
    for (std::string_view cell : cells)
        m_cells.push_back(cell);
    followRowcount();
}

void Dataset::appendRow(std::span<const std::string> cells)
{
    for (const std::string& cell : cells)
        m_cells.push_back(cell);
    followRowcount();
}

void Dataset::appendRow(std::span<const std::string_view> cells)
{
    for (std::string_view cell : cells)
        m_cells.push_back(cell);
    followRowcount();
}

void Dataset::appendRowTag(std::string_view tag)
{
    m_tags.push_back(tag);
}

void Dataset::reserve(std::size_t cells, std::size_t bytes)
{
    m_cells.reserve(cells, bytes);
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

void Dataset::setRowtag(std::int64_t row, std::string_view tag)
{
    if (row < 1)
        return;
    const auto index = static_cast<std::size_t>(row - 1);
    if (index >= m_tags.size())
        m_tags.resize(index + 1);
    m_tags.set(index, tag);
}

} // namespace tallyrin
