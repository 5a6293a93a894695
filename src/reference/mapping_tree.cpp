/*
 * Keeps the tree as one flat list in display order, where a row's descendants are the rows
 * directly after it with a higher level. Expanding splices one level of children in below a row;
 * collapsing cuts the whole run out again.
 */
#include "reference/mapping_tree.h"

namespace tallyrin::reference {

void MappingTree::fill(const std::vector<MappingTreeLine>& topLines)
{
    m_rows.clear();
    for (const auto& line : topLines)
        m_rows.push_back({ line.description, line.number, 1, true, false });
}

Status MappingTree::expand(std::size_t row, const ChildLoader& load)
{
    m_lastInserted = 0;
    if (row >= m_rows.size() || !m_rows[row].folder || m_rows[row].loaded)
        return Status::success();
    // Marked before the load, so a failed read is not repeated until collapse clears the mark.
    m_rows[row].loaded = true;
    const int level = m_rows[row].level;
    if (level < 1 || level > 3)
        return Status::success();
    auto children = load(m_rows[row].number, level + 1);
    if (!children)
        return children.error();
    std::vector<MappingTreeRow> inserted;
    inserted.reserve(children->size());
    for (const auto& line : children.value())
        inserted.push_back({ line.description, line.number, level + 1, level + 1 < 4, false });
    m_rows.insert(m_rows.begin() + static_cast<std::ptrdiff_t>(row + 1), inserted.begin(), inserted.end());
    m_lastInserted = inserted.size();
    return Status::success();
}

void MappingTree::collapse(std::size_t row)
{
    m_lastRemoved = 0;
    if (row >= m_rows.size())
        return;
    const int level = m_rows[row].level;
    // With levels 1, 2, 3, 2, 1 and row 0 collapsed, end stops at 4 and 3 rows go.
    std::size_t end = row + 1;
    while (end < m_rows.size() && m_rows[end].level > level)
        ++end;
    m_lastRemoved = end - row - 1;
    m_rows.erase(
        m_rows.begin() + static_cast<std::ptrdiff_t>(row + 1), m_rows.begin() + static_cast<std::ptrdiff_t>(end));
    m_rows[row].loaded = false;
}

} // namespace tallyrin::reference
