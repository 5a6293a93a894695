/*
 * Checks the repair that gives a placeholder row to each relation, journal or account that lines
 * refer to but the master tables lack, together with the report about it. Tests insert lines into
 * an empty financial database, run the checks, and compare the insert counts, the new master rows
 * and the report text. The five counts have a fixed order: relations from the lines, relations
 * from the subledger, journals from the lines, journals from the subledger, accounts. The last
 * test runs the checks through the engine, whose report rows the caller hands on to ErrorModule.
 */
#include "core/error_report.h"
#include "core/shared_state.h"
#include "database/conversion_engine.h"
#include "database/integrity_checks.h"
#include "database/working_schema.h"
#include "platform/sqlite.h"
#include "support/temp_dir.h"
#include "support/writable_database.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tallyrin;
using namespace tallyrin::database;
using tallyrin::sqlite::Database;
using tallyrin::testing::TempDir;

namespace {

// GoogleTest builds a new fixture object for each test, so every test starts from its own
// directory and empty tables, and no placeholder carries over.
class IntegrityChecks : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests can rely on m_db being
    // open.
    void SetUp() override
    {
        m_file = m_dir.path() / "data.sqlite";
        ASSERT_TRUE(createWorkingDatabase(m_file, financialTables()).ok());
        auto db = tallyrin::testing::openWritable(m_file.string());
        ASSERT_TRUE(db.ok());
        m_db = std::move(db.value());
    }

    // A failed ASSERT leaves only this helper, not the calling test; the test goes on but is still
    // marked as failed.
    void exec(const std::string& sql) { ASSERT_TRUE(m_db.exec(sql).ok()) << sql; }

    // One row per line: "id|year|company|name" of the master table, in insertion order.
    std::vector<std::string> rows(const std::string& sql)
    {
        std::vector<std::string> out;
        auto stmt = m_db.prepare(sql);
        EXPECT_TRUE(stmt.ok());
        while (stmt->step()) {
            std::string row;
            // NULL is written out as a word so that it differs from an empty string: the values V
            // and NULL give "V|NULL", V and '' give "V|".
            for (int i = 0; i < stmt->columnCount(); ++i)
                row += (i ? "|" : "") + (stmt->isNull(i) ? std::string("NULL") : stmt->text(i));
            out.push_back(row);
        }
        return out;
    }

    // The two fixed arguments come back as the first two report lines. After a failure an empty
    // result is returned, so the caller's comparisons still run without reading a value that is
    // not there.
    IntegrityCheckResult run()
    {
        auto result = runIntegrityChecks(m_db, "30", "Boekhoudpakket 7");
        EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().message);
        return result.ok() ? result.value() : IntegrityCheckResult {};
    }

    // Members are destroyed in reverse order, so the connection in m_db goes before the directory
    // that holds its file.
    TempDir m_dir;
    std::filesystem::path m_file;
    Database m_db;
};

} // namespace

TEST_F(IntegrityChecks, MatchesOnTheFullKeySoAdministrationsAreCheckedApart)
{
    // Company A 2023 knows relation R1, journal V and account 1000; company B 2023 knows none of them.
    exec(
        "INSERT INTO Relaties (custSupID, custSupName, companyIdent, fiscalYear) VALUES ('R1', 'Jansen', 'A', '2023')");
    exec("INSERT INTO Dagboek (jrnID, desc, companyIdent, fiscalYear) VALUES ('V', 'Verkoop', 'A', '2023')");
    exec("INSERT INTO Grootboek (accID, accDesc, companyIdent, fiscalYear) VALUES ('1000', 'Kas', 'A', '2023')");
    const char* line = "INSERT INTO Transactieregels (custSupID, jrnID, accID, companyIdent, fiscalYear) VALUES ";
    exec(std::string(line) + "('R1', 'V', '1000', 'A', '2023')");
    exec(std::string(line) + "('R1', 'V', '1000', 'B', '2023')");
    exec(std::string(line) + "('R1', 'V', '1000', 'B', '2023')");
    exec(std::string(line) + "('R2', 'V', '1000', 'A', '2023')");
    exec(std::string(line) + "('R2', 'V', '1000', 'A', '2024')");

    IntegrityCheckResult result = run();
    // Missing keys are counted once, however many lines use them. R1 in B 2023 occurs twice but
    // gives one row; with R2 in A 2023 and R2 in A 2024 that makes 3 relations. Journal V and
    // account 1000 are each unknown in B 2023 and A 2024, which makes 2 and 2. The subledger is
    // empty, hence the zeros.
    EXPECT_EQ(result.inserted, (std::array<std::int64_t, 5> { 3, 0, 2, 0, 2 }));
    // The row inserted by hand was the first in its table and has rowid 1, so this condition
    // leaves just the placeholders. The same holds for the two queries below.
    EXPECT_EQ(rows("SELECT custSupID, companyIdent, fiscalYear, CUSTstatus, custSupName FROM Relaties "
                   "WHERE rowid > 1 ORDER BY custSupID, companyIdent, fiscalYear"),
        (std::vector<std::string> { "R1|B|2023|C|** RELATION NUMBER: R1 MISSING IN RELATION TABLE",
            "R2|A|2023|C|** RELATION NUMBER: R2 MISSING IN RELATION TABLE",
            "R2|A|2024|C|** RELATION NUMBER: R2 MISSING IN RELATION TABLE" }));
    EXPECT_EQ(rows("SELECT jrnID, companyIdent, fiscalYear, desc, jrnTp FROM Dagboek WHERE rowid > 1 "
                   "ORDER BY companyIdent, fiscalYear"),
        (std::vector<std::string> { "V|A|2024|** jrnID: V MISSING IN JOURNAL ID TABLE|NULL",
            "V|B|2023|** jrnID: V MISSING IN JOURNAL ID TABLE|NULL" }));
    EXPECT_EQ(rows("SELECT accID, companyIdent, fiscalYear, accDesc, accTp FROM Grootboek WHERE rowid > 1 "
                   "ORDER BY companyIdent, fiscalYear"),
        (std::vector<std::string> {
            "1000|A|2024|**** MISSING ACCOUNT NAME ****|B", "1000|B|2023|**** MISSING ACCOUNT NAME ****|B" }));

    // A second run finds everything present.
    IntegrityCheckResult again = run();
    EXPECT_EQ(again.inserted, (std::array<std::int64_t, 5> {}));
    // Without placeholders the report is wholly empty: even the two heading lines stay away.
    EXPECT_EQ(again.reportLines, std::vector<std::string> {});
}

TEST_F(IntegrityChecks, EmptyIdsAndTheSubledger)
{
    const char* line = "INSERT INTO Transactieregels (custSupID, jrnID, accID, companyIdent, fiscalYear) VALUES ";
    exec(std::string(line) + "('', '', '', 'A', '2023')");
    exec(std::string(line) + "(NULL, NULL, NULL, 'A', '2023')");
    // The subledger's relation is the same as a line's: one placeholder serves both.
    exec(std::string(line) + "('R9', 'M', NULL, 'A', '2023')");
    exec("INSERT INTO Subadmregel (custSupID, jrnID, companyIdent, fiscalYear) VALUES ('R9', 'S', 'A', '2023')");
    exec("INSERT INTO Subadmregel (custSupID, jrnID, companyIdent, fiscalYear) VALUES ('R8', 'M', 'A', '2023')");

    IntegrityCheckResult result = run();
    // NULL ids are skipped everywhere, and so are the empty relation and account, but an empty
    // journal id does get a placeholder. The lines thus give R9, and journals '' and M. The
    // subledger is checked after them and adds only R8 and S, as R9 and M are present by then.
    EXPECT_EQ(result.inserted, (std::array<std::int64_t, 5> { 1, 1, 2, 1, 0 }));
    EXPECT_EQ(rows("SELECT custSupID FROM Relaties ORDER BY custSupID"), (std::vector<std::string> { "R8", "R9" }));
    // The empty id leaves two spaces in a row in its description, and sorts first.
    EXPECT_EQ(rows("SELECT jrnID, desc FROM Dagboek ORDER BY jrnID"),
        (std::vector<std::string> { "|** jrnID:  MISSING IN JOURNAL ID TABLE",
            "M|** jrnID: M MISSING IN JOURNAL ID TABLE", "S|** jrnID: S MISSING IN JOURNAL ID TABLE" }));
    EXPECT_EQ(rows("SELECT count(*) FROM Grootboek"), std::vector<std::string> { "0" });

    namespace r = ErrorModule::rows;
    // After the heading comes one block for each count above zero, in the order of the counts. The
    // block on journals from the lines differs from the others: it has the two kExactOnline rows
    // where they have kMinorImpact. The accounts count is 0, so no block follows for it.
    const std::vector<std::string> expected = {
        "READ, ADFTYPE : 30",
        "Software pakket. : Boekhoudpakket 7",
        "",
        std::string(r::kMissingRelationsLines),
        std::string(r::kMissingRelationsShown),
        std::string(r::kMinorImpact),
        "",
        std::string(r::kMissingRelationsSub),
        std::string(r::kMissingRelationsShown),
        std::string(r::kMinorImpact),
        "",
        std::string(r::kMissingJournalsLines),
        std::string(r::kMissingJournalsShown),
        "",
        std::string(r::kExactOnline1),
        std::string(r::kExactOnline2),
        "",
        std::string(r::kMissingJournalsSub),
        std::string(r::kMissingJournalsShown),
        std::string(r::kMinorImpact),
        "",
    };
    EXPECT_EQ(result.reportLines, expected);
}

TEST_F(IntegrityChecks, ReportOfMissingAccountsAlone)
{
    exec("INSERT INTO Transactieregels (accID, companyIdent, fiscalYear) VALUES ('4000', 'A', '2023')");
    // The account text is spelled out here, so a change to the stored wording makes this test
    // fail. The two empty rows in a row are the end of the heading and the start of the account
    // block, which brings its own. In all there are 8 rows, a number the engine test below relies
    // on.
    const std::vector<std::string> expected = {
        "READ, ADFTYPE : 30",
        "Software pakket. : Boekhoudpakket 7",
        "",
        "",
        "Een of meer grootboekrekeningen die die in de transactieregels voorkomen staan niet in grootboektabel.",
        "Deze hebben de volgende omschrijving gekregen: **** MISSING ACCOUNT NAME ****",
        "Dit is bekend issue bij onder andere Exact Globe en Navision.",
        "",
    };
    EXPECT_EQ(run().reportLines, expected);
}

TEST_F(IntegrityChecks, AFailureRollsBackEveryPlaceholder)
{
    exec("INSERT INTO Transactieregels (custSupID, companyIdent, fiscalYear) VALUES ('R1', 'A', '2023')");
    // The check of relations from the lines comes first and needs a placeholder for R1, so the
    // zero count at the end shows that earlier work is undone along with the failing step.
    exec("DROP TABLE Subadmregel"); // the second check fails
    // Called directly because the fixture's run() expects success.
    auto result = runIntegrityChecks(m_db, "30", "");
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.error().message.find("Subadmregel"), std::string::npos) << result.error().message;
    EXPECT_EQ(rows("SELECT count(*) FROM Relaties"), std::vector<std::string> { "0" });
}

TEST_F(IntegrityChecks, EngineGivesItsBlockForTheErrorReport)
{
    exec("INSERT INTO Transactieregels (accID, companyIdent, fiscalYear) VALUES ('4000', 'A', '2023')");
    // The engine opens the file by its path, so the fixture lets go of its own connection first.
    m_db.close();
    ErrorModule::ResetERROR();
    // A reset report is not empty; the rows it starts with are counted here so that the test need
    // not know how many there are.
    const std::size_t header = ErrorModule::rowCount();
    ROZazude engine;
    engine.typeCode = "40";
    engine.software = "Pakket";
    engine.fDatabase = m_file;
    ASSERT_TRUE(engine.Checks().ok());
    // Checks() leaves its rows in errorRows; the shared report and its flag are compared only
    // after this call has handed them over.
    ErrorModule::AddERRORblock(engine.errorRows);
    // Emptied by the caller, so that the second round hands over nothing from the first.
    engine.errorRows.clear();
    EXPECT_TRUE(ErrorModule::bIsError.load());
    std::vector<std::string> report = ErrorModule::sErrorData();
    ASSERT_EQ(report.size(), header + 8);
    EXPECT_EQ(report[header], "READ, ADFTYPE : 40");
    EXPECT_EQ(report[header + 1], "Software pakket. : Pakket");

    // Nothing to repair: the flag is left as it was.
    ErrorModule::ResetERROR();
    // The first Checks() stored the placeholder for account 4000, so this one finds no gap, and
    // handing over an empty block must add no rows.
    ASSERT_TRUE(engine.Checks().ok());
    ErrorModule::AddERRORblock(engine.errorRows);
    EXPECT_FALSE(ErrorModule::bIsError.load());
    EXPECT_EQ(ErrorModule::rowCount(), header);

    engine.fDatabase = m_dir.path() / "missing.sqlite";
    EXPECT_FALSE(engine.Checks().ok());
    // The failed call must not leave a new, empty database at the missing path.
    EXPECT_FALSE(std::filesystem::exists(engine.fDatabase));
}
