/*
 * Corrects accounts and journals with bound SQL statements, on a connection each database call
 * opens for itself. The three functions that write do so inside one transaction, and a return
 * before the commit leaves their changes undone. The result cache is dropped inside that same
 * transaction, so the tables and the cache change together or not at all. countJournal supplies
 * the numbers that journalDeletionQuestion puts into words; deleteJournal works from the same
 * three key values and does not depend on the counts.
 */
#include "reference/master_data_edits.h"

#include "core/dataset_cache.h"
#include "database/drilldown_indexes.h"
#include "database/maintenance_connection.h"
#include "platform/sqlite.h"

namespace tallyrin::reference {

namespace {

Result<sqlite::Database> openWorking(const std::filesystem::path& database)
{
    // The error_code overload does not throw, so a file system query that fails is reported like a
    // missing file, with the path in the error.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(database, ec))
        return Error::make(ErrorKind::Io, "De database bestaat niet.", database.string());
    // Holds the drill-down index build off while open, with a page cache that
    // keeps a change that touches lines all over the file in memory.
    return database::openWorking(database, database::Access::Maintenance);
}

// Runs one bound statement; returns the rows changed.
Result<int> change(sqlite::Database& db, std::string_view sql, std::initializer_list<std::string_view> values)
{
    auto statement = db.prepare(sql);
    if (!statement)
        return statement.error();
    // SQLite numbers parameters from 1, hence the increment before each bind. The values must
    // stand in the order of the question marks.
    int index = 0;
    for (std::string_view value : values)
        statement->bind(++index, value);
    if (auto run = statement->run(); !run)
        return run.error();
    // Read directly after the run, because the number belongs to the latest change made on the
    // connection.
    return db.changes();
}

// Runs a query that yields one number and returns the first column of its first row.
Result<std::int64_t> count(sqlite::Database& db, std::string_view sql, std::initializer_list<std::string_view> values)
{
    auto statement = db.prepare(sql);
    if (!statement)
        return statement.error();
    int index = 0;
    for (std::string_view value : values)
        statement->bind(++index, value);
    // step is false both when there is no row and when it failed; ok tells the two apart, giving 0
    // for the first and the error for the second.
    if (!statement->step())
        return statement->ok() ? std::int64_t { 0 } : Result<std::int64_t>(statement->error());
    return statement->int64(0);
}

// The journal's transactions and lines of one administration are counted and
// found in indexes on journal, year and entity, made on first use; the counts
// then read no rows. Without them every query still answers, only slower.
void ensureJournalIndexes(sqlite::Database& db)
{
    (void)db.exec("CREATE INDEX IF NOT EXISTS Transactieregels_jrnID_fiscalYear_companyIdent ON Transactieregels "
                  "(jrnID, fiscalYear, companyIdent)");
    (void)db.exec("CREATE INDEX IF NOT EXISTS Transacties_jrnID_fiscalYear_companyIdent ON Transacties "
                  "(jrnID, fiscalYear, companyIdent)");
}

} // namespace

// The number of rows the UPDATE matched decides the result. SQLite also counts a row whose text
// stays the same, so storing the current description again gives true; an unknown account gives
// false.
Result<bool> UpdateACCname(const std::filesystem::path& database, const Administration& administration,
    std::string_view accID, std::string_view description)
{
    auto db = openWorking(database);
    if (!db)
        return db.error();
    sqlite::Transaction transaction(*db, true);
    if (!transaction.beginStatus())
        return transaction.beginStatus().error();
    auto changed
        = change(*db, "UPDATE Grootboek SET accDesc = ? WHERE accID = ? AND companyIdent = ? AND fiscalYear = ?",
            { description, accID, administration.companyIdent, administration.fiscalYear });
    if (!changed)
        return changed.error();
    // With no row changed the cached results still hold and are kept. Otherwise they go before the
    // commit, so a failing drop also undoes the new description.
    if (*changed > 0) {
        if (auto dropped = DatasetCACHE::dropWithin(*db); !dropped)
            return dropped.error();
    }
    if (auto committed = transaction.commit(); !committed)
        return committed.error();
    return *changed > 0;
}

// Checks that the new identifier is free and then rewrites it in three tables, all in one
// transaction, so no journal or line is left pointing at the old identifier after a failure.
Result<AccountIdChange> UpdateACCid(const std::filesystem::path& database, const Administration& administration,
    std::string_view oldId, std::string_view newId)
{
    // Needed before the check below: an account keeping its identifier would be found there and
    // reported as Taken.
    if (oldId == newId)
        return AccountIdChange::Unchanged;
    auto db = openWorking(database);
    if (!db)
        return db.error();
    // Asked for ahead of the transaction, so this preparation is not part of what a failed rename
    // rolls back.
    database::ensureDrilldownIndex(*db, database::DrilldownIndex::Account);
    sqlite::Transaction transaction(*db, true);
    if (!transaction.beginStatus())
        return transaction.beginStatus().error();
    auto taken = count(*db, "SELECT COUNT(*) FROM Grootboek WHERE accID = ? AND companyIdent = ? AND fiscalYear = ?",
        { newId, administration.companyIdent, administration.fiscalYear });
    if (!taken)
        return taken.error();
    if (*taken > 0)
        return AccountIdChange::Taken;
    // All three statements take their parameters in the order new, old, company, year, because one
    // list of values serves them all. A table added here must keep that order.
    for (const char* sql : {
             "UPDATE Grootboek SET accID = ? WHERE accID = ? AND companyIdent = ? AND fiscalYear = ?",
             "UPDATE Dagboek SET offsetAccID = ? WHERE offsetAccID = ? AND companyIdent = ? AND fiscalYear = ?",
             "UPDATE Transactieregels SET accID = ? WHERE accID = ? AND companyIdent = ? AND fiscalYear = ?",
         }) {
        auto changed = change(*db, sql, { newId, oldId, administration.companyIdent, administration.fiscalYear });
        if (!changed)
            return changed.error();
    }
    if (auto dropped = DatasetCACHE::dropWithin(*db); !dropped)
        return dropped.error();
    if (auto committed = transaction.commit(); !committed)
        return committed.error();
    return AccountIdChange::Renamed;
}

Result<JournalCounts> countJournal(const std::filesystem::path& database, std::string_view jrnID,
    std::string_view fiscalYear, std::string_view companyIdent)
{
    auto db = openWorking(database);
    if (!db)
        return db.error();
    ensureJournalIndexes(*db);
    JournalCounts counts;
    // Targets and queries are paired by position: queries[1] counts Transacties, so targets[1] has
    // to be the transactions field. Reorder both arrays together.
    std::int64_t* targets[] = { &counts.journals, &counts.transactions, &counts.lines };
    const char* queries[] = {
        "SELECT COUNT(*) AS Aantal FROM Dagboek WHERE jrnID = ? AND fiscalYear = ? AND companyIdent = ?",
        "SELECT COUNT(*) AS Aantal FROM Transacties WHERE jrnID = ? AND fiscalYear = ? AND companyIdent = ?",
        "SELECT COUNT(*) AS Aantal FROM Transactieregels WHERE jrnID = ? AND fiscalYear = ? AND companyIdent = ?",
    };
    for (int i = 0; i < 3; ++i) {
        auto n = count(*db, queries[i], { jrnID, fiscalYear, companyIdent });
        if (!n)
            return n.error();
        *targets[i] = *n;
    }
    return counts;
}

// Builds the text from the counts it is given without reading the database. Zero counts are listed
// too, and the last line ends without a line break.
std::string journalDeletionQuestion(
    std::string_view jrnID, std::string_view fiscalYear, std::string_view companyIdent, const JournalCounts& counts)
{
    std::string text = "Weet u zeker dat u dit dagboek en de gerelateerde transacties wilt verwijderen?\n\n";
    text += "jrnID: " + std::string(jrnID) + "\n";
    text += "fiscalYear: " + std::string(fiscalYear) + "\n";
    text += "companyIdent: " + std::string(companyIdent) + "\n\n";
    text += "Te verwijderen records:\n";
    text += "- Dagboek: " + std::to_string(counts.journals) + "\n";
    text += "- Transacties: " + std::to_string(counts.transactions) + "\n";
    text += "- Transactieregels: " + std::to_string(counts.lines);
    return text;
}

Status deleteJournal(const std::filesystem::path& database, std::string_view jrnID, std::string_view fiscalYear,
    std::string_view companyIdent)
{
    auto db = openWorking(database);
    if (!db)
        return db.error();
    // Runs before the transaction begins, so the indexes remain even when the deletion is rolled
    // back.
    ensureJournalIndexes(*db);
    sqlite::Transaction transaction(*db, true);
    if (!transaction.beginStatus())
        return transaction.beginStatus().error();
    // Lines go first, then transactions, then the journal itself. Each table carries all three key
    // columns, so no statement needs a row that an earlier one removed.
    for (const char* sql : {
             "DELETE FROM Transactieregels WHERE jrnID = ? AND fiscalYear = ? AND companyIdent = ?",
             "DELETE FROM Transacties WHERE jrnID = ? AND fiscalYear = ? AND companyIdent = ?",
             "DELETE FROM Dagboek WHERE jrnID = ? AND fiscalYear = ? AND companyIdent = ?",
         }) {
        auto changed = change(*db, sql, { jrnID, fiscalYear, companyIdent });
        if (!changed)
            return changed.error();
    }
    // Follows the deletes inside their transaction, so a failure here brings the lines,
    // transactions and journal back.
    if (Status s = database::deleteWhatNamedDeletedLines(*db); !s)
        return s.error();
    if (auto dropped = DatasetCACHE::dropWithin(*db); !dropped)
        return dropped.error();
    return transaction.commit();
}

} // namespace tallyrin::reference
