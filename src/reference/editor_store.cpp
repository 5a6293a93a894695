/*
 * Runs the editors' SQL on one working database file; each call opens its own connection, so
 * nothing is remembered between calls. Loads by administration go through selectRows, which passes
 * each row to a lambda that fills the result. Writes go through CheckedWrite: begin opens the
 * connection and transaction, the caller runs its statements on db(), and commit makes them last.
 * Returning before commit destroys the CheckedWrite and so undoes what was written. splitByKind
 * and journalTypeTooltip work on memory alone.
 */
#include "reference/editor_store.h"

#include "core/dataset_cache.h"
#include "core/string_helpers.h"
#include "database/maintenance_connection.h"
#include "platform/sqlite.h"

#include <array>
#include <utility>

namespace tallyrin::reference {

namespace {

Result<sqlite::Database> openWorking(const std::filesystem::path& database, sqlite::OpenMode mode)
{
    // The error_code overload reports trouble by returning false instead of throwing, so an
    // unreadable path and a folder end in the same Io error as a missing file.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(database, ec))
        return Error::make(ErrorKind::Io, "De database bestaat niet.", database.string());
    // A write holds the drill-down index build off while open.
    if (mode != sqlite::OpenMode::ReadOnly)
        return database::openWorking(database, database::Access::Maintenance);
    return database::openWorking(database, database::Access::Read);
}

std::vector<std::string> distinctColumn(sqlite::Database& db, const char* sql)
{
    std::vector<std::string> values;
    auto statement = db.prepare(sql);
    if (!statement)
        return values;
    while (statement->step())
        values.push_back(statement->text(0));
    // step() also returns false on failure, so the rows read up to then are dropped rather than
    // offered as a complete list.
    if (!statement->ok())
        values.clear();
    return values;
}

// `upper` must be an ASCII capital: for 'B' the sum 66 - 65 + 97 gives 98, which is 'b'. Empty
// text and longer text such as "BB" do not match.
bool equalsFolded(std::string_view text, char upper)
{
    return text.size() == 1 && (text[0] == upper || text[0] == upper - 'A' + 'a');
}

// Runs the administration's rows of a statement that begins with the bound
// company and year; `row` takes each result row.
template <typename Row>
Status selectRows(const std::filesystem::path& database, const char* sql, const Administration& administration, Row row)
{
    auto db = openWorking(database, sqlite::OpenMode::ReadOnly);
    if (!db)
        return db.error();
    auto statement = db->prepare(sql);
    if (!statement)
        return statement.error();
    statement->bind(1, administration.companyIdent).bind(2, administration.fiscalYear);
    while (statement->step())
        row(*statement);
    // The loop ends the same way after the last row and after an error; only ok() tells them
    // apart. Rows already handed to `row` stay in the caller's container, which the loads abandon
    // when they return the error.
    if (!statement->ok())
        return statement->error();
    return Status::success();
}

// A write transaction on the working database that drops the result cache
// before it commits.
class CheckedWrite {
public:
    static Result<CheckedWrite> begin(const std::filesystem::path& database)
    {
        auto db = openWorking(database, sqlite::OpenMode::ReadWrite);
        if (!db)
            return db.error();
        CheckedWrite write(std::move(*db));
        // The constructor cannot return an error, so the outcome of starting the transaction is
        // asked for here, before a caller can run a statement.
        if (!write.m_transaction->beginStatus())
            return write.m_transaction->beginStatus().error();
        return write;
    }

    sqlite::Database& db() { return *m_db; }

    Status commit()
    {
        // Dropping the cache inside the same transaction ties it to the data: either both take
        // effect or neither does. When the drop fails, the data is not committed.
        if (auto dropped = DatasetCACHE::dropWithin(*m_db); !dropped)
            return dropped;
        return m_transaction->commit();
    }

private:
    explicit CheckedWrite(sqlite::Database db)
        : m_db(std::make_unique<sqlite::Database>(std::move(db)))
        , m_transaction(std::make_unique<sqlite::Transaction>(*m_db, true))
    {
    }

    // The transaction refers to the connection, so both stay where they are
    // when the write is moved; it is destroyed (rolled back) first.
    std::unique_ptr<sqlite::Database> m_db;
    // Must stay declared after m_db: members are initialised in declaration order and this one is
    // built from *m_db, while destruction runs the other way round.
    std::unique_ptr<sqlite::Transaction> m_transaction;
};

} // namespace

// The two lists do not form pairs. If company A has only 2022 and company B only 2023, the choice
// A with 2023 is offered too, and loading it gives no rows. A database that cannot be opened gives
// two empty lists.
AdministrationChoices administrationChoices(const std::filesystem::path& database, EditedTable table)
{
    AdministrationChoices choices;
    auto db = openWorking(database, sqlite::OpenMode::ReadOnly);
    if (!db)
        return choices;
    if (table == EditedTable::Grootboek) {
        choices.companies = distinctColumn(*db, "select distinct companyIdent FROM Grootboek order by companyIdent");
        choices.years = distinctColumn(*db, "select distinct fiscalYear FROM Grootboek order by fiscalYear");
    } else {
        choices.companies = distinctColumn(*db, "select distinct companyIdent FROM Dagboek order by companyIdent");
        choices.years = distinctColumn(*db, "select distinct fiscalYear FROM Dagboek order by fiscalYear");
    }
    return choices;
}

Result<std::vector<LedgerAccount>> loadLedgerAccounts(
    const std::filesystem::path& database, const Administration& administration)
{
    std::vector<LedgerAccount> accounts;
    auto read = selectRows(database,
        "SELECT accID, accDesc, accTp FROM Grootboek WHERE companyIdent = ? AND fiscalYear = ? ORDER BY rowid",
        administration, [&](const sqlite::Statement& row) {
            // Fields are filled by position, so the order of the selected columns must follow the
            // member order of LedgerAccount.
            accounts.push_back({ row.text(0), row.text(1), row.text(2) });
        });
    if (!read)
        return read.error();
    return accounts;
}

// For kinds "b", "P" and "", showAll gives balance "b" and "" and result "P"; without it only ""
// remains, in balance. The order of the accounts is kept within each list.
AccountKindLists splitByKind(const std::vector<LedgerAccount>& accounts, bool showAll)
{
    AccountKindLists lists;
    for (const LedgerAccount& account : accounts) {
        if (equalsFolded(account.accTp, 'P')) {
            if (showAll)
                lists.result.push_back(account);
        } else if (equalsFolded(account.accTp, 'B')) {
            if (showAll)
                lists.balance.push_back(account);
        } else {
            lists.balance.push_back(account);
        }
    }
    return lists;
}

// One prepared statement serves both lists, and "B" is written before "P", so an id present in
// both ends as "P". An id without an account changes no row and is not an error. Empty lists still
// commit and drop the cache.
Status UpdateACCtp(const std::filesystem::path& database, const Administration& administration,
    const std::vector<std::string>& balanceIds, const std::vector<std::string>& resultIds)
{
    auto write = CheckedWrite::begin(database);
    if (!write)
        return write.error();
    // Declared after `write`, so it is destroyed before the transaction and connection it depends
    // on, also on an early return.
    auto statement
        = write->db().prepare("UPDATE Grootboek SET accTp = ? WHERE accID = ? AND companyIdent = ? AND fiscalYear = ?");
    if (!statement)
        return statement.error();
    const std::array<std::pair<const char*, const std::vector<std::string>*>, 2> lists { {
        { "B", &balanceIds },
        { "P", &resultIds },
    } };
    for (const auto& [kind, ids] : lists) {
        for (const std::string& id : *ids) {
            statement->bind(1, kind)
                .bind(2, id)
                .bind(3, administration.companyIdent)
                .bind(4, administration.fiscalYear);
            if (auto run = statement->run(); !run)
                return run;
        }
    }
    return write->commit();
}

Result<std::vector<Journal>> loadJournals(const std::filesystem::path& database, const Administration& administration)
{
    std::vector<Journal> journals;
    auto read = selectRows(database,
        "SELECT jrnID, desc, jrnTp FROM Dagboek WHERE companyIdent = ? AND fiscalYear = ? ORDER BY rowid",
        administration, [&](const sqlite::Statement& row) {
            journals.push_back({ row.text(0), row.text(1), row.text(2) });
        });
    if (!read)
        return read.error();
    return journals;
}

Result<bool> UpdateJOURNALname(const std::filesystem::path& database, const Administration& administration,
    std::string_view jrnID, std::string_view description)
{
    auto write = CheckedWrite::begin(database);
    if (!write)
        return write.error();
    auto statement
        = write->db().prepare("UPDATE Dagboek SET desc = ? WHERE jrnID = ? AND companyIdent = ? AND fiscalYear = ?");
    if (!statement)
        return statement.error();
    statement->bind(1, description)
        .bind(2, jrnID)
        .bind(3, administration.companyIdent)
        .bind(4, administration.fiscalYear);
    if (auto run = statement->run(); !run)
        return run.error();
    // Read straight after the update, since later statements on this connection, such as those of
    // the cache drop, may replace the count. SQLite counts matched rows, so saving the same
    // description again also gives true.
    const bool changed = write->db().changes() > 0;
    if (!changed)
        return false; // nothing written; the transaction rolls back
    if (auto committed = write->commit(); !committed)
        return committed.error();
    return true;
}

// The returned view points at a string literal and stays valid after the call. "m" gives
// "Memoriaal"; "MM" gives an empty view.
std::string_view journalTypeTooltip(std::string_view code)
{
    static constexpr std::array<std::pair<char, const char*>, 6> kTypes { {
        { 'M', "Memoriaal" },
        { 'P', "Inkoopboek" },
        { 'B', "Bankboek" },
        { 'C', "Kasboek" },
        { 'S', "Verkoopboek" },
        { 'Z', "Ongedefineerd" },
    } };
    for (const auto& [letter, text] : kTypes) {
        if (equalsFolded(code, letter))
            return text;
    }
    return {};
}

Result<Dataset> LoadGrootboek(const std::filesystem::path& database, const Administration& administration)
{
    Dataset accounts;
    for (const char* name : { "grbnr", "grbnm", "BR", "RGScd", "RGSom" })
        accounts.AddHead(name, Dataset::Text);
    std::int64_t row = 0;
    auto read = selectRows(database,
        "SELECT accID, accDesc, accTp, leadReference FROM Grootboek WHERE companyIdent = ? AND fiscalYear = ? "
        "ORDER BY rowid",
        administration, [&](const sqlite::Statement& result) {
            ++row;
            // Result columns count from 0 and cells from 1, so accID (0) lands in cell 1 and
            // leadReference (3) in cell 4, the two cells UpdateRGSADF reads back. Cell 5 has no
            // database column behind it.
            for (int column = 0; column < 4; ++column)
                accounts.AddCell(result.textView(column), row, column + 1);
            accounts.AddCell("", row, 5);
        });
    if (!read)
        return read.error();
    return accounts;
}

// The version and the links share one transaction, so a failing link also undoes the version. A
// table without rows still stores the version.
Status UpdateRGSADF(const std::filesystem::path& database, const Administration& administration,
    std::string_view version, const Dataset& accounts)
{
    auto write = CheckedWrite::begin(database);
    if (!write)
        return write.error();
    auto header = write->db().prepare("UPDATE Algemeen SET RGSVersion = ? WHERE companyIdent = ? AND fiscalYear = ?");
    if (!header)
        return header.error();
    header->bind(1, version).bind(2, administration.companyIdent).bind(3, administration.fiscalYear);
    if (auto run = header->run(); !run)
        return run;
    auto link = write->db().prepare(
        "UPDATE Grootboek SET leadReference = ? WHERE accID = ? AND companyIdent = ? AND fiscalYear = ?");
    if (!link)
        return link.error();
    // Rows count from 1. Only cells 1 and 4 are used, so edits in the other columns are not saved;
    // when an account number occurs twice, the later row wins.
    for (std::int64_t row = 1; row <= accounts.rowcount(); ++row) {
        link->bind(1, accounts.cellView(row, 4))
            .bind(2, accounts.cellView(row, 1))
            .bind(3, administration.companyIdent)
            .bind(4, administration.fiscalYear);
        if (auto run = link->run(); !run)
            return run;
    }
    return write->commit();
}

} // namespace tallyrin::reference
