/*
 * Reads pages of line cells by row id over one read connection, and refuses once the database may
 * no longer hold the lines those ids came from. Opening prepares the page statement and records
 * two things: a mark of the file and table, and SQLite's data version. Each read first runs the
 * check, which compares file identity and data version and takes a new mark only when that version
 * has moved. The statement, the id buffer and the recorded version are state that successive reads
 * share.
 */
#include "analysis/line_reader.h"

#include "database/maintenance_connection.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <functional>
#include <unordered_map>

namespace tallyrin::analysis {

namespace {

// Also the answer when the file cannot be examined or the version cannot be read: lines that
// cannot be shown to be the same count as changed.
Error changedError(const std::filesystem::path& file)
{
    return Error::make(ErrorKind::Database, "De database is gewijzigd nadat dit overzicht is gemaakt", file.string());
}

} // namespace

SqlLineReader::SqlLineReader(std::filesystem::path file, sqlite::Database db, sqlite::Statement page)
    : m_file(std::move(file))
    , m_db(std::move(db))
    , m_page(std::move(page))
{
}

Result<std::shared_ptr<SqlLineReader>> SqlLineReader::open(const std::filesystem::path& database,
    const std::string& sql, const std::function<Status(sqlite::Database&)>& setUp)
{
    auto db = database::openWorking(database, database::Access::Read);
    if (!db)
        return db.error();
    if (setUp) {
        if (Status s = setUp(*db); !s.ok())
            return s.error();
    }
    auto page = db->prepare(sql);
    if (!page) {
        Error e = page.error();
        e.query = sql;
        return e;
    }
    std::shared_ptr<SqlLineReader> reader(new SqlLineReader(database, std::move(*db), std::move(*page)));
    auto mark = reader->markNow();
    if (!mark)
        return mark.error();
    reader->m_mark = *mark;
    // The data version is only comparable within one connection, and moves when another connection
    // commits. It is therefore read on the connection that later checks use.
    auto version = reader->m_db.prepare("PRAGMA data_version");
    if (!version || !version->step())
        return Error::make(ErrorKind::Database, "Kan de database niet lezen", database.string());
    reader->m_dataVersion = version->int64(0);
    return reader;
}

Result<SqlLineReader::Mark> SqlLineReader::markNow()
{
    struct stat status { };
    if (::stat(m_file.c_str(), &status) != 0)
        return changedError(m_file);
    Mark mark;
    mark.device = static_cast<std::uint64_t>(status.st_dev);
    mark.inode = static_cast<std::uint64_t>(status.st_ino);
    // No count of the lines: at 10 M lines it would take longer than a card.
    auto table = m_db.cached("SELECT (SELECT rootpage FROM sqlite_schema WHERE type = 'table' AND name = "
                             "'Transactieregels'), (SELECT MAX(rowid) FROM Transactieregels)");
    if (!table)
        return table.error();
    if (!(*table)->step()) {
        (*table)->reset();
        return changedError(m_file);
    }
    mark.root = (*table)->int64(0);
    mark.lastRow = (*table)->int64(1);
    (*table)->reset();
    return mark;
}

Status SqlLineReader::check()
{
    struct stat status { };
    // An open connection keeps reading the old file after another is put at its path, so the data
    // version would not show the swap; device and inode do.
    if (::stat(m_file.c_str(), &status) != 0 || static_cast<std::uint64_t>(status.st_dev) != m_mark.device
        || static_cast<std::uint64_t>(status.st_ino) != m_mark.inode)
        return changedError(m_file);
    auto version = m_db.cached("PRAGMA data_version");
    if (!version || !(*version)->step())
        return changedError(m_file);
    const std::int64_t now = (*version)->int64(0);
    (*version)->reset();
    if (now == m_dataVersion)
        return Status::success();
    // Written since: an index made or another table written is no change to
    // the lines, lines numbered anew are (lines gone fail their page's read).
    auto mark = markNow();
    if (!mark || !(*mark == m_mark))
        return changedError(m_file);
    // Stored only once the mark has matched, so the next check takes the short way again. After a
    // mismatch the old version stays, and later checks compare the marks again.
    m_dataVersion = now;
    return Status::success();
}

Status SqlLineReader::read(std::span<const std::int64_t> ids, std::size_t columns, TextArena& cells)
{
    if (Status s = check(); !s.ok())
        return s;
    // Ids 7 and 12 become "[7,12]", and no ids "[]"; a length above 1 means an id already
    // precedes.
    m_ids.assign(1, '[');
    char digits[24];
    for (std::int64_t id : ids) {
        if (m_ids.size() > 1)
            m_ids += ',';
        const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, id);
        m_ids.append(digits, end);
    }
    m_ids += ']';
    m_page.reset();
    m_page.bindStatic(1, m_ids);
    // Ids in rising order come back in it (SQLite walks the IN list in order):
    // their cells go where they belong at once.
    if (std::is_sorted(ids.begin(), ids.end(), std::less_equal<>())) {
        // With less_equal, is_sorted demands strictly rising ids: 3, 5, 5 takes the general path,
        // since IN yields a row once however often its id is listed. The size is kept because the
        // caller's arena may already hold cells.
        const std::size_t before = cells.size();
        std::size_t next = 0;
        const int width = static_cast<int>(columns) + 1;
        while (m_page.step() && next < ids.size()) {
            if (m_page.columnCount() != width || m_page.int64(0) != ids[next])
                break;
            for (int c = 1; c < width; ++c)
                cells.push_back(m_page.textView(c));
            ++next;
        }
        const bool ok = m_page.ok();
        m_page.reset();
        if (ok && next == ids.size())
            return Status::success();
        // A missing line also ends here: for 3, 5, 9 without 5, row 9 arrives where 5 is due. The
        // partial cells are dropped and the second run settles the outcome.
        cells.resize(before); // not in order after all: read as below
        m_page.bindStatic(1, m_ids);
    }
    TextArena found;
    std::unordered_map<std::int64_t, std::size_t> rowOf;
    rowOf.reserve(ids.size());
    const int width = static_cast<int>(columns) + 1;
    while (m_page.step()) {
        if (m_page.columnCount() != width) {
            m_page.reset();
            return Error::make(ErrorKind::Database, "De regels van dit overzicht hebben andere kolommen");
        }
        // The size before insertion is the row's index in the found cells. Skipping repeats keeps
        // those indexes dense.
        if (!rowOf.try_emplace(m_page.int64(0), rowOf.size()).second)
            continue; // the first row of a line counts
        for (int c = 1; c < width; ++c)
            found.push_back(m_page.textView(c));
    }
    const bool ok = m_page.ok();
    Error error = ok ? Error {} : m_page.error();
    m_page.reset();
    if (!ok)
        return error;
    for (std::int64_t id : ids) {
        const auto at = rowOf.find(id);
        if (at == rowOf.end())
            return changedError(m_file);
        // With 3 columns, cell 1 of found row 2 is at 2 * 3 + 1 = 7. Going by the requested ids
        // restores their order and repeats lines asked for twice.
        for (std::size_t c = 0; c < columns; ++c)
            cells.push_back(found.at(at->second * columns + c));
    }
    return Status::success();
}

std::vector<LineCells::Head> SqlLineReader::heads(std::string_view letters) const
{
    return lineHeads(m_page, letters);
}

std::vector<LineCells::Head> lineHeads(const sqlite::Statement& stmt, std::string_view letters)
{
    std::vector<LineCells::Head> heads;
    for (int c = 1; c < stmt.columnCount(); ++c) {
        // Column 0 is the row id, so column 1 takes the first letter. Letters "SR" over three
        // cells give S, R, S.
        const auto letter = static_cast<std::size_t>(c - 1);
        heads.push_back({ stmt.columnName(c),
            Dataset::typeFromLetter(letter < letters.size() ? letters.substr(letter, 1) : std::string_view("S")) });
    }
    return heads;
}

} // namespace tallyrin::analysis
