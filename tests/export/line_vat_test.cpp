/*
 * Writes a working database with VAT rows out as the XAF formats with codes 31, 32 and 40, reads
 * the file back into a second database and compares the VAT rows of both. One test compares the
 * VAT rows by journal, transaction and line number. The others follow lineRowID, the column that
 * ties a VAT row to the rowid of its line, for lines whose number repeats or is missing. The last
 * one drops that column first and has the database upgrade restore it.
 */
#include "core/job_context.h"
#include "database/conversion_engine.h"
#include "database/upgrade.h"
#include "export/xaf3_writer.h"
#include "export/xaf4_writer.h"
#include "platform/sqlite.h"
#include "support/financial_import.h"
#include "support/writable_database.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tallyrin;
using tallyrin::testing::FinancialImport;

namespace {

TEST(LineVatTest, EveryVatBlockOfALineIsWrittenWhereTheFormatHoldsSeveral)
{
    // A webshop invoice line with 21.00 high-rate and 4.50 low-rate VAT.
    FinancialImport source;
    const Status read = source.read({ std::string(TALLYRIN_FIXTURES_DIR) + "/conversion/xaf32.xaf" }, "30");
    ASSERT_TRUE(read.ok()) << read.error().message;
    const std::string details = "SELECT jrnID, Trnr, nr, vatID, printf('%.2f', vatPerc), printf('%.2f', vatAmnt), "
                                "vatAmntTp "
                                "FROM BTWdetails ORDER BY jrnID, Trnr, nr, vatID";
    // The source is pinned down first: the comparison in the loop would also hold between two
    // empty tables.
    ASSERT_EQ(source.rows(details), (std::vector<std::string> { "V|V1|2|H|21.00|21.00|C", "V|V1|2|L|9.00|4.50|C" }));

    for (const char* code : { "31", "32", "40" }) {
        SCOPED_TRACE(code);
        // A new import for each code keeps the rows of one format out of the comparison of the
        // next.
        FinancialImport again;
        const Status readBack = writeXafAndReadBack(source, code, again);
        ASSERT_TRUE(readBack.ok()) << readBack.error().message;
        EXPECT_EQ(again.rows(details), source.rows(details));
    }
}

} // namespace

namespace {

// Each VAT row with the line it belongs to, as the import tied them.
const std::string kLineVatTiedRows = "SELECT t.jrnID, t.Trnr, coalesce(t.nr, 'NULL'), printf('%.2f', t.amnt), v.vatID, "
                                     "printf('%.2f', v.vatAmnt) FROM BTWdetails AS v JOIN Transactieregels AS t "
                                     "ON t.rowid = v.lineRowID ORDER BY t.rowid, v.rowid";
// The inner join above leaves out a VAT row whose lineRowID matches no line. This total reads
// BTWdetails alone, so a row that was lost and a row that only lost its tie can be told apart.
const std::string kLineVatTotal = "SELECT count(*), printf('%.2f', sum(vatAmnt)) FROM BTWdetails";

// Written as `code` and read back.
void expectLineVatSurvives(
    FinancialImport& source, const char* code, const std::vector<std::string>& tied, const std::string& total)
{
    SCOPED_TRACE(code);
    FinancialImport again;
    const Status readBack = writeXafAndReadBack(source, code, again);
    ASSERT_TRUE(readBack.ok()) << readBack.error().message;
    EXPECT_EQ(again.rows(kLineVatTotal), std::vector<std::string> { total });
    EXPECT_EQ(again.rows(kLineVatTiedRows), tied);
}

TEST(LineVatTest, VatRowsStayWithTheLineTheyWereReadInWhenLineNumbersRepeat)
{
    // Two lines numbered 1 in one transaction, each with its own VAT block.
    FinancialImport source;
    // The lines are 37.00 at 21% (7.77 VAT) and 43.00 at 9% (3.87 VAT), together 80.00 against the
    // debit line and 11.64 VAT. Matching on journal, transaction and number would give four pairs
    // here, each VAT row with both lines numbered 1; only the row tie gives the two expected ones.
    const std::string file = source.writeInput(
        "dubbel.xaf", tallyrin::testing::smallXaf32({ "1300|Debiteuren|B", "8000|Omzet|P", "8100|Omzet laag|P" }, R"(
<linesCount>3</linesCount><totalDebit>80.00</totalDebit><totalCredit>80.00</totalCredit>
<journal><jrnID>V</jrnID><desc>Verkoop</desc><jrnTp>S</jrnTp>
<transaction><nr>T1</nr><periodNumber>3</periodNumber><trDt>2023-03-04</trDt>
<trLine><nr>1</nr><accID>8000</accID><desc>Hoog</desc><amnt>37.00</amnt><amntTp>C</amntTp>
<vat><vatID>H</vatID><vatPerc>21</vatPerc><vatAmnt>7.77</vatAmnt><vatAmntTp>C</vatAmntTp></vat></trLine>
<trLine><nr>1</nr><accID>8100</accID><desc>Laag</desc><amnt>43.00</amnt><amntTp>C</amntTp>
<vat><vatID>L</vatID><vatPerc>9</vatPerc><vatAmnt>3.87</vatAmnt><vatAmntTp>C</vatAmntTp></vat></trLine>
<trLine><nr>2</nr><accID>1300</accID><desc>Factuur</desc><amnt>80.00</amnt><amntTp>D</amntTp></trLine>
</transaction></journal>)"));
    const Status read = source.read({ file }, "30");
    ASSERT_TRUE(read.ok()) << read.error().message;
    const std::vector<std::string> tied { "V|T1|1|37.00|H|7.77", "V|T1|1|43.00|L|3.87" };
    ASSERT_EQ(source.rows(kLineVatTiedRows), tied);
    for (const char* code : { "31", "32", "40" })
        expectLineVatSurvives(source, code, tied, "2|11.64");
}

TEST(LineVatTest, VatRowsOfASaftLineWithoutRecordIdStayWithTheirLine)
{
    FinancialImport source;
    // Without its RecordID the line is stored with a NULL number. In SQL a comparison with NULL is
    // not true, so equal line numbers cannot find the VAT rows of this line.
    const std::string file = source.writeInput("saft.xml",
        tallyrin::testing::replaced(
            tallyrin::testing::fixtureText("conversion/saft.xml"), "<n1:RecordID>2</n1:RecordID>", ""));
    const Status read = source.read({ file }, "saft");
    ASSERT_TRUE(read.ok()) << read.error().message;
    const std::vector<std::string> tied { "VK|2023-001|NULL|100.00|H|21.00", "VK|2023-001|NULL|100.00|L|4.50" };
    ASSERT_EQ(source.rows(kLineVatTiedRows), tied);
    // The written line is numbered above the transaction's highest number
    // (4, beside the lines 1 and 3 of the file); its VAT blocks are still its own.
    const std::vector<std::string> numbered { "VK|2023-001|4|100.00|H|21.00", "VK|2023-001|4|100.00|L|4.50" };
    for (const char* code : { "31", "32", "40" })
        expectLineVatSurvives(source, code, numbered, "2|25.50");
}

TEST(LineVatTest, AnOlderWorkingDatabaseTiesItsVatRowsOnUpgrade)
{
    // Read before the import tied VAT rows to their line: the column is not there.
    FinancialImport source;
    const std::string file = source.writeInput("saft.xml",
        tallyrin::testing::replaced(
            tallyrin::testing::fixtureText("conversion/saft.xml"), "<n1:RecordID>2</n1:RecordID>", ""));
    const Status read = source.read({ file }, "saft");
    ASSERT_TRUE(read.ok()) << read.error().message;
    {
        // The handle lives in its own block, so it is gone before the upgrade opens the same
        // database.
        auto db = tallyrin::testing::openWritable(source.database(), sqlite::OpenMode::ReadWrite);
        ASSERT_TRUE(db.ok());
        ASSERT_TRUE(db->exec("ALTER TABLE BTWdetails DROP COLUMN lineRowID").ok());
    }
    auto upgraded = database::UPDATEadfDB(source.database(), "FIN");
    ASSERT_TRUE(upgraded.ok()) << upgraded.error().message;
    // Guards against an upgrade that succeeds without doing anything to the database.
    EXPECT_TRUE(upgraded->changed);
    const std::vector<std::string> numbered { "VK|2023-001|4|100.00|H|21.00", "VK|2023-001|4|100.00|L|4.50" };
    expectLineVatSurvives(source, "32", numbered, "2|25.50");
}

} // namespace
