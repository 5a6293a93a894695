/*
 * Tests two changes to a database file: BUILDnewTABLE replaces a table by an empty one with the
 * columns of a template, and UPDATEinALLtables replaces one value by another in the tables that
 * have a given column. Each test fills a file through makeFinancial, makes the change and reads
 * the file back, with rows for particular values or with snapshot to show that nothing changed.
 * BUILDnewTABLE works on a connection the caller opened; UPDATEinALLtables gets the path.
 */
#include "database/table_rebuild.h"

#include "maintenance_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using namespace tallyrin;
using namespace tallyrin::database;
using namespace tallyrin::testing;

namespace {

TEST(TableRebuild, EmptyCopyOfTheTemplateWithItsKey)
{
    TempDir dir;
    const auto file = dir.path() / "data.sqlite";
    // TIJDELIJK starts with another column and one row, so the first case can pass only if the old
    // table is really replaced.
    makeFinancial(file,
        { "CREATE TABLE Mixed (a INTEGER, b REAL, c TEXT, d)", "CREATE TABLE TIJDELIJK (x)",
            "INSERT INTO TIJDELIJK VALUES (1)" });
    struct Case {
        std::string templateTable;
        std::string expected;
    };
    // The expected text is compared character for character, spacing and quotes included. The
    // UNIQUE key of adressen comes along, and in Mixed the INTEGER column a loses its type while
    // REAL and TEXT stay.
    const std::vector<Case> cases {
        { "Algemeen",
            "CREATE TABLE \"TIJDELIJK\" (\"fiscalYear\" TEXT,\"startDate\" TEXT,\"endDate\" TEXT,\"curCode\" TEXT,"
            "\"dateCreated\" TEXT,\"softwareDesc\" TEXT,\"softwareVersion\" TEXT,\"RGSVersion\" TEXT,\"ADFtype\" TEXT,"
            "\"companyIdent\" TEXT,\"Commercenr\" TEXT,\"companyName\" TEXT,\"taxRegistrationCountry\" TEXT,"
            "\"taxRegIdent\" TEXT,\"sourceFileName\" TEXT)" },
        { "adressen",
            "CREATE TABLE \"TIJDELIJK\" (\"custSupID\" TEXT,\"ADRESsoort\" TEXT,\"ADRESstatus\" TEXT,\"streetname\" "
            "TEXT,"
            "\"number\" TEXT,\"numberExtension\" TEXT,\"property\" TEXT,\"city\" TEXT,\"postalCode\" TEXT,"
            "\"region\" TEXT,\"country\" TEXT,\"companyIdent\" TEXT,\"fiscalYear\" TEXT "
            ",UNIQUE(custSupID, companyIdent, fiscalYear, ADRESsoort))" },
        { "Mixed", "CREATE TABLE \"TIJDELIJK\" (\"a\",\"b\" REAL,\"c\" TEXT,\"d\")" },
    };
    // The cases share one file, so the second and third replace the table the case before them
    // built.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.templateTable);
        sqlite::Database db = openFile(file);
        Status s = BUILDnewTABLE(db, "TIJDELIJK", c.templateTable);
        ASSERT_TRUE(s.ok()) << s.error().message;
        EXPECT_EQ(rows(file, "SELECT sql FROM sqlite_master WHERE name = 'TIJDELIJK'"),
            std::vector<std::string> { c.expected });
        EXPECT_EQ(rows(file, "SELECT count(*) FROM TIJDELIJK"), std::vector<std::string> { "0" });
    }
    // A template without columns is refused before the old table is dropped.
    sqlite::Database db = openFile(file);
    EXPECT_FALSE(BUILDnewTABLE(db, "TIJDELIJK", "NoSuchTable").ok());
    // The table from the last case must still be there after the refusal.
    EXPECT_EQ(
        rows(file, "SELECT count(*) FROM sqlite_master WHERE name = 'TIJDELIJK'"), std::vector<std::string> { "1" });
}

TEST(ValueRename, ExactMatchInEveryTableWithTheColumn)
{
    TempDir dir;
    const auto file = dir.path() / "data.sqlite";
    makeFinancial(file,
        { "INSERT INTO Algemeen (companyIdent) VALUES ('A1')",
            "INSERT INTO Relaties (custSupID, companyIdent, fiscalYear) VALUES ('K1', 'A1', '2023'), "
            "('K1', 'a1', '2023')",
            "INSERT INTO Transactieregels (Trnr, companyIdent) VALUES ('1', 'A1'), ('2', 'B')" });
    // The column name is given in another case than in the tables and must still match, whereas
    // the value is compared exactly: 'A1' becomes 'N1' but 'a1' stays.
    ASSERT_TRUE(UPDATEinALLtables(file, "COMPANYIDENT", "A1", "N1").ok());
    EXPECT_EQ(rows(file, "SELECT companyIdent FROM Algemeen"), std::vector<std::string> { "N1" });
    EXPECT_EQ(
        rows(file, "SELECT companyIdent FROM Relaties ORDER BY rowid"), (std::vector<std::string> { "N1", "a1" }));
    EXPECT_EQ(rows(file, "SELECT companyIdent FROM Transactieregels ORDER BY rowid"),
        (std::vector<std::string> { "N1", "B" }));
    // A value or a column that occurs nowhere is no error: the call succeeds and leaves the
    // contents as they were.
    const std::string before = snapshot(file);
    ASSERT_TRUE(UPDATEinALLtables(file, "companyIdent", "nowhere", "X").ok());
    ASSERT_TRUE(UPDATEinALLtables(file, "noSuchColumn", "N1", "X").ok());
    EXPECT_EQ(snapshot(file), before);
}

TEST(ValueRename, CollisionIsRefusedBeforeAnyChange)
{
    TempDir dir;
    const auto file = dir.path() / "data.sqlite";
    // Renaming A1 to B1 would turn Grootboek's ('1000', 'A1', '2023') into a second ('1000', 'B1',
    // '2023'), which its key forbids. The 2024 row has no counterpart. Algemeen has no such key,
    // so two equal rows there are no obstacle.
    makeFinancial(file,
        { "INSERT INTO Algemeen (companyIdent, fiscalYear) VALUES ('A1', '2023'), ('B1', '2023')",
            "INSERT INTO Transactieregels (Trnr, companyIdent) VALUES ('1', 'A1')",
            "INSERT INTO Grootboek (accID, companyIdent, fiscalYear) VALUES ('1000', 'A1', '2023'), "
            "('1000', 'B1', '2023'), ('2000', 'A1', '2024')" });
    const std::string before = snapshot(file);
    Status refused = UPDATEinALLtables(file, "companyIdent", "A1", "B1");
    ASSERT_FALSE(refused.ok());
    // The message must name both the table and the columns of the key, so that the user can find
    // the colliding rows.
    EXPECT_NE(refused.error().message.find("Grootboek"), std::string::npos) << refused.error().message;
    EXPECT_NE(refused.error().message.find("accID, companyIdent, fiscalYear"), std::string::npos);
    // Algemeen and Transactieregels hold A1 too and could have been changed without a collision;
    // they must be untouched as well.
    EXPECT_EQ(snapshot(file), before);
    // Another year is no collision.
    run(file, { "DELETE FROM Grootboek WHERE accID = '1000' AND companyIdent = 'B1'" });
    // With the B1 row gone, both A1 rows of Grootboek can be renamed, which gives the count of 2
    // below.
    ASSERT_TRUE(UPDATEinALLtables(file, "companyIdent", "A1", "B1").ok());
    EXPECT_EQ(rows(file, "SELECT count(*) FROM Grootboek WHERE companyIdent = 'B1'"), std::vector<std::string> { "2" });
}

TEST(ValueRename, FailureRollsBackEveryTable)
{
    TempDir dir;
    const auto file = dir.path() / "data.sqlite";
    // The trigger makes any update of Transactieregels fail, while Algemeen accepts its own. An
    // unchanged snapshot therefore shows that the tables are changed together or not at all.
    makeFinancial(file,
        { "INSERT INTO Algemeen (companyIdent) VALUES ('A1')",
            "INSERT INTO Transactieregels (Trnr, companyIdent) VALUES ('1', 'A1')",
            "CREATE TRIGGER refuse BEFORE UPDATE ON Transactieregels "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END" });
    const std::string before = snapshot(file);
    EXPECT_FALSE(UPDATEinALLtables(file, "companyIdent", "A1", "N1").ok());
    EXPECT_EQ(snapshot(file), before);
    // Held in a variable, so that it lives until the end of the test, past the call and the last
    // snapshot.
    auto fault = ConnectionFault::readOnly();
    EXPECT_FALSE(UPDATEinALLtables(file, "companyIdent", "A1", "N1").ok());
    EXPECT_EQ(snapshot(file), before);
}

} // namespace
