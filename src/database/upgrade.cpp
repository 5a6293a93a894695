/*
 * Changes an older FIN or SAL database in place. UPDATEadfDB reads the schema into a snapshot,
 * creates missing tables, applies the family's column steps and commits. Decisions are made on the
 * snapshot, which Upgrader updates together with the database, so later steps see what earlier
 * ones added. The first change opens the one transaction that later changes share, and a failing
 * step returns its error before the commit. Order matters: tables come before columns, and key
 * columns come before the row ties that compare them.
 */
#include "database/upgrade.h"

#include "core/string_helpers.h"
#include "database/maintenance_connection.h"
#include "database/working_schema.h"
#include "platform/sqlite.h"

#include <array>
#include <map>
#include <vector>

namespace tallyrin::database {

namespace {

using sqlite::quoteIdentifier;

struct AddedColumn {
    std::string_view table;
    std::string_view column;
    std::string_view type;
};

// Tables that take the key columns in step 1, in order.
constexpr std::array kCompanyTables { "Adressen", "Relaties", "Bankrekeningen", "Logboek", "Grootboek", "Basics",
    "BTWcodes", "Perioden", "Subadministratie", "Subadmregel", "Dagboek", "Transacties", "Transactieregels",
    "BTWdetails" };
// Basics and BTWcodes are absent here although they take companyIdent in step 1. Step 2 tests and
// fills their fiscalYear separately, which also covers files that have the step 1 columns but not
// these.
constexpr std::array kYearTables { "Adressen", "Relaties", "Bankrekeningen", "Logboek", "Perioden", "Subadministratie",
    "Subadmregel", "Dagboek", "Transacties", "Transactieregels", "BTWdetails", "Grootboek" };

// Steps 3 to 8: the test column, then the columns the step adds.
struct Step {
    // This column alone decides whether the step is due; a step that is due still passes each
    // column in adds through the check in Upgrader::add. The test column is listed in adds as
    // well, otherwise the step would stay due at each upgrade.
    AddedColumn test;
    std::vector<AddedColumn> adds;
};

const std::vector<Step>& laterSteps()
{
    // Built on the first call and kept, so the reference stays valid and an index means the same
    // step in both loops of upgradeFinancial.
    static const std::vector<Step> steps {
        { { "Transactieregels", "vatAmnt", "REAL" },
            { { "Transactieregels", "vatAmnt", "REAL" }, { "Transactieregels", "vatAmntTp", "TEXT" } } },
        { { "Algemeen", "sourceFileName", "TEXT" }, { { "Algemeen", "sourceFileName", "TEXT" } } },
        { { "Subadmregel", "vatAmnt", "REAL" },
            { { "Subadmregel", "vatAmnt", "REAL" }, { "Subadmregel", "vatAmntTp", "TEXT" } } },
        { { "Algemeen", "RGSVersion", "TEXT" },
            { { "Algemeen", "RGSVersion", "TEXT" }, { "Algemeen", "Commercenr", "TEXT" },
                { "Relaties", "opBalDesc", "REAL" }, { "Relaties", "opBalTp", "TEXT" },
                { "Relaties", "clBalDesc", "REAL" }, { "Relaties", "clBalTp", "TEXT" },
                { "Transactieregels", "Settdate", "TEXT" }, { "Transactieregels", "offsetBankAccNr", "TEXT" } } },
        { { "Transactieregels", "amntOriginalSign", "TEXT" }, { { "Transactieregels", "amntOriginalSign", "TEXT" } } },
        { { "Grootboek", "CUSTOMmap1", "TEXT" }, { { "Grootboek", "CUSTOMmap1", "TEXT" } } },
    };
    return steps;
}

// Older files kept these amounts under another name; renamed before any step
// could add an empty column of the current name beside them.
constexpr std::array<std::array<std::string_view, 3>, 3> kRenames { {
    { "Transactieregels", "vatAmntREAL", "vatAmnt" },
    { "Transactieregels", "curAmntREAL", "curAmnt" },
    { "Subadmregel", "curAmntREAL", "curAmnt" },
} };

// Makes each change in the database first and in the snapshot second, so a failed statement isn't
// recorded as done. It holds references, so the connection, snapshot and report must outlive it.
// After a failure the caller has to stop: once the transaction object exists, begin() reports
// success without looking at how the start went.
class Upgrader {
public:
    Upgrader(sqlite::Database& db, SchemaSnapshot& schema, UpgradeReport& report)
        : m_db(db)
        , m_schema(schema)
        , m_report(report)
    {
    }

    // The columns of a new table are read back from the database into the snapshot. New tables
    // already have the current columns, so the column tests that follow skip them.
    Status createMissingTables(std::span<const TableSchema> tables)
    {
        for (const TableSchema& table : tables) {
            if (m_schema.hasTable(table.name))
                continue;
            if (Status s = begin(); !s)
                return s;
            if (Status s = m_db.exec(std::string(table.createSql)); !s)
                return s;
            auto columns = m_db.columnNames(std::string(table.name));
            if (!columns)
                return columns.error();
            m_schema.addTable(table.name, std::move(*columns));
            ++m_report.tablesCreated;
        }
        return Status::success();
    }

    Status renameOldAmountColumns()
    {
        // A rename needs the old name present and the new one absent. With both curAmntREAL and
        // curAmnt in Subadmregel the entry is skipped and both columns keep their values; with
        // curAmntREAL alone the column is renamed and its amounts stay in place.
        for (const auto& [table, from, to] : kRenames) {
            if (!m_schema.hasColumn(table, from) || m_schema.hasColumn(table, to))
                continue;
            if (Status s = begin(); !s)
                return s;
            const std::string stored = m_schema.columnName(table, from);
            if (Status s = m_db.exec("ALTER TABLE " + quoteIdentifier(m_schema.tableName(table)) + " RENAME COLUMN "
                    + quoteIdentifier(stored) + " TO " + quoteIdentifier(to));
                !s)
                return s;
            m_schema.renameColumn(table, from, to);
            ++m_report.columnsRenamed;
        }
        return Status::success();
    }

    // Adds the column when the table exists and lacks it; true when added.
    Result<bool> add(const AddedColumn& column)
    {
        // False is a normal outcome, not an error. Callers use it to leave existing values alone
        // and fill only a column that is new, whose rows start as NULL.
        if (!m_schema.hasTable(column.table) || m_schema.hasColumn(column.table, column.column))
            return false;
        if (Status s = begin(); !s)
            return s.error();
        if (Status s = m_db.exec("ALTER TABLE " + quoteIdentifier(m_schema.tableName(column.table)) + " ADD COLUMN "
                + quoteIdentifier(column.column) + " " + std::string(column.type));
            !s)
            return s.error();
        m_schema.addColumn(column.table, column.column);
        ++m_report.columnsAdded;
        return true;
    }

    // Key columns added with their fill value, filled in one pass per table.
    Status addKeyColumns(const std::vector<std::pair<std::string_view, std::string_view>>& columns,
        const std::string& company, const std::string& year)
    {
        // Gathers the new columns by table so that one UPDATE fills them together. The map sorts
        // by name, so order keeps the sequence in which the tables first appear. If Adressen lacks
        // both keys and they are "001" and "2019", it gets a single statement that sets
        // companyIdent and fiscalYear through two parameters.
        std::map<std::string, std::vector<std::pair<std::string, std::string>>> fills; // table -> (column, value)
        std::vector<std::string> order;
        for (const auto& [table, column] : columns) {
            auto added = add({ table, column, "TEXT" });
            if (!added.ok())
                return added.error();
            if (!*added)
                continue;
            const std::string stored = m_schema.tableName(table);
            if (!fills.count(stored))
                order.push_back(stored);
            fills[stored].emplace_back(std::string(column), column == "companyIdent" ? company : year);
        }
        for (const std::string& table : order) {
            std::string sql = "UPDATE " + quoteIdentifier(table) + " SET ";
            const auto& sets = fills[table];
            for (std::size_t i = 0; i < sets.size(); ++i)
                sql += (i ? ", " : "") + quoteIdentifier(sets[i].first) + " = ?";
            auto update = m_db.prepare(sql);
            if (!update)
                return update.error();
            for (std::size_t i = 0; i < sets.size(); ++i)
                update->bind(static_cast<int>(i) + 1, sets[i].second);
            if (Status s = update->run(); !s)
                return s;
        }
        return Status::success();
    }

    Status commit()
    {
        if (!m_transaction)
            return Status::success();
        Status s = m_transaction->commit();
        m_transaction.reset();
        return s;
    }

private:
    // The transaction opens with the first change, so a current file is never written.
    Status begin()
    {
        if (m_transaction)
            return Status::success();
        m_transaction = std::make_unique<sqlite::Transaction>(m_db, true);
        m_report.changed = true;
        return m_transaction->beginStatus();
    }

    sqlite::Database& m_db;
    SchemaSnapshot& m_schema;
    UpgradeReport& m_report;
    std::unique_ptr<sqlite::Transaction> m_transaction;
};

// Company ident and fiscal year of the first row of Algemeen; NULL counts as
// empty and an empty ident becomes "001".
Result<std::pair<std::string, std::string>> generalKeys(sqlite::Database& db, const SchemaSnapshot& schema)
{
    std::string company;
    std::string year;
    if (schema.hasTable("Algemeen")) {
        // Selects all columns because an old Algemeen may lack companyIdent or fiscalYear, and
        // naming an absent column would make the prepare fail.
        auto rows = db.prepare("SELECT * FROM " + quoteIdentifier(schema.tableName("Algemeen")) + " LIMIT 1");
        if (!rows)
            return rows.error();
        if (rows->step()) {
            const int companyAt = rows->columnIndex("companyIdent");
            const int yearAt = rows->columnIndex("fiscalYear");
            if (companyAt >= 0)
                company = rows->text(companyAt);
            if (yearAt >= 0)
                year = rows->text(yearAt);
        }
        // An empty table and a failed read both skip the block above; this check tells them apart.
        if (!rows->ok())
            return rows->error();
    }
    if (company.empty())
        company = "001";
    return std::make_pair(company, year);
}

// The line a VAT row belongs to, by its row id. The rows of a file read before
// the import tied them get the first line of their key (journal, company,
// year, transaction and line number; a missing number matches an empty one),
// the line older versions wrote them with.
Status tieVatRowsToLines(Upgrader& upgrader, sqlite::Database& db, const SchemaSnapshot& schema)
{
    auto added = upgrader.add({ "BTWdetails", "lineRowID", "INTEGER" });
    if (!added.ok())
        return added.error();
    // The rows are tied only in the run that adds the column. A file that already had it keeps its
    // values, including the NULL of a row for which no line was found.
    if (!*added || !schema.hasTable("Transactieregels"))
        return Status::success();
    const std::string lines = quoteIdentifier(schema.tableName("Transactieregels"));
    const std::string vat = quoteIdentifier(schema.tableName("BTWdetails"));
    // IS treats two NULLs as equal, where = would not match them, and the index spares a full scan
    // of the lines for each VAT row. A VAT row with Trnr "12", jrnID "V" and no nr, facing
    // matching lines with rowids 40 and 41 that also have no nr, gets 40; without a match min
    // gives NULL. The last element is spelled out as std::string because the braced list needs one
    // element type.
    for (const std::string& sql : {
             "CREATE INDEX tallyrin_upgrade_line_keys ON " + lines + " (Trnr, jrnID)",
             "UPDATE " + vat + " SET lineRowID = (SELECT min(t.rowid) FROM " + lines + " AS t WHERE t.Trnr IS " + vat
                 + ".Trnr AND t.jrnID IS " + vat + ".jrnID AND t.companyIdent IS " + vat
                 + ".companyIdent AND t.fiscalYear IS " + vat + ".fiscalYear AND coalesce(t.nr, '') = coalesce(" + vat
                 + ".nr, ''))",
             std::string("DROP INDEX tallyrin_upgrade_line_keys"),
         }) {
        if (Status s = db.exec(sql); !s)
            return s;
    }
    return Status::success();
}

// The subledger a subledger line belongs to, by its row id. The lines of a
// file read before the import tied them, other than the opening balance's,
// get the first subledger of their type and administration; a line of a type
// without one stays untied.
Status tieSubledgerLines(Upgrader& upgrader, sqlite::Database& db, const SchemaSnapshot& schema)
{
    auto added = upgrader.add({ "Subadmregel", "subledgerRowID", "INTEGER" });
    if (!added.ok())
        return added.error();
    if (!*added || !schema.hasColumn("Subadministratie", "sbType") || !schema.hasColumn("Subadmregel", "sbType")
        || !schema.hasColumn("Subadmregel", "jrnID"))
        return Status::success();
    const std::string lines = quoteIdentifier(schema.tableName("Subadmregel"));
    const std::string ledgers = quoteIdentifier(schema.tableName("Subadministratie"));
    for (const std::string& sql : {
             "CREATE INDEX tallyrin_upgrade_subledger_keys ON " + ledgers + " (sbType, companyIdent, fiscalYear)",
             "UPDATE " + lines + " SET subledgerRowID = (SELECT min(s.rowid) FROM " + ledgers
                 + " AS s WHERE s.sbType IS " + lines + ".sbType AND s.companyIdent IS " + lines
                 + ".companyIdent AND s.fiscalYear IS " + lines + ".fiscalYear) WHERE jrnID IS NOT '*BB*'",
             std::string("DROP INDEX tallyrin_upgrade_subledger_keys"),
         }) {
        if (Status s = db.exec(sql); !s)
            return s;
    }
    return Status::success();
}

Status upgradeFinancial(Upgrader& upgrader, sqlite::Database& db, SchemaSnapshot& schema)
{
    // Step 1: the key columns of every table.
    if (!schema.hasColumn("Adressen", "companyIdent")) {
        auto keys = generalKeys(db, schema);
        if (!keys)
            return keys.error();
        std::vector<std::pair<std::string_view, std::string_view>> columns;
        for (const char* table : kCompanyTables)
            columns.emplace_back(table, "companyIdent");
        for (const char* table : kYearTables)
            columns.emplace_back(table, "fiscalYear");
        if (Status s = upgrader.addKeyColumns(columns, keys->first, keys->second); !s)
            return s;
    }
    // Step 2: the fiscal year of the basic data and VAT codes.
    if (!schema.hasColumn("BTWcodes", "fiscalYear")) {
        auto keys = generalKeys(db, schema);
        if (!keys)
            return keys.error();
        if (Status s = upgrader.addKeyColumns(
                { { "Basics", "fiscalYear" }, { "BTWcodes", "fiscalYear" } }, keys->first, keys->second);
            !s)
            return s;
    }
    // The later steps test their column before the renames, so a renamed
    // vatAmnt still gets its vatAmntTp beside it.
    std::vector<bool> due;
    for (const Step& step : laterSteps())
        due.push_back(schema.hasTable(step.test.table) && !schema.hasColumn(step.test.table, step.test.column));
    if (Status s = upgrader.renameOldAmountColumns(); !s)
        return s;
    // With vatAmntREAL but no vatAmnt in Transactieregels, due[0] is true. The rename then
    // supplies vatAmnt, so add() skips that column and adds only vatAmntTp.
    for (std::size_t i = 0; i < laterSteps().size(); ++i) {
        const Step& step = laterSteps()[i];
        if (!due[i])
            continue;
        for (const AddedColumn& column : step.adds) {
            auto added = upgrader.add(column);
            if (!added.ok())
                return added.error();
        }
    }
    if (Status s = tieVatRowsToLines(upgrader, db, schema); !s)
        return s;
    return tieSubledgerLines(upgrader, db, schema);
}

} // namespace

bool bBestaatKOLOM(const std::filesystem::path& file, std::string_view table, std::string_view column)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        return false;
    auto db = sqlite::Database::openReadOnly(file.string());
    if (!db)
        return false;
    auto info = db->prepare("SELECT name FROM pragma_table_info(?)");
    if (!info)
        return false;
    info->bind(1, table);
    while (info->step())
        if (equalsNoCase(info->textView(0), column))
            return true;
    return false;
}

Result<UpgradeReport> UPDATEadfDB(const std::filesystem::path& file, std::string_view family)
{
    UpgradeReport report;
    const bool financial = equalsNoCase(family, "FIN");
    const bool payroll = equalsNoCase(family, "SAL");
    // Returns before the file is opened, so for another family even a missing file gives an
    // unchanged report instead of an error.
    if (!financial && !payroll)
        return report;
    auto opened = openWorking(file, Access::Maintenance);
    if (!opened)
        return opened.error();
    sqlite::Database& db = *opened;
    auto schema = SchemaSnapshot::read(db);
    if (!schema)
        return schema.error();

    // Declared after the database and the snapshot, so it is destroyed before them on every path,
    // along with a transaction that is still open.
    Upgrader upgrader(db, *schema, report);
    if (Status s = upgrader.createMissingTables(financialTables()); !s)
        return s.error();
    if (financial) {
        if (Status s = upgradeFinancial(upgrader, db, *schema); !s)
            return s.error();
    } else if (schema->hasTable("wknrLooncomponent")) {
        // Unlike the key columns, this one isn't filled: rows already there keep NULL.
        auto added = upgrader.add({ "wknrLooncomponent", "LnOverPrdnr", "TEXT" });
        if (!added.ok())
            return added.error();
    }
    if (Status s = upgrader.commit(); !s)
        return s.error();
    return report;
}

} // namespace tallyrin::database
