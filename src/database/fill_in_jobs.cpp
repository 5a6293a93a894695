/*
 * Changes the transaction lines in bulk: spreads relation or VAT codes over the lines of a
 * transaction, recomputes period numbers, and removes accounts whose amounts cancel out. Each
 * operation does its statements in one transaction on a maintenance connection and drops the
 * dataset cache inside it, so the lines and the cached results change together. The operations
 * that take a job can be cancelled between statements or by interrupting the running one, up to
 * the commit.
 */
#include "database/fill_in_jobs.h"

#include "core/dataset_cache.h"
#include "core/job_context.h"
#include "core/string_helpers.h"
#include "database/maintenance_connection.h"
#include "platform/sqlite.h"

namespace tallyrin::database {

namespace {

enum class FillKind { Relation, Vat };

// Stops at the first failure. A failed statement goes through cancelledOr with the job, because an
// interrupt also shows up as a failing statement.
Status runSteps(sqlite::Database& db, std::initializer_list<std::string> statements, JobContext& job)
{
    for (const std::string& sql : statements) {
        if (Status s = checkCancel(job); !s)
            return s;
        if (Status s = db.exec(sql); !s)
            return cancelledOr(job, s);
    }
    return Status::success();
}

// Collects the one code of each transaction in a temporary table and then writes it to all lines
// of that transaction. Lines with codes "A", NULL and "" have smallest and largest code "A", so
// all three end up with "A"; lines with "A" and "B" give no key row and stay as they are.
Status fillIn(const FillInRequest& request, JobContext& job, FillKind kind)
{
    auto opened = openWorking(request.database, Access::Maintenance);
    if (!opened)
        return opened.error();
    sqlite::Database& db = *opened;
    // Declared after the connection, so it is destroyed before the connection closes.
    CancelThroughInterrupt cancel(job, db);
    job.current = 0;
    job.total = 0;

    // Mode "1" takes the whole transaction as one group; any other mode splits it further by
    // docRef.
    const bool perDocument = request.mode != "1";
    const std::string keyColumns
        = perDocument ? "companyIdent, fiscalYear, jrnID, Trnr, docRef" : "companyIdent, fiscalYear, jrnID, Trnr";
    const std::string codeColumn = kind == FillKind::Relation ? "custSupID" : "vatID";
    // The one code of a transaction, and for VAT the percentage of a line that carries it.
    const std::string values = kind == FillKind::Relation ? "min(custSupID), NULL" : "min(vatID), min(vatPerc)";
    // IS also matches NULL with NULL, as GROUP BY does when it forms the groups; with = the lines
    // with a NULL in their key would never get their code.
    std::string match = "k.jrnID IS t.jrnID AND k.Trnr IS t.Trnr AND k.companyIdent IS t.companyIdent "
                        "AND k.fiscalYear IS t.fiscalYear";
    if (perDocument)
        match += " AND k.docRef IS t.docRef";
    const std::string set = kind == FillKind::Relation ? "custSupID = k.code" : "vatID = k.code, vatPerc = k.perc";
    // Lines that already hold the result are not written again. For VAT, a line with the right
    // code but another percentage does count as different.
    const std::string differs = kind == FillKind::Relation ? "t.custSupID IS NOT k.code"
                                                           : "(t.vatID IS NOT k.code OR t.vatPerc IS NOT k.perc)";

    sqlite::Transaction transaction(db, true);
    if (!transaction.beginStatus())
        return cancelledOr(job, transaction.beginStatus());
    // One distinct code per transaction: its smallest and largest code are the
    // same (exact text comparison; NULL and empty codes are left out before).
    // The progress counts the transactions that get a code.
    Status status = runSteps(db,
        { "DROP TABLE IF EXISTS temp.fill_keys",
            "CREATE TEMP TABLE fill_keys (companyIdent, fiscalYear, jrnID, Trnr, docRef, code, perc)",
            "INSERT INTO temp.fill_keys SELECT companyIdent, fiscalYear, jrnID, Trnr, "
                + std::string(perDocument ? "docRef" : "NULL") + ", " + values + " FROM Transactieregels WHERE length("
                + codeColumn + ") > 0 GROUP BY " + keyColumns + " HAVING min(" + codeColumn + ") = max(" + codeColumn
                + ")" },
        job);
    if (!status)
        return status;
    // Must be read before the UPDATE, which would replace the number of inserted keys with a
    // number of lines.
    job.total = db.changes();
    status = runSteps(db,
        { "CREATE INDEX temp.fill_keys_key ON fill_keys (jrnID, Trnr, companyIdent, fiscalYear, docRef)",
            "UPDATE Transactieregels AS t SET " + set + " FROM temp.fill_keys AS k WHERE " + match + " AND " + differs,
            "DROP TABLE temp.fill_keys" },
        job);
    if (!status)
        return status;
    // The result cache goes with the change: committed together or not at all.
    if (Status s = DatasetCACHE::dropWithin(db); !s)
        return cancelledOr(job, s);
    // The last point at which a cancel is looked for before the change becomes permanent.
    if (Status s = checkCancel(job); !s)
        return s;
    if (Status s = transaction.commit(); !s)
        return cancelledOr(job, s);
    job.current = job.total.load();
    // Compacting comes after the commit, so a failure here is returned although the codes are
    // already stored.
    if (request.compress)
        return compact(db);
    return Status::success();
}

} // namespace

Status FunctieRelatiesUitvullen(const FillInRequest& request, JobContext& job)
{
    return fillIn(request, job, FillKind::Relation);
}

Status FunctieBTWUitvullen(const FillInRequest& request, JobContext& job)
{
    return fillIn(request, job, FillKind::Vat);
}

Status FunctiePERIODENupdate(const PeriodRequest& request, JobContext& job)
{
    auto opened = openWorking(request.database, Access::Maintenance);
    if (!opened)
        return opened.error();
    sqlite::Database& db = *opened;
    CancelThroughInterrupt cancel(job, db);

    // For 15 March 2023 the month codes give "202303" and the week codes "202311". %W counts weeks
    // from the first Monday, so 1 January 2023, a Sunday, falls in "202300". An unknown code
    // leaves the expression empty, and then only missing period numbers are filled.
    const std::string code = toLowerUtf8(request.code);
    std::string period;
    if (code == "em")
        period = "strftime('%Y%m', date(effDate))";
    else if (code == "ew")
        period = "strftime('%Y%W', date(effDate))";
    else if (code == "tm")
        period = "strftime('%Y%m', date(trDt))";
    else if (code == "tw")
        period = "strftime('%Y%W', date(trDt))";

    sqlite::Transaction transaction(db, true);
    if (!transaction.beginStatus())
        return cancelledOr(job, transaction.beginStatus());
    if (!period.empty())
        if (Status s = runSteps(db, { "UPDATE Transactieregels SET periodNumber = " + period }, job); !s)
            return s;
    // Must follow the recalculation: a date SQLite cannot read makes strftime give NULL, and those
    // lines get '00' here.
    if (Status s = runSteps(db, { "UPDATE Transactieregels SET periodNumber = '00' WHERE periodNumber IS NULL" }, job);
        !s)
        return s;
    if (Status s = DatasetCACHE::dropWithin(db); !s)
        return cancelledOr(job, s);
    if (Status s = checkCancel(job); !s)
        return s;
    return cancelledOr(job, transaction.commit());
}

Status FunctieDELETEaccID(const std::filesystem::path& database, bool openingBalanceOnly)
{
    auto opened = openWorking(database, Access::Maintenance);
    if (!opened)
        return opened.error();
    sqlite::Database& db = *opened;
    sqlite::Transaction transaction(db, true);
    if (!transaction.beginStatus())
        return transaction.beginStatus();
    // The {t} stands for the table being deleted from, filled in by forTable, so that both deletes
    // use the same match on account, year and company.
    const std::string sameAccount = "z.accID = {t}.accID AND z.fiscalYear = {t}.fiscalYear "
                                    "AND z.companyIdent = {t}.companyIdent";
    auto forTable = [&](const std::string& table) {
        std::string out = sameAccount;
        for (std::size_t at; (at = out.find("{t}")) != std::string::npos;)
            out.replace(at, 3, table);
        return out;
    };
    // The zero accounts are fixed in a temporary table before anything is deleted, so both deletes
    // work from the same list. An account with 100 and -100 in one year and company is listed; a
    // ledger account without lines is not, and stays. openingBalanceOnly narrows only which lines
    // are deleted: the sums still cover all lines.
    for (const std::string& sql : { std::string("DROP TABLE IF EXISTS temp.zero_accounts"),
             std::string("CREATE TEMP TABLE zero_accounts AS SELECT accID, fiscalYear, companyIdent "
                         "FROM Transactieregels GROUP BY fiscalYear, companyIdent, accID HAVING sum(amnt) = 0"),
             "DELETE FROM Grootboek WHERE EXISTS (SELECT 1 FROM temp.zero_accounts z WHERE " + forTable("Grootboek")
                 + ")",
             "DELETE FROM Transactieregels WHERE " + std::string(openingBalanceOnly ? "jrnID = '*BB*' AND " : "")
                 + "EXISTS (SELECT 1 FROM temp.zero_accounts z WHERE " + forTable("Transactieregels") + ")",
             std::string("DROP TABLE temp.zero_accounts") }) {
        if (Status s = db.exec(sql); !s)
            return s;
    }
    // Runs after the deletes and inside their transaction, so a failure here keeps the deletes
    // from being committed.
    if (Status s = deleteWhatNamedDeletedLines(db); !s)
        return s;
    if (Status s = DatasetCACHE::dropWithin(db); !s)
        return s;
    return transaction.commit();
}

} // namespace tallyrin::database
