/*
 * Tests UPDATEadfDB, which brings an older working database up to the current tables and columns.
 * Most tests make a current file, put older layouts in the place of some tables, run the upgrade
 * and query the result. Others compare the file before and after: an up-to-date file has to stay
 * the same, and a run that fails for whatever reason tried here must leave the contents as they
 * were. The last test covers the column check and files that do not exist.
 */
#include "database/upgrade.h"

#include "maintenance_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

// This file's names, apart from those of the files built with it.
namespace upgrade_test {

using namespace tallyrin;
using namespace tallyrin::database;
using namespace tallyrin::testing;

namespace {

// Reads the raw file, in binary mode so that no line ending is translated. This is stricter than
// comparing contents, because even a rewrite that leaves the same rows could change the bytes.
std::string bytesOf(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A financial file of an older version: the current schema with some tables
// replaced by their older layout (an empty layout drops the table).
void makeOld(const std::filesystem::path& file, const std::vector<std::pair<std::string, std::string>>& oldTables,
    const std::vector<std::string>& rowsToInsert)
{
    // Starts from the full current schema, so a table that a case does not mention is already up
    // to date and any change comes from the tables it does mention.
    makeFinancial(file);
    std::vector<std::string> statements;
    for (const auto& [table, columns] : oldTables) {
        statements.push_back("DROP TABLE " + table);
        if (!columns.empty())
            statements.push_back("CREATE TABLE " + table + " (" + columns + ")");
    }
    // The rows go in last, after the tables have their old layout, so an INSERT without a column
    // list has to match the old columns.
    statements.insert(statements.end(), rowsToInsert.begin(), rowsToInsert.end());
    run(file, statements);
}

// Both layouts lack companyIdent and fiscalYear, the two columns the upgrade has to add and fill
// from Algemeen.
const std::string kOldLines = "Trnr TEXT, jrnID TEXT, accID TEXT, amnt REAL, amntTp TEXT, custSupID TEXT";
const std::string kOldAddresses = "custSupID TEXT, ADRESsoort TEXT, country TEXT";

// One upgrade from start to finish. An expected row is written as its values joined by a bar, with
// <null> for a missing value, so "7|5.0|A1|2023|<null>|<null>" is one row of six columns.
struct OldLayoutCase {
    std::string name;
    std::vector<std::pair<std::string, std::string>> oldTables;
    std::vector<std::string> inserts;
    std::vector<std::pair<std::string, std::vector<std::string>>> expected; // query -> rows
};

TEST(Upgrade, CurrentFileStaysByteForByte)
{
    TempDir dir;
    const auto file = dir.path() / "data.sqlite";
    makeFinancial(file,
        { "INSERT INTO Algemeen (companyIdent, fiscalYear) VALUES ('A1', '2023')",
            "INSERT INTO Transactieregels (Trnr, amnt) VALUES ('1', 10)" });
    const std::string before = bytesOf(file);
    // The report has to say that nothing changed, and the bytes compared below have to agree with
    // it.
    auto report = UPDATEadfDB(file, "FIN");
    ASSERT_TRUE(report.ok()) << report.error().message;
    EXPECT_FALSE(report->changed);
    EXPECT_EQ(bytesOf(file), before);
}

// Added key columns are filled from Algemeen: with A1 and 2023 there, the address K1 becomes
// "K1|A1|2023". Without a row, or with NULL in it, the ident falls back to 001 and the year is
// empty. Other added columns, such as vatAmnt, stay NULL, and a column that only had another name
// keeps its amounts: 21 in vatAmntREAL is read back from vatAmnt.
TEST(Upgrade, OldLayoutsGainColumnsAndKeys)
{
    const std::vector<OldLayoutCase> cases {
        { "no companyIdent in Adressen, no Logboek",
            { { "Adressen", kOldAddresses }, { "Transactieregels", kOldLines }, { "Logboek", "" } },
            { "INSERT INTO Algemeen (companyIdent, fiscalYear) VALUES ('A1', '2023')",
                "INSERT INTO Adressen VALUES ('K1', 'S', 'NL')",
                "INSERT INTO Transactieregels VALUES ('7', 'M', '1000', 5, 'D', 'K1')" },
            { { "SELECT custSupID, companyIdent, fiscalYear FROM Adressen", { "K1|A1|2023" } },
                { "SELECT Trnr, amnt, companyIdent, fiscalYear, vatAmnt, amntOriginalSign FROM Transactieregels",
                    { "7|5.0|A1|2023|<null>|<null>" } },
                { "SELECT count(*) FROM pragma_table_info('Logboek') WHERE name IN ('companyIdent', 'fiscalYear')",
                    { "2" } } } },
        { "empty Algemeen gives 001 and an empty year",
            { { "Adressen", kOldAddresses }, { "Algemeen", "fiscalYear TEXT, companyIdent TEXT" } },
            { "INSERT INTO Adressen VALUES ('K1', 'S', 'NL')" },
            { { "SELECT companyIdent, fiscalYear FROM Adressen", { "001|" } },
                { "SELECT count(*) FROM pragma_table_info('Algemeen') WHERE name = 'sourceFileName'", { "1" } } } },
        { "NULL ident in Algemeen gives 001", { { "Adressen", kOldAddresses } },
            { "INSERT INTO Algemeen (companyIdent, fiscalYear) VALUES (NULL, NULL)",
                "INSERT INTO Adressen VALUES ('K1', 'S', 'NL')" },
            { { "SELECT companyIdent, fiscalYear FROM Adressen", { "001|" } } } },
        { "BTWcodes.fiscalYear present, Basics.fiscalYear missing: Basics stays as it is",
            { { "Basics", "basicType TEXT, basicID TEXT, companyIdent TEXT" } }, {},
            { { "SELECT count(*) FROM pragma_table_info('Basics') WHERE name = 'fiscalYear'", { "0" } } } },
        { "vatAmntREAL and curAmntREAL keep their amounts under the current names",
            { { "Transactieregels",
                  "Trnr TEXT, amnt REAL, vatAmntREAL REAL, curAmntREAL REAL, companyIdent TEXT, fiscalYear TEXT" },
                { "Subadmregel", "nr TEXT, curAmntREAL REAL, companyIdent TEXT, fiscalYear TEXT" } },
            { "INSERT INTO Transactieregels VALUES ('1', 100, 21, 99, 'A1', '2023')",
                "INSERT INTO Subadmregel VALUES ('1', 42, 'A1', '2023')" },
            { { "SELECT Trnr, vatAmnt, curAmnt, vatAmntTp FROM Transactieregels", { "1|21.0|99.0|<null>" } },
                { "SELECT count(*) FROM pragma_table_info('Transactieregels') WHERE name LIKE '%REAL'", { "0" } },
                { "SELECT nr, curAmnt, vatAmnt FROM Subadmregel", { "1|42.0|<null>" } } } },
        { "a column spelled in another case counts as present",
            { { "Grootboek", "accID TEXT, custommap1 TEXT, companyIdent TEXT, fiscalYear TEXT" } }, {},
            { { "SELECT group_concat(name) FROM pragma_table_info('Grootboek')",
                { "accID,custommap1,companyIdent,fiscalYear" } } } },
        { "VAT rows untied to a line get the first line of their key",
            { { "BTWdetails",
                "Trnr TEXT, jrnID TEXT, nr TEXT, vatID TEXT, vatAmnt REAL, companyIdent TEXT, "
                "fiscalYear TEXT" } },
            { "INSERT INTO Transactieregels (Trnr, jrnID, nr, amnt, companyIdent, fiscalYear) VALUES "
              "('T1', 'V', '1', 37, 'A1', '2023'), ('T1', 'V', '1', 43, 'A1', '2023'), "
              "('T2', 'V', NULL, 100, 'A1', '2023'), ('T2', 'V', '1', 5, 'A2', '2023')",
                "INSERT INTO BTWdetails VALUES ('T1', 'V', '1', 'H', 7.77, 'A1', '2023'), "
                "('T2', 'V', '', 'H', 21, 'A1', '2023'), ('T2', 'V', '1', 'L', 1, 'A1', '2023')" },
            { { "SELECT Trnr, vatID, lineRowID FROM BTWdetails ORDER BY rowid", { "T1|H|1", "T2|H|3", "T2|L|<null>" } },
                { "SELECT count(*) FROM sqlite_schema WHERE name LIKE 'tallyrin_upgrade%'", { "0" } } } },
        { "subledger lines untied to a subledger get the first of their type and administration",
            { { "Subadmregel", "sbType TEXT, nr TEXT, jrnID TEXT, amnt REAL, companyIdent TEXT, fiscalYear TEXT" } },
            { "INSERT INTO Subadministratie (sbType, linesCount, companyIdent, fiscalYear) VALUES "
              "('CU', 1, 'A1', '2023'), ('CU', 1, 'A1', '2023'), ('SU', 1, 'A1', '2023')",
                "INSERT INTO Subadmregel VALUES ('CU', '1', 'V', 10, 'A1', '2023'), ('CU', '2', 'V', 20, 'A1', "
                "'2023'), ('SU', '1', 'I', 30, 'A1', '2023'), ('CU', '1', '*BB*', 40, 'A1', '2023'), "
                "('ZZ', '1', 'M', 50, 'A1', '2023'), ('CU', '1', 'V', 60, 'A2', '2023')" },
            { { "SELECT amnt, subledgerRowID FROM Subadmregel ORDER BY rowid",
                  { "10.0|1", "20.0|1", "30.0|3", "40.0|<null>", "50.0|<null>", "60.0|<null>" } },
                { "SELECT count(*) FROM sqlite_schema WHERE name LIKE 'tallyrin_upgrade%'", { "0" } } } },
    };
    for (const OldLayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder, so the file of one layout cannot influence the next.
        TempDir dir;
        const auto file = dir.path() / "data.sqlite";
        makeOld(file, c.oldTables, c.inserts);
        auto report = UPDATEadfDB(file, "FIN");
        // Has to stop here on failure: the report is used further on, and the queries would only
        // add misleading errors.
        ASSERT_TRUE(report.ok()) << report.error().message;
        for (const auto& [query, expected] : c.expected)
            EXPECT_EQ(rows(file, query), expected) << query;
        // A second run finds nothing to do.
        auto again = UPDATEadfDB(file, "FIN");
        ASSERT_TRUE(again.ok());
        // Shows that the upgrade can be repeated. If it tied rows or filled keys again on each
        // run, the report would say the file changed.
        EXPECT_FALSE(again->changed);
    }
}

TEST(Upgrade, PayrollGainsFinancialTablesAndItsColumn)
{
    TempDir dir;
    const auto file = dir.path() / "data.sqlite";
    // A payroll file is made from its own set of tables, and then one of them is put back to a
    // layout without its last column.
    ASSERT_TRUE(createWorkingDatabase(file, payrollTables()).ok());
    run(file,
        { "DROP TABLE wknrLooncomponent", "CREATE TABLE wknrLooncomponent (SofiNr TEXT, Bdr REAL)",
            "INSERT INTO wknrLooncomponent VALUES ('1', 5)" });
    auto report = UPDATEadfDB(file, "SAL");
    ASSERT_TRUE(report.ok()) << report.error().message;
    // The column is added at the end, after the existing ones, and the order of the old columns
    // does not change.
    EXPECT_EQ(rows(file, "SELECT group_concat(name) FROM pragma_table_info('wknrLooncomponent')"),
        std::vector<std::string> { "SofiNr,Bdr,LnOverPrdnr" });
    // A payroll file must also have the financial tables after the upgrade. Transactieregels is
    // checked as one of them.
    EXPECT_EQ(rows(file, "SELECT count(*) FROM sqlite_master WHERE name = 'Transactieregels'"),
        std::vector<std::string> { "1" });
    // Another family is never touched.
    const std::string before = snapshot(file);
    // For this family the call succeeds without doing anything, so success alone does not mean
    // that a file was upgraded.
    ASSERT_TRUE(UPDATEadfDB(file, "POS").ok());
    EXPECT_EQ(snapshot(file), before);
}

// Breaks the upgrade off at many points, each time a little later, until it gets through. The old
// file is built only once: as each failed run has to leave it unchanged, the next run starts from
// the same state.
TEST(Upgrade, FailureAtAnyPointLeavesTheFileAsItWas)
{
    TempDir dir;
    const auto file = dir.path() / "data.sqlite";
    makeOld(file, { { "Adressen", kOldAddresses }, { "Transactieregels", kOldLines }, { "Logboek", "" } },
        { "INSERT INTO Algemeen (companyIdent, fiscalYear) VALUES ('A1', '2023')",
            "INSERT INTO Adressen VALUES ('K1', 'S', 'NL')",
            "INSERT INTO Transactieregels VALUES ('7', 'M', '1000', 5, 'D', 'K1')",
            "DELETE FROM Transactieregels WHERE rowid = 0" });
    const std::string before = snapshot(file);
    int failures = 0;
    // The rounds fail after 0, 61, 122 and more steps. There is no upper limit, so the loop ends
    // when the upgrade succeeds or when the assertion on the snapshot fails.
    for (int steps = 0;; steps += 61) {
        // The fault belongs to this round. The object goes out of scope at the end of it, and the
        // next round sets a later point.
        auto fault = ConnectionFault::afterSteps(steps);
        auto report = UPDATEadfDB(file, "FIN");
        if (report.ok()) {
            // A success after a fault that did fire would mean the upgrade had hidden an error.
            EXPECT_FALSE(fault->fired());
            break;
        }
        ++failures;
        // Stops at the first difference, because later rounds would start from a file that is
        // already damaged.
        ASSERT_EQ(snapshot(file), before) << "after " << steps << " steps";
    }
    // Makes sure the loop really interrupted the work. If the first rounds already succeeded, the
    // test would prove little.
    EXPECT_GT(failures, 5);
    // The final run has to have changed the file, or the equal snapshots before it would say
    // nothing about undoing work.
    EXPECT_NE(snapshot(file), before);
}

TEST(Upgrade, ReadOnlyConnectionAndTriggerFailuresRollBack)
{
    TempDir dir;
    const auto file = dir.path() / "data.sqlite";
    // The trigger refuses only K2, so an update can already have dealt with K1 when it is stopped.
    // The old country rows and the old layout must both come back.
    makeOld(file, { { "Adressen", kOldAddresses } },
        { "INSERT INTO Algemeen (companyIdent, fiscalYear) VALUES ('A1', '2023')",
            "INSERT INTO Adressen VALUES ('K1', 'S', 'NL')", "INSERT INTO Adressen VALUES ('K2', 'S', 'BE')",
            "CREATE TRIGGER refuse BEFORE UPDATE ON Adressen WHEN OLD.custSupID = 'K2' "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END" });
    const std::string before = snapshot(file);
    auto refused = UPDATEadfDB(file, "FIN");
    ASSERT_FALSE(refused.ok());
    // The text raised in the trigger has to reach the caller, so the cause of a refused upgrade
    // can be shown.
    EXPECT_NE(refused.error().message.find("refused"), std::string::npos);
    EXPECT_EQ(snapshot(file), before);
    run(file, { "DROP TRIGGER refuse" });
    // Dropping the trigger changes the file, so a new snapshot is needed to compare with.
    const std::string untriggered = snapshot(file);
    {
        // The braces limit how long connections are read-only. The fault is gone before the
        // snapshot is taken below.
        auto fault = ConnectionFault::readOnly();
        EXPECT_FALSE(UPDATEadfDB(file, "FIN").ok());
    }
    EXPECT_EQ(snapshot(file), untriggered);
}

TEST(Upgrade, ColumnTest)
{
    TempDir dir;
    const auto file = dir.path() / "data.sqlite";
    makeFinancial(file);
    // Case does not matter in the column name: the table has custSupID.
    EXPECT_TRUE(bBestaatKOLOM(file, "Transactieregels", "CUSTSUPID"));
    EXPECT_FALSE(bBestaatKOLOM(file, "Transactieregels", "nothing"));
    // A missing table and a missing file both answer false, the same as a missing column, so the
    // caller cannot tell them apart by this check.
    EXPECT_FALSE(bBestaatKOLOM(file, "NoTable", "custSupID"));
    EXPECT_FALSE(bBestaatKOLOM(dir.path() / "missing.sqlite", "Transactieregels", "custSupID"));
    // The upgrade, by contrast, reports a missing file as a failure.
    EXPECT_FALSE(UPDATEadfDB(dir.path() / "missing.sqlite", "FIN").ok());
}

} // namespace

} // namespace upgrade_test
