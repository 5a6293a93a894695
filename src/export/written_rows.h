#pragma once

#include "platform/result.h"
#include "platform/sqlite.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tallyrin::exports {

// The rows of a table that lines written carry, marked by their rowid from a
// column of the lines.
class WrittenRows {
public:
    Status load(sqlite::Database& db, std::string_view table)
    {
        auto rows = db.prepare("SELECT rowid FROM " + std::string(table) + " ORDER BY rowid");
        if (!rows)
            return rows.error();
        while (rows->step())
            m_rowids.push_back(rows->int64(0));
        if (!rows->ok())
            return rows->error();
        m_written.assign(m_rowids.size(), false);
        return Status::success();
    }
    void mark(const sqlite::Statement& row, int column)
    {
        if (row.isNull(column))
            return;
        const std::int64_t rowid = row.int64(column);
        // Lines of one account or journal tend to follow one another.
        if (rowid == m_last)
            return;
        m_last = rowid;
        const auto at = std::lower_bound(m_rowids.begin(), m_rowids.end(), rowid);
        if (at != m_rowids.end() && *at == rowid)
            m_written[static_cast<std::size_t>(at - m_rowids.begin())] = true;
    }
    std::int64_t unwritten() const
    {
        return static_cast<std::int64_t>(std::count(m_written.begin(), m_written.end(), false));
    }

private:
    std::vector<std::int64_t> m_rowids;
    std::vector<bool> m_written;
    std::int64_t m_last = -1;
};

} // namespace tallyrin::exports
