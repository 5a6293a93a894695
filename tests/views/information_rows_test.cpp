/*
 * Checks the table of general information that is read from a working database, and the edits of a
 * value or an entity's identifier that write back to it. Each test fills a new database with SQL,
 * calls the function under test on the file's path and inspects the result as joined text lines or
 * through a separate connection. The kind of administration is passed as a text, in upper or lower
 * case, and decides which rows are expected. Several tests of edits first store a cached result,
 * because an edit and the dropping of that cache have to succeed or fail together.
 */
#include "views/information_rows.h"

#include "core/dataset_cache.h"
#include "database/working_schema.h"
#include "platform/sqlite.h"
#include "support/cache_drop_refused.h"
#include "support/temp_dir.h"
#include "support/writable_database.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tallyrin::views {
namespace {

// The rows of an information table as "entity|year|label|value".
std::vector<std::string> linesOf(const Dataset& table)
{
    std::vector<std::string> lines;
    // Dataset counts rows and columns from 1, so the last row is rowcount() itself.
    for (std::int64_t r = 1; r <= table.rowcount(); ++r)
        lines.push_back(
            table.GetCell(r, 1) + "|" + table.GetCell(r, 2) + "|" + table.GetCell(r, 3) + "|" + table.GetCell(r, 4));
    return lines;
}

class InformationRows : public ::testing::Test {
protected:
    // The file name is fixed, so a test makes one database. The checks are EXPECT because ASSERT
    // returns without a value and cannot be used in a function that returns a path.
    std::filesystem::path make(std::span<const database::TableSchema> tables, const std::string& sql)
    {
        const auto file = dir.path() / "data.sqlite";
        EXPECT_TRUE(database::createWorkingDatabase(file, tables).ok());
        auto db = tallyrin::testing::openWritable(file.string());
        EXPECT_TRUE(db.ok());
        const Status filled = db->exec(sql);
        EXPECT_TRUE(filled.ok()) << (filled.ok() ? "" : filled.error().message);
        return file;
    }

    // Gives the first value of a query as text, so a count compares as "2". A missing row and a
    // NULL give different marker texts; the one for NULL also stands for any value that is neither
    // text nor integer.
    std::string scalar(const std::filesystem::path& file, const std::string& sql)
    {
        auto db = tallyrin::testing::openWritable(file.string());
        EXPECT_TRUE(db.ok());
        auto value = db->scalar(sql);
        EXPECT_TRUE(value.ok());
        if (!value.ok() || !value->has_value())
            return "<none>";
        const sqlite::Value& v = **value;
        if (const auto* s = std::get_if<std::string>(&v))
            return *s;
        if (const auto* i = std::get_if<std::int64_t>(&v))
            return std::to_string(*i);
        return "<null>";
    }

    // Besides the two years of A there is a row of nothing but NULL, an address of relation R1 and
    // one of entity B; those two addresses must stay out of A's rows. Generiek holds two different
    // values for totalcredit, and three source files against a filecount of 2.7.
    std::filesystem::path financial()
    {
        return make(database::financialTables(), R"(
            INSERT INTO Algemeen (companyIdent, fiscalYear, companyName, Commercenr, startDate, endDate, curCode,
                dateCreated, softwareDesc, softwareVersion, RGSVersion, ADFtype, taxRegistrationCountry, taxRegIdent,
                sourceFileName) VALUES
              ('A', '2023', 'Alpha BV', '123', '2023-01-01', '2023-12-31', 'EUR', NULL, 'Boek', '1', NULL, '32', 'NL',
               'NL001', 'a.xaf'),
              ('A', '2024', 'Alpha BV', NULL, '', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),
              (NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);
            INSERT INTO Adressen (custSupID, ADRESsoort, streetname, number, numberExtension, city, postalCode, region,
                country, companyIdent, fiscalYear) VALUES
              ('****', 'S', 'Kerkstraat', '1', '', 'Utrecht', NULL, NULL, NULL, 'A', '2023'),
              ('****', 'p', NULL, NULL, NULL, NULL, '1234 AB', '  ', 'NL', 'A', '2024'),
              ('R1', 'S', 'Elders', '9', NULL, NULL, NULL, NULL, NULL, 'A', '2023'),
              ('****', 'S', 'Van B', '2', NULL, NULL, NULL, NULL, NULL, 'B', '2023');
            INSERT INTO Transactieregels (accID, amnt, amntTp, companyIdent, fiscalYear) VALUES
              ('1000', 1, 'D', 'A', '2023'), ('1000', 1, 'C', 'B', '2023');
            INSERT INTO Generiek (veld, info) VALUES ('linescount', '30'), ('totaldebit', '100.00'),
              ('totalcredit', '99.00'), ('totalcredit', '100.00'), ('filecount', '2.7'), ('sourcefile01', 'a.xaf'),
              ('sourcefile02', 'b.xaf'), ('sourcefile03', 'c.xaf');)");
    }

    testing::TempDir dir;
};

TEST_F(InformationRows, FinancialAdministrationsWithOwnAddressesOfEveryYear)
{
    const auto file = financial();
    // The street address is stored under 2023 and the postal one under 2024, yet both are expected
    // under each year of A. Parts that are NULL or empty are left out, as the empty
    // numberExtension shows; the region of two spaces counts as filled and stays.
    const std::vector<std::string> addresses = { "STREETstreetname|Kerkstraat", "STREETnumber|1", "STREETcity|Utrecht",
        "POSTALpostalCode|1234 AB", "POSTALregion|  ", "POSTALcountry|NL" };
    std::vector<std::string> expected
        = { "A|2023|companyName|Alpha BV", "A|2023|Commercenr|123", "A|2023|startDate|2023-01-01",
              "A|2023|endDate|2023-12-31", "A|2023|curCode|EUR", "A|2023|softwareDesc|Boek", "A|2023|softwareVersion|1",
              "A|2023|ADFtype|32", "A|2023|taxRegistrationCountry|NL", "A|2023|taxRegIdent|NL001" };
    for (const auto& a : addresses)
        expected.push_back("A|2023|" + a);
    expected.push_back("A|2023|sourceFileName|a.xaf");
    // The fields companyName, Commercenr and taxRegIdent are listed even when NULL. Other fields
    // of Algemeen need a value that is not NULL: startDate is an empty text here and gets a row,
    // endDate is NULL and gets none.
    for (const char* row :
        { "A|2024|companyName|Alpha BV", "A|2024|Commercenr|", "A|2024|startDate|", "A|2024|taxRegIdent|" })
        expected.push_back(row);
    for (const auto& a : addresses)
        expected.push_back("A|2024|" + a);
    // The row of NULLs gives just the three labels that are listed regardless. TotalCredit is
    // blank because 99.00 and 100.00 contradict each other, and a filecount of 2.7 lets two of the
    // three source files through while the count is shown as stored.
    for (const char* row : { "||companyName|", "||Commercenr|", "||taxRegIdent|", "****|****|GENERIEK|-----------",
             "****|****|TotalLines|30", "****|****|TotalDebit|100.00", "****|****|TotalCredit|",
             "****|****|Filescount|2.7", "****|****|SourceFile01|a.xaf", "****|****|SourceFile02|b.xaf" })
        expected.push_back(row);

    const InformationTable loaded = Laadgegevens(file, "fin", database::AmountMarks { ',', '.' });
    EXPECT_FALSE(loaded.error.has_value());
    EXPECT_EQ(loaded.table->sHead(), (std::vector<std::string> { "companyID", "year", "veld", "omschr" }));
    EXPECT_EQ(linesOf(*loaded.table), expected);

    // The totals are stored the same everywhere and shown in the user's marks;
    // a text that is no such amount is shown as it stands.
    ASSERT_TRUE(tallyrin::testing::openWritable(file.string())
                    ->exec("UPDATE Generiek SET info = '2,255,799.42' WHERE veld = 'totaldebit'; "
                           "DELETE FROM Generiek WHERE veld = 'totalcredit' AND info = '99.00'; "
                           "UPDATE Generiek SET info = '2.255.799.,42' WHERE veld = 'totalcredit'")
                    .ok());
    // The stored 2,255,799.42 is read as an amount and written with points for thousands and a
    // comma for decimals. The delete above left totalcredit with a single value; with two
    // different ones it would be blank again. 2.255.799.,42 has a point right before the comma and
    // comes through unchanged.
    const auto dutch = linesOf(*Laadgegevens(file, "FIN", database::AmountMarks { '.', ',' }).table);
    EXPECT_NE(std::find(dutch.begin(), dutch.end(), "****|****|TotalDebit|2.255.799,42"), dutch.end());
    EXPECT_NE(std::find(dutch.begin(), dutch.end(), "****|****|TotalCredit|2.255.799.,42"), dutch.end());
}

TEST_F(InformationRows, CashRegisterAdministrationsHaveNoCommerceOrRgsRows)
{
    const auto file = make(database::cashRegisterTables(), R"(
        INSERT INTO Algemeen (companyIdent, fiscalYear, companyName, startDate, curCode, compID, taxRegIdent)
          VALUES ('S1', '2024', 'Winkel', '2024-01-01', 'EUR', 'C9', NULL);
        INSERT INTO Generiek (veld, info) VALUES ('sourcefile', 'kassa.xaa');)");
    // Without a filecount the Filescount row stays but is blank, and the field sourcefile, which
    // has no number, still gives its row. The compID is filled but not listed.
    const std::vector<std::string> expected
        = { "S1|2024|companyName|Winkel", "S1|2024|startDate|2024-01-01", "S1|2024|curCode|EUR", "S1|2024|taxRegIdent|",
              "****|****|GENERIEK|-----------", "****|****|Filescount|", "****|****|SourceFile|kassa.xaa" };
    EXPECT_EQ(linesOf(*Laadgegevens(file, "pos").table), expected);

    // Read as a trip registration: only the general group. Read as a financial
    // administration: the missing column stops the load with the rows before it.
    EXPECT_EQ(linesOf(*Laadgegevens(file, "RIT").table),
        (std::vector<std::string> {
            "****|****|GENERIEK|-----------", "****|****|Filescount|", "****|****|SourceFile|kassa.xaa" }));
    // companyName is read first and exists in this table; Commercenr, the next field, does not, so
    // one row is left.
    const InformationTable wrong = Laadgegevens(file, "FIN");
    ASSERT_TRUE(wrong.error.has_value());
    EXPECT_EQ(linesOf(*wrong.table), (std::vector<std::string> { "S1|2024|companyName|Winkel" }));

    // A file that does not exist is no error: the table has its four columns and no rows.
    const InformationTable none = Laadgegevens(dir.path() / "none.sqlite", "FIN");
    EXPECT_FALSE(none.error.has_value());
    EXPECT_EQ(none.table->rowcount(), 0);
    EXPECT_EQ(none.table->colcount(), 4);
}

// Two employers and two years are stored, so the test can tell which of them head the group. L2
// and 2023 are mostly NULL to show which fields then drop out.
std::string payrollSql()
{
    return R"(
        INSERT INTO Inhoudingsplichtige (Nm, TwDlNm, Lhnr, streetname, postalCode, number, numberExtension, city,
            country, KlntnrLsb, RelNr, ValCd, NmAppl, VerAppl) VALUES
          ('Werkgever', NULL, 'L1', 'Dorpsweg', '1111 AA', '5', NULL, 'Hier', 'NL', 'K', 'R', 'EUR', 'Loon', '2'),
          (NULL, NULL, 'L2', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);
        INSERT INTO Algemeen (Bljr, AandatAud, AudfileBstmdVCd, TotLnLbPh, TotAantInkVrhVast) VALUES
          ('2024', '2025-01-10', '01', 12345.5, 3), ('2023', NULL, '1', NULL, NULL);
        INSERT INTO Generiek (veld, info) VALUES ('werknemers', '3'), ('filecount', '1'),
          ('sourcefile01', 'loon.xas');)";
}

TEST_F(InformationRows, PayrollAdministrationIsOneGroupOfItsFirstEmployerAndYear)
{
    const auto file = make(database::payrollTables(), payrollSql());
    std::vector<std::string> expected;
    // Every row of this group goes under L1 and 2024, also those of the second employer and year.
    // From 2023 only the code 1 remains and from L2 only its Lhnr, since their other fields are
    // NULL. The code counts as text: 01 and 1 get different descriptions. The wage total 12345.5
    // is formatted as 12,345.50.
    for (const char* row : { "companyName|Werkgever", "Aanmaakdatum|2025-01-10",
             "AudfileBstmdVCd|01 tbv Belastingdient", "Totaal Loon LB/PH|12,345.50", "Aantal werknemers|3",
             "AudfileBstmdVCd|1 tbv controlepraktijk", "streetname|Dorpsweg", "postalCode|1111 AA", "Huisnr|5",
             "Lhnr|L1", "KlntnrLsb|K", "RelNr softwarelev.|R", "ValCd|EUR", "NmAppl|Loon", "VerAppl|2", "Lhnr|L2" })
        expected.push_back(std::string("L1|2024|") + row);
    for (const char* row : { "GENERIEK|-----------", "Aant. werknemers|3", "Filescount|1", "SourceFile01|loon.xas" })
        expected.push_back(std::string("****|****|") + row);
    EXPECT_EQ(linesOf(*Laadgegevens(file, "SAL", database::AmountMarks { ',', '.' }).table), expected);
    // The wage total is an amount in the user's marks, never "500000.0".
    ASSERT_TRUE(tallyrin::testing::openWritable(file.string())->exec("UPDATE Algemeen SET TotLnLbPh = 500000.0").ok());
    const auto dutch = linesOf(*Laadgegevens(file, "SAL", database::AmountMarks { '.', ',' }).table);
    // Index 3 is the wage total of the first stored year; the update above has no WHERE and sets
    // both.
    EXPECT_EQ(dutch.at(3), "L1|2024|Totaal Loon LB/PH|500.000,00");
}

TEST_F(InformationRows, ValueEditChangesOneAdministrationAndDropsTheCache)
{
    const auto file = financial();
    Dataset cached;
    cached.AddHead("x", Dataset::Text);
    ASSERT_TRUE(DatasetCACHE::save(file, cached, "PSB").ok());

    // The label is matched without regard to case, and the quote in the value has to arrive in the
    // database unchanged.
    ASSERT_TRUE(updateGeneralValue(file, "FIN", "taxregident", "A", "2024", "NL'002").ok());
    EXPECT_EQ(scalar(file, "SELECT taxRegIdent FROM Algemeen WHERE fiscalYear = '2024'"), "NL'002");
    EXPECT_EQ(scalar(file, "SELECT taxRegIdent FROM Algemeen WHERE fiscalYear = '2023'"), "NL001");
    EXPECT_FALSE(DatasetCACHE::exists(file, "PSB"));

    // No such administration, and a label that is not editable: refused, nothing changed.
    EXPECT_FALSE(updateGeneralValue(file, "FIN", "companyName", "Z", "2024", "x").ok());
    EXPECT_FALSE(updateGeneralValue(file, "FIN", "curCode", "A", "2024", "USD").ok());
    EXPECT_EQ(scalar(file, "SELECT COUNT(*) FROM Algemeen WHERE companyName = 'x' OR curCode = 'USD'"), "0");
}

// A cache that cannot be dropped must not outlive an edit: the edit is
// undone and reported, the cached result then still fits the data.
TEST_F(InformationRows, EditsWhoseCacheCannotBeDroppedChangeNothing)
{
    const auto file = financial();
    Dataset cached;
    cached.AddHead("x", Dataset::Text);
    ASSERT_TRUE(DatasetCACHE::save(file, cached, "PSB", "", "A", "2023").ok());
    // The guard needs a name to live until the end of the test; a temporary would be gone before
    // the edits below. It is made after the save, so that there is a cached result to drop.
    testing::CacheDropRefused refused;

    EXPECT_FALSE(updateGeneralValue(file, "FIN", "companyName", "A", "2024", "Nieuw").ok());
    EXPECT_EQ(scalar(file, "SELECT COUNT(*) FROM Algemeen WHERE companyName = 'Nieuw'"), "0");
    // C is free, so without the refused drop this rename would go through.
    EXPECT_FALSE(renameEntity(file, "A", "C").ok());
    EXPECT_EQ(scalar(file, "SELECT COUNT(*) FROM Algemeen WHERE companyIdent = 'A'"), "2");
    EXPECT_EQ(scalar(file, "SELECT companyIdent FROM DatasetCacheJSON"), "A");
    EXPECT_TRUE(DatasetCACHE::exists(file, "PSB"));
}

TEST_F(InformationRows, PayrollValueEditIsRefused)
{
    const auto file = make(database::payrollTables(), payrollSql());
    const Status refused = updateGeneralValue(file, "sal", "companyName", "L1", "2024", "Nieuw");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(
        refused.error().message, "De algemene gegevens van een loonadministratie kunnen hier niet worden aangepast.");
    EXPECT_EQ(scalar(file, "SELECT Nm FROM Inhoudingsplichtige WHERE Lhnr = 'L1'"), "Werkgever");
}

TEST_F(InformationRows, RenameReachesEveryTableAndEveryYear)
{
    const auto file = financial();
    Dataset cached;
    cached.AddHead("x", Dataset::Text);
    ASSERT_TRUE(DatasetCACHE::save(file, cached, "PSB", "", "A", "2023").ok());
    ASSERT_TRUE(renameEntity(file, "A", "C").ok());
    EXPECT_FALSE(DatasetCACHE::exists(file, "PSB"));
    // A has rows for 2023 and 2024 in Algemeen. Its three addresses are two of its own and the one
    // of relation R1, which carries the same companyIdent.
    EXPECT_EQ(scalar(file, "SELECT COUNT(*) FROM Algemeen WHERE companyIdent = 'C'"), "2");
    EXPECT_EQ(scalar(file, "SELECT COUNT(*) FROM Adressen WHERE companyIdent = 'C'"), "3");
    EXPECT_EQ(scalar(file, "SELECT COUNT(*) FROM Transactieregels WHERE companyIdent = 'C'"), "1");
    EXPECT_EQ(scalar(file, "SELECT COUNT(*) FROM Adressen WHERE companyIdent = 'A'"), "0");
}

TEST_F(InformationRows, RenameCollisionOrFailureChangesNothing)
{
    const auto file = financial();
    // B has no row in Algemeen, only an address and a line, so a collision check that looked at
    // Algemeen alone would merge A into B.
    struct Case {
        const char* from;
        const char* to;
    };
    // B is in use (its lines and address), Z holds nothing, an empty key is none.
    for (const Case& c : { Case { "A", "B" }, Case { "Z", "Y" }, Case { "A", "" } })
        EXPECT_FALSE(renameEntity(file, c.from, c.to).ok()) << c.from << " " << c.to;
    EXPECT_EQ(scalar(file, "SELECT COUNT(*) FROM Algemeen WHERE companyIdent = 'A'"), "2");

    // An update that fails half-way rolls back the tables updated before it.
    auto db = tallyrin::testing::openWritable(file.string());
    ASSERT_TRUE(db.ok());
    // SQLite runs the trigger for each row to be updated, and ABORT makes the UPDATE fail with the
    // given text, which the error has to pass on.
    ASSERT_TRUE(db->exec("CREATE TRIGGER refuse BEFORE UPDATE ON Transactieregels "
                         "BEGIN SELECT RAISE(ABORT, 'geweigerd'); END")
                    .ok());
    db->close();
    const Status failed = renameEntity(file, "A", "C");
    ASSERT_FALSE(failed.ok());
    EXPECT_NE(failed.error().message.find("geweigerd"), std::string::npos);
    EXPECT_EQ(scalar(file, "SELECT COUNT(*) FROM Algemeen WHERE companyIdent = 'A'"), "2");
    EXPECT_EQ(scalar(file, "SELECT COUNT(*) FROM Adressen WHERE companyIdent = 'A'"), "3");
}

} // namespace
} // namespace tallyrin::views
