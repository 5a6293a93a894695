#pragma once

// The rows of the lazily filled mapping tree: every row at the outermost
// indentation, a folder's loaded children directly below it.

#include "platform/result.h"
#include "reference/trial_balance.h"

#include <functional>
#include <string>
#include <vector>

namespace tallyrin::reference {

struct MappingTreeRow {
    std::string text; // the trimmed description
    std::string number; // the trimmed mapping number
    int level = 0;
    bool folder = false; // levels 1 to 3
    bool loaded = false; // a folder whose children are in the list
};

class MappingTree {
public:
    // Reads the children of a number at a level.
    using ChildLoader = std::function<Result<std::vector<MappingTreeLine>>(const std::string& parent, int level)>;

    void fill(const std::vector<MappingTreeLine>& topLines);
    // Inserts the folder's children below it; the folder counts as loaded even
    // when reading failed (the error is returned).
    Status expand(std::size_t row, const ChildLoader& load);
    // Removes every loaded row below the folder down to the next row of the same
    // or an outer level.
    void collapse(std::size_t row);

    const std::vector<MappingTreeRow>& rows() const { return m_rows; }
    // Rows inserted by the last expand, for the view to mirror.
    std::size_t lastInserted() const { return m_lastInserted; }
    std::size_t lastRemoved() const { return m_lastRemoved; }

private:
    std::vector<MappingTreeRow> m_rows;
    std::size_t m_lastInserted = 0;
    std::size_t m_lastRemoved = 0;
};

} // namespace tallyrin::reference
