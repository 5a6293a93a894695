#pragma once

// The reader of result rows that are lines of the working database: a page
// of lines' cells by one prepared statement, their row ids bound.

#include "core/dataset_lines.h"
#include "platform/result.h"
#include "platform/sqlite.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace tallyrin::analysis {

// The statement's first column is the line's row id, its others the cells;
// "?1" takes the row ids as a JSON array, as in "WHERE t.rowid IN (SELECT
// value FROM json_each(?1))". The reader holds the lines it was opened on: a
// file put in place of the database, lines numbered anew (the table or its
// last row id changed) or a line asked for that is gone make this and every
// later read an error. New lines take row ids past the last, so no other
// line takes a row id of these. A line changed in place reads as it is now.
class SqlLineReader final : public LineReader {
public:
    // `setUp`, when given, prepares the connection (functions the statement calls) first.
    static Result<std::shared_ptr<SqlLineReader>> open(const std::filesystem::path& database, const std::string& sql,
        const std::function<Status(sqlite::Database&)>& setUp = {});

    Status read(std::span<const std::int64_t> ids, std::size_t columns, TextArena& cells) override;
    Status check() override;
    // The heads of the statement's cells (see lineHeads).
    std::vector<LineCells::Head> heads(std::string_view letters) const;
    // The reader's connection, for a query of the lines' row ids that runs in
    // one read (beginRead to endRead) with the reading of the first pages.
    sqlite::Database& connection() { return m_db; }
    Status beginRead() { return m_db.exec("BEGIN"); }
    void endRead()
    {
        if (!m_db.exec("COMMIT").ok())
            (void)m_db.exec("ROLLBACK"); // a read left open would keep every writer out
    }

private:
    // What tells the database the ids were found in from another one.
    struct Mark {
        std::uint64_t device = 0, inode = 0;
        std::int64_t root = 0, lastRow = 0; // of Transactieregels
        bool operator==(const Mark&) const = default;
    };
    SqlLineReader(std::filesystem::path file, sqlite::Database db, sqlite::Statement page);
    Result<Mark> markNow();

    std::filesystem::path m_file;
    sqlite::Database m_db;
    sqlite::Statement m_page;
    Mark m_mark;
    std::int64_t m_dataVersion = 0;
    std::string m_ids; // the JSON array of a page's ids
};

// The heads of a line query's cells: the statement's columns after the
// first, typed by `letters` (Dataset::typeFromLetter; "S" past its end).
std::vector<LineCells::Head> lineHeads(const sqlite::Statement& stmt, std::string_view letters);

} // namespace tallyrin::analysis
