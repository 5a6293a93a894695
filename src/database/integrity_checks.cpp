/*
 * Finds identifiers in the line tables that have no master row for the same company and year, and
 * inserts a placeholder for each. The table kChecks drives runIntegrityChecks: an entry shapes its
 * query through missingQuery, and its Master picks the insert statement and the placeholder name.
 * The checks run in table order within one transaction, so a later one sees the placeholders of an
 * earlier one. ROZazude::Checks opens the import's database for this and adds the resulting report
 * to errorRows.
 */
#include "database/integrity_checks.h"

#include "core/error_report.h"
#include "database/conversion_engine.h"
#include "database/write_access.h"
#include "platform/sqlite.h"

namespace tallyrin::database {

namespace {

namespace rows = ErrorModule::rows;

enum class Master { Relation, Journal, Account };

struct Check {
    std::string_view lineTable;
    // The line table and the master table both use this column name, so one field serves both
    // sides of the comparison.
    std::string_view idColumn;
    Master master;
    bool skipEmpty; // an empty identifier gets no placeholder
};

// The position of an entry is also its slot in IntegrityCheckResult::inserted and its case in
// appendBlock, so a change of order must be made in all three. A relation that both line tables
// use in the same company and year is counted by the first check only, as its placeholder exists
// when the second runs.
constexpr Check kChecks[] = {
    { "Transactieregels", "custSupID", Master::Relation, true },
    { "Subadmregel", "custSupID", Master::Relation, true },
    { "Transactieregels", "jrnID", Master::Journal, false },
    { "Subadmregel", "jrnID", Master::Journal, false },
    { "Transactieregels", "accID", Master::Account, true },
};

std::string_view masterTable(Master m)
{
    switch (m) {
    case Master::Relation:
        return "Relaties";
    case Master::Journal:
        return "Dagboek";
    case Master::Account:
        return "Grootboek";
    }
    return {};
}

// Distinct ids of the line table that the master table lacks for the same
// company and year. IS keeps a NULL company or year matching itself.
std::string missingQuery(const Check& c)
{
    const std::string id(c.idColumn);
    // Table and column names cannot be bound as parameters, so they are joined into the text; they
    // come from the constants above. DISTINCT covers the year and company too: an id used by forty
    // lines in one year and three in the next gives two rows, hence two placeholders.
    std::string sql = "SELECT DISTINCT t." + id + ", t.fiscalYear, t.companyIdent FROM " + std::string(c.lineTable)
        + " AS t WHERE t." + id + " IS NOT NULL";
    // Without this condition an empty identifier counts as missing too; that is how the journal
    // checks run.
    if (c.skipEmpty)
        sql += " AND t." + id + " <> ''";
    sql += " AND NOT EXISTS (SELECT 1 FROM " + std::string(masterTable(c.master)) + " AS m WHERE m." + id + " = t." + id
        + " AND m.companyIdent IS t.companyIdent AND m.fiscalYear IS t.fiscalYear)";
    return sql;
}

// The three statements take their parameters in the same order: id, name, fiscal year, company.
// runIntegrityChecks binds by that order whatever the table, so a new statement must follow it.
std::string_view insertSql(Master m)
{
    switch (m) {
    case Master::Relation:
        return "INSERT INTO Relaties (custSupID, CUSTstatus, custSupName, fiscalYear, companyIdent) "
               "VALUES (?, 'C', ?, ?, ?)";
    case Master::Journal:
        return "INSERT INTO Dagboek (jrnID, desc, fiscalYear, companyIdent) VALUES (?, ?, ?, ?)";
    case Master::Account:
        return "INSERT INTO Grootboek (accID, accDesc, accTp, fiscalYear, companyIdent) VALUES (?, ?, 'B', ?, ?)";
    }
    return {};
}

std::string placeholderName(Master m, std::string_view id)
{
    switch (m) {
    case Master::Relation:
        return missingRelationName(id);
    case Master::Journal:
        return "** jrnID: " + std::string(id) + " MISSING IN JOURNAL ID TABLE";
    case Master::Account:
        return "**** MISSING ACCOUNT NAME ****";
    }
    return {};
}

void appendBlock(std::vector<std::string>& out, std::size_t check)
{
    auto add = [&](std::string_view line) { out.emplace_back(line); };
    // The numbers are positions in kChecks.
    switch (check) {
    case 0:
        add(rows::kMissingRelationsLines);
        add(rows::kMissingRelationsShown);
        add(rows::kMinorImpact);
        add("");
        break;
    case 1:
        add(rows::kMissingRelationsSub);
        add(rows::kMissingRelationsShown);
        add(rows::kMinorImpact);
        add("");
        break;
    case 2:
        add(rows::kMissingJournalsLines);
        add(rows::kMissingJournalsShown);
        add("");
        add(rows::kExactOnline1);
        add(rows::kExactOnline2);
        add("");
        break;
    case 3:
        add(rows::kMissingJournalsSub);
        add(rows::kMissingJournalsShown);
        add(rows::kMinorImpact);
        add("");
        break;
    case 4:
        add("");
        add(rows::kMissingAccounts1);
        add(rows::kMissingAccounts2);
        add(rows::kMissingAccounts3);
        add("");
        break;
    default:
        break;
    }
}

// The values keep their SQLite type, so a NULL year or company is stored as NULL and the
// placeholder matches its lines under IS. The text form of the id serves only to build the name.
struct Missing {
    sqlite::Value id;
    sqlite::Value fiscalYear;
    sqlite::Value companyIdent;
    std::string idText;
};

} // namespace

std::string missingRelationName(std::string_view id)
{
    return "** RELATION NUMBER: " + std::string(id) + " MISSING IN RELATION TABLE";
}

Result<IntegrityCheckResult> runIntegrityChecks(
    sqlite::Database& db, std::string_view typeCode, std::string_view software)
{
    IntegrityCheckResult result;
    // Each early return below leaves before the commit, which undoes the placeholders of the
    // earlier checks as well.
    sqlite::Transaction transaction(db);
    if (!transaction.beginStatus())
        return transaction.beginStatus().error();

    std::vector<Missing> missing;
    for (std::size_t i = 0; i < std::size(kChecks); ++i) {
        const Check& check = kChecks[i];
        // The ids are read completely before the master table is written.
        missing.clear();
        {
            auto query = db.prepare(missingQuery(check));
            if (!query)
                return query.error();
            while (query->step())
                missing.push_back({ query->value(0), query->value(1), query->value(2), query->text(0) });
            // step() also returns false on an error; without this test a partly read list would
            // pass for a complete one.
            if (!query->ok())
                return query->error();
        }
        if (missing.empty())
            continue;

        // Checks that share a master table use the same statement text, which the cache can serve
        // again.
        auto insert = db.cached(std::string(insertSql(check.master)));
        if (!insert)
            return insert.error();
        for (const Missing& m : missing) {
            (*insert)->bind(1, m.id).bind(2, placeholderName(check.master, m.idText));
            (*insert)->bind(3, m.fiscalYear).bind(4, m.companyIdent);
            Status inserted = (*insert)->run();
            if (!inserted)
                return inserted.error();
        }
        result.inserted[i] = static_cast<std::int64_t>(missing.size());

        // The header goes in once, before the block of the first check that inserted something,
        // whichever check that is. If only the accounts check finds gaps, the report is the header
        // and that one block.
        if (result.reportLines.empty()) {
            result.reportLines.push_back(std::string(rows::kReadType) + std::string(typeCode));
            result.reportLines.push_back(std::string(rows::kSoftware) + std::string(software));
            result.reportLines.emplace_back();
        }
        appendBlock(result.reportLines, i);
    }

    // The result is handed out after the commit, so its counts and report describe rows that are
    // stored.
    Status committed = transaction.commit();
    if (!committed)
        return committed.error();
    return result;
}

} // namespace tallyrin::database

namespace tallyrin {

Status ROZazude::Checks()
{
    auto db
        = sqlite::Database::open(database::WriteAccessGrant::grant(), fDatabase.string(), sqlite::OpenMode::ReadWrite);
    if (!db)
        return db.error();
    auto result = database::runIntegrityChecks(db.value(), typeCode, software);
    if (!result)
        return result.error();
    // Reached only after the commit; a failed run leaves errorRows as it was.
    ErrorModule::appendBlock(errorRows, result->reportLines);
    return Status::success();
}

} // namespace tallyrin
