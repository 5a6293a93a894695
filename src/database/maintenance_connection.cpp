/*
 * Opens working databases according to the access asked for, keeps a schema picture in memory,
 * turns a job's cancel into an SQLite interrupt, and compacts with VACUUM. For Write and
 * Maintenance access the background index builder is held before the open and let go when the
 * connection closes; Maintenance also sets the journal and cache. SchemaSnapshot is filled once
 * from the database and from then on changes only through its own methods, so a caller that alters
 * the schema must record that there too. compact marks its error so that onlyCompactionFailed can
 * recognise it after the job's own work was committed.
 */
#include "database/maintenance_connection.h"
#include "database/drilldown_indexes.h"
#include "database/write_access.h"

#include "core/job_context.h"

#include <sqlite3.h>

#include <algorithm>
#include <mutex>
#include <system_error>

namespace tallyrin::database {

namespace {

std::mutex g_hookMutex;
MaintenanceConnectionHook g_hook;

void runHook(sqlite::Database& db)
{
    // The hook is copied under the lock and called outside it, so a hook that opens another
    // database or replaces the hook does not block on this mutex.
    MaintenanceConnectionHook hook;
    {
        std::lock_guard lock(g_hookMutex);
        hook = g_hook;
    }
    if (hook)
        hook(db);
}

Error missingFile(const std::filesystem::path& file)
{
    return Error::make(ErrorKind::Io, "Database " + file.string() + " bestaat niet", file.string());
}

// Folds A to Z only, as SQLite does for table and column names, and does not depend on the locale.
char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameName(std::string_view a, std::string_view b)
{
    // The sizes are compared first because this form of std::equal takes the length from a alone
    // and would read past the end of a shorter b.
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

// VACUUM copies the rows of a table that has an index with their row ids, but
// numbers those of a table without one afresh, closing the gaps that deleted
// rows left. The risk classification and the row tags of the result windows
// name lines by row id, so lines without an index get the account index first.
Status keepLineRowIds(sqlite::Database& db)
{
    // Gives 1 only when the table exists and has no index at all; a database without the table
    // gives 0 and is left alone.
    auto bare = db.scalar("SELECT EXISTS (SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = "
                          "'Transactieregels' COLLATE NOCASE) AND NOT EXISTS (SELECT 1 FROM sqlite_schema WHERE "
                          "type = 'index' AND tbl_name = 'Transactieregels' COLLATE NOCASE)");
    if (!bare)
        return bare.error();
    if (!*bare || **bare == sqlite::Value(std::int64_t { 0 }))
        return Status::success();
    return createDrilldownIndex(db, DrilldownIndex::Account);
}

} // namespace

void setMaintenanceConnectionHook(MaintenanceConnectionHook hook)
{
    std::lock_guard lock(g_hookMutex);
    g_hook = std::move(hook);
}

Result<sqlite::Database> openWorking(const std::filesystem::path& file, Access access)
{
    installWorkingOpener();
    // With an error code the check does not throw: a path that cannot be examined is reported as a
    // missing file.
    std::error_code ec;
    if (file.empty() || !std::filesystem::is_regular_file(file, ec))
        return missingFile(file);
    // This access returns at once: the index builder is not held and the hook does not run.
    if (access == Access::Build)
        return sqlite::Database::open(WriteAccessGrant::grant(), file.string(), sqlite::OpenMode::ReadWriteGathered);
    // Only Write and Maintenance go on past this return; the others do not hold the builder and
    // skip the hook too.
    if (access != Access::Write && access != Access::Maintenance)
        return sqlite::Database::open(WriteAccessGrant::grant(), file.string(),
            access == Access::Read ? sqlite::OpenMode::ReadOnly : sqlite::OpenMode::ReadWrite);
    // The build stops before the open, which reads the file.
    drilldownIndexBuilder().hold();
    auto opened = sqlite::Database::open(WriteAccessGrant::grant(), file.string(), sqlite::OpenMode::ReadWrite);
    if (!opened) {
        // There is no connection whose close could end the hold, so it is ended here.
        drilldownIndexBuilder().release();
        return opened.error();
    }
    sqlite::Database& db = *opened;
    // From here the close of the connection ends the hold, so the error returns below need no
    // release of their own.
    drilldownIndexBuilder().releaseOnClose(db);
    if (access == Access::Maintenance) {
        auto mode = db.scalar("PRAGMA journal_mode");
        if (!mode)
            return mode.error();
        std::string current = *mode && std::holds_alternative<std::string>(**mode) ? std::get<std::string>(**mode) : "";
        std::transform(current.begin(), current.end(), current.begin(), lowerAscii);
        // With "off" SQLite has no journal to roll back from, and one in memory is lost when the
        // process dies, which can leave the file half rewritten. Other modes, such as WAL, are
        // kept.
        if (current == "off" || current == "memory") {
            auto set = db.scalar("PRAGMA journal_mode=DELETE");
            if (!set)
                return set.error();
        }
        if (Status s = db.exec("PRAGMA synchronous=FULL"); !s)
            return s.error();
        // A rewrite touches most pages: a page cache that holds them all keeps the
        // journal from being synced for every spill of a small cache.
        if (Status s = db.exec("PRAGMA cache_size=-262144"); !s)
            return s.error();
    }
    // Runs after the settings, so the hook gets the connection as the job will use it.
    runHook(db);
    return opened;
}

Result<sqlite::Database> openReadOnly(const std::filesystem::path& file)
{
    std::error_code ec;
    if (file.empty() || !std::filesystem::is_regular_file(file, ec))
        return missingFile(file);
    auto opened = sqlite::Database::openReadOnly(file.string());
    if (opened)
        runHook(*opened);
    return opened;
}

// ---- SchemaSnapshot ----

std::string SchemaSnapshot::key(std::string_view name)
{
    std::string k(name);
    std::transform(k.begin(), k.end(), k.begin(), lowerAscii);
    return k;
}

Result<SchemaSnapshot> SchemaSnapshot::read(sqlite::Database& db)
{
    SchemaSnapshot snapshot;
    auto names = db.tableNames();
    if (!names)
        return names.error();
    auto info = db.prepare("SELECT name FROM pragma_table_info(?)");
    if (!info)
        return info.error();
    for (const std::string& name : *names) {
        // For a name shorter than seven characters substr gives the whole name, which then fails
        // on its length.
        if (sameName(std::string_view(name).substr(0, 7), "sqlite_"))
            continue; // SQLite's own tables
        info->reset();
        info->bind(1, name);
        std::vector<std::string> columns;
        while (info->step())
            columns.push_back(info->text(0));
        if (!info->ok())
            return info->error();
        snapshot.addTable(name, std::move(columns));
    }
    return snapshot;
}

bool SchemaSnapshot::hasTable(std::string_view table) const
{
    return m_tables.count(key(table)) != 0;
}

bool SchemaSnapshot::hasColumn(std::string_view table, std::string_view column) const
{
    return !columnName(table, column).empty();
}

std::string SchemaSnapshot::tableName(std::string_view table) const
{
    auto found = m_tables.find(key(table));
    return found == m_tables.end() ? std::string() : found->second.first;
}

// Returns the column as the snapshot spells it, or an empty string when the table or column is
// unknown; hasColumn relies on that empty result.
std::string SchemaSnapshot::columnName(std::string_view table, std::string_view column) const
{
    auto found = m_tables.find(key(table));
    if (found == m_tables.end())
        return {};
    for (const std::string& c : found->second.second)
        if (sameName(c, column))
            return c;
    return {};
}

const std::vector<std::string>& SchemaSnapshot::columns(std::string_view table) const
{
    // Gives an unknown table something to refer to, since the result is a reference. For a known
    // table it refers into the snapshot, so addColumn and renameColumn change what the caller
    // sees.
    static const std::vector<std::string> none;
    auto found = m_tables.find(key(table));
    return found == m_tables.end() ? none : found->second.second;
}

// The first entry for a name stays: adding "Relaties" and then "RELATIES" keeps the first spelling
// and columns, and m_order gets one entry.
void SchemaSnapshot::addTable(std::string_view table, std::vector<std::string> columns)
{
    auto [it, added] = m_tables.emplace(key(table), std::make_pair(std::string(table), std::move(columns)));
    if (added)
        m_order.emplace_back(table);
}

// Changes the snapshot only, not the database. An unknown table is ignored, and a column that
// exists in another case is not added twice.
void SchemaSnapshot::addColumn(std::string_view table, std::string_view column)
{
    auto found = m_tables.find(key(table));
    if (found != m_tables.end() && !hasColumn(table, column))
        found->second.second.emplace_back(column);
}

void SchemaSnapshot::renameColumn(std::string_view table, std::string_view from, std::string_view to)
{
    auto found = m_tables.find(key(table));
    if (found == m_tables.end())
        return;
    for (std::string& c : found->second.second)
        if (sameName(c, from))
            c = std::string(to);
}

// ---- cancel ----

CancelThroughInterrupt::CancelThroughInterrupt(JobContext& job, sqlite::Database& db)
    : m_job(job)
{
    // The lambda holds a reference to the connection, so the connection must stay in place and
    // outlive this object. The interrupter is set before the cancel is tested; the other way
    // round, a cancel arriving between the two steps would be missed.
    m_job.setInterrupter([&db] { db.interrupt(); });
    // A cancel asked for before the interrupter was set still stops the next statement.
    if (m_job.cancelRequested())
        db.interrupt();
}

CancelThroughInterrupt::~CancelThroughInterrupt()
{
    m_job.clearInterrupter();
}

// An interrupted statement comes back as a database error; this turns it into the cancel that
// caused it. A success stays a success even when a cancel was asked for meanwhile, so work that
// was finished is not reported as cancelled.
Status cancelledOr(const JobContext& job, Status status)
{
    if (!status.ok() && job.cancelRequested())
        return Error::cancelled();
    return status;
}

Status checkCancel(const JobContext& job)
{
    if (job.cancelRequested())
        return Error::cancelled();
    return Status::success();
}

// Belongs in the same transaction as the deletion of the lines. SQLite may give a freed row id to
// a later line, which would then take over the classification of the deleted one.
Status deleteWhatNamedDeletedLines(sqlite::Database& db)
{
    auto risk = db.tableExists("RisicoclassificatieTR");
    if (!risk.ok())
        return risk.error();
    auto lines = db.tableExists("Transactieregels");
    if (!lines.ok())
        return lines.error();
    // The DELETE names both tables and would fail if either were absent.
    if (!*risk || !*lines)
        return Status::success();
    return db.exec("DELETE FROM RisicoclassificatieTR WHERE NOT EXISTS (SELECT 1 FROM Transactieregels "
                   "WHERE Transactieregels.rowid = RisicoclassificatieTR.trRowID)");
}

// Call this after the commit, since SQLite refuses VACUUM inside a transaction. The index is made
// first, because once the rows have been renumbered their old ids are lost.
Status compact(sqlite::Database& db)
{
    Status s = keepLineRowIds(db);
    if (s)
        s = db.exec("VACUUM");
    if (s)
        return s;
    Error e = s.error();
    // A failure to make the index gets this mark as well, as it too happens after the job's
    // changes were stored.
    e.field = "VACUUM";
    // The connection remembers only the outcome of its latest call, so the code is read before
    // anything else uses it.
    if (!e.code && db.handle())
        e.code = sqlite3_errcode(db.handle());
    return e;
}

bool onlyCompactionFailed(const Status& status)
{
    return !status.ok() && status.error().field == "VACUUM";
}

namespace {

// Why SQLite could not compact, in Dutch, by its result code.
const char* compactionReason(std::optional<std::int64_t> code)
{
    // The low byte of an extended result code is its primary code: 778, a write error, is 0x30A
    // and gives 10, SQLITE_IOERR. Without a code, -1 leads to the general text.
    switch (code ? static_cast<int>(*code & 0xFF) : -1) {
    case SQLITE_FULL:
        return "de schijf is vol";
    case SQLITE_IOERR:
        return "het bestand kan niet worden gelezen of geschreven";
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return "de database is in gebruik";
    case SQLITE_INTERRUPT:
        return "de bewerking is onderbroken";
    case SQLITE_NOMEM:
        return "onvoldoende geheugen";
    case SQLITE_READONLY:
    case SQLITE_PERM:
        return "de database mag niet worden gewijzigd";
    case SQLITE_CANTOPEN:
        return "een tijdelijk bestand kan niet worden aangemaakt";
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return "de database is beschadigd";
    default:
        return "fout van de database";
    }
}

} // namespace

// Meant for an error that onlyCompactionFailed recognised, as the text says that the changes were
// saved.
std::string compactionNotice(const Error& error)
{
    return "De wijzigingen zijn opgeslagen, maar de database kon niet worden gecomprimeerd: "
        + std::string(compactionReason(error.code)) + " (SQLite: " + error.message + ")";
}

} // namespace tallyrin::database
