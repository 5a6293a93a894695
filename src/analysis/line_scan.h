#pragma once

// The reading and writing steps the grouped line analyses share
// (line_groups.h): one read of the filtered lines in rowid order, the master
// rows a line joins, and the closing write of the groups into a temp table.

#include "analysis/ledger_queries.h"
#include "analysis/sql_values.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <sqlite3.h>

namespace tallyrin::analysis {

constexpr std::int64_t kCancelCheckRows = 4096;

// Reads the filtered lines in rowid order: column 0 the rowid, then `columns`;
// with `also`, only the lines for which that condition holds too. `each` sees
// every row and returns false to stop.
template <class Each>
Status scanLines(
    ADFanalyse& engine, sqlite::Database& db, const std::string& columns, Each&& each, std::string_view also = {})
{
    CancelWatch watch(engine, db);
    const SqlFilter where = engine.filterClause(EntityYearFilter::Clause::Where);
    std::string sql = "SELECT Transactieregels.rowid, " + columns + " FROM Transactieregels NOT INDEXED" + where.sql;
    if (!also.empty())
        sql.append(where.empty() ? " WHERE " : " AND ").append(also);
    auto lines = db.prepare(sql);
    if (!lines)
        return engine.cancelled() ? Error::cancelled() : queryError(lines.error(), db, sql);
    where.bind(*lines, 1);
    sqlite3_stmt* row = lines->handle();
    std::int64_t count = 0;
    while (lines->step()) {
        if (++count % kCancelCheckRows == 0 && engine.cancelled())
            return Error::cancelled();
        if (!each(row))
            return Status::success();
    }
    if (engine.cancelled())
        return Error::cancelled();
    if (!lines->ok())
        return queryError(lines->error(), db, sql);
    return Status::success();
}

// The rows of a master table by the key of their first three columns (the
// rowid fourth), found with columns 1 to 3 of a line.
class MasterRows {
public:
    Status read(ADFanalyse& engine, sqlite::Database& db, const std::string& sql)
    {
        CancelWatch watch(engine, db);
        auto rows = db.prepare(sql);
        if (!rows)
            return engine.cancelled() ? Error::cancelled() : queryError(rows.error(), db, sql);
        std::string key;
        while (rows->step()) {
            key.clear();
            for (int c = 0; c < 3; ++c)
                appendKey(key, rows->handle(), c);
            m_rows.emplace(key, sqlite3_column_int64(rows->handle(), 3));
        }
        if (engine.cancelled())
            return Error::cancelled();
        if (!rows->ok())
            return queryError(rows->error(), db, sql);
        return Status::success();
    }
    // The rowid of the line's master row, or null; `key` holds the line's key.
    const std::int64_t* find(sqlite3_stmt* row, std::string& key) const
    {
        key.clear();
        for (int c = 1; c <= 3; ++c)
            appendKey(key, row, c);
        const auto found = m_rows.find(std::string_view(key));
        return found == m_rows.end() ? nullptr : &found->second;
    }

private:
    KeyMap<std::int64_t> m_rows;
};

using GroupRows = std::vector<std::vector<sqlite::Value>>;

// The closing steps of a group builder: the read's failure or that of its
// signed amounts (`amounts`, may be null), then the rows `rowOf` appends for
// each group (false: a sum left the 64-bit range, nothing is written), written
// one group at a time into a new temp table `name` with columns `columns`.
// True when written, false on such an overflow.
template <class Groups, class RowOf>
Result<bool> closeGroups(sqlite::Database& db, const Status& read, const SignedAmount* amounts, const std::string& name,
    const std::vector<std::string>& columns, Groups groups, RowOf&& rowOf)
{
    if (!read.ok())
        return read.error();
    if (amounts && amounts->error())
        return *amounts->error();
    std::string list;
    std::string marks;
    for (const std::string& c : columns) {
        list += (list.empty() ? "" : ", ") + c;
        marks += marks.empty() ? "?" : ", ?";
    }
    // One transaction: an overflow rolls the new table back, and a table of
    // the same name written before stays as it was.
    sqlite::Transaction tx(db);
    if (!tx.beginStatus().ok())
        return tx.beginStatus().error();
    Status dropped = db.exec("DROP TABLE IF EXISTS temp." + name);
    if (!dropped.ok())
        return dropped.error();
    Status made = db.exec("CREATE TEMP TABLE " + name + " (" + list + ")");
    if (!made.ok())
        return made.error();
    auto insert = db.prepare("INSERT INTO temp." + name + " VALUES (" + marks + ")");
    if (!insert)
        return insert.error();
    GroupRows rows;
    for (const auto& group : groups) {
        rows.clear();
        if (!rowOf(group, rows))
            return false;
        for (const auto& row : rows) {
            for (std::size_t i = 0; i < row.size(); ++i)
                insert->bind(static_cast<int>(i + 1), row[i]);
            Status inserted = insert->run();
            if (!inserted.ok())
                return inserted.error();
        }
    }
    Status committed = tx.commit();
    if (!committed.ok())
        return committed.error();
    return true;
}

inline Error overflowError()
{
    return Error::make(ErrorKind::Database, "Analysequery mislukt: integer overflow");
}

} // namespace tallyrin::analysis
