/*
 * Checks the XAF 2.0 writer by running it on a SQLite working database and inspecting the written
 * file, the returned status and the report rows. The database is filled either by hand with SQL,
 * where exact bytes matter, or by importing a fixture through one of the readers. The written file
 * is then compared line by line, validated with xmllint against the schema, or read back so that
 * its tables can be compared with the source's. An engine object carries the database path, the
 * output path and the error rows, while the report itself is shared by the tests through
 * ErrorModule. Tests that judge report rows therefore first reset it or mark where their own rows
 * start.
 */
#include "export/xaf2_writer.h"

#include "core/error_report.h"
#include "core/job_context.h"
#include "core/string_helpers.h"
#include "database/conversion_engine.h"
#include "import/flat_reader.h"
#include "platform/sqlite.h"
#include "support/financial_import.h"
#include "support/run_command.h"
#include "support/temp_dir.h"
#include "support/writer_fixture.h"
#include "support/xaf_targets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace tallyrin;
using tallyrin::testing::FinancialImport;
using tallyrin::testing::readFile;
namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

// Base for the tests that fill the tables by hand. A test calls general() for the company row,
// adds its own rows with sql(), calls write() and then looks at the file and the report. Tests
// that start from an imported fixture use plain TEST and an engine of their own instead.
class Xaf2WriterTest : public tallyrin::testing::WriterFixture {
protected:
    Xaf2WriterTest()
        : WriterFixture("uit.xaf")
    {
    }

    // The writer's status, with the block the job adds when it failed.
    Status write()
    {
        // Each call gets a fresh job context, so a test that writes several times carries no job
        // state from one write to the next. The code "20" comes back in the report as the row
        // "WRITE, ADFTYPE : 20".
        JobContext job;
        return reported(exports::WriteXAF2(m_engine, job), "20");
    }

    // Inserts the one company row, C1 with fiscal year 2023, that the other rows in these tests
    // refer to through companyIdent and fiscalYear. Only the ADFtype varies, because the writer
    // groups transactions differently for "1.0". The value is pasted between quotes into the SQL
    // as it stands, so it must not hold a quote itself.
    void general(const std::string& adfType = "2.0")
    {
        // dateCreated carries a time on purpose: the header test expects 2024-02-01 from
        // 2024-02-01 10:11:12.
        sql("INSERT INTO Algemeen (ADFtype, fiscalYear, startDate, endDate, curCode, dateCreated, softwareDesc, "
            "softwareVersion, companyIdent, companyName, taxRegIdent) VALUES ('"
            + adfType
            + "', '2023', '2023-01-01', '2023-12-31', 'EUR', '2024-02-01 10:11:12', 'Boekhoud', '7.1', "
              "'C1', 'Bakkerij', 'NL001B01');");
    }
};

// ---- Round trip and schema ----

// The columns XAF 2.0 carries, table by table (no VAT amounts, quantities or userID).
const struct {
    const char* table;
    // The same text serves as select list and as sort order, so it must be valid in both places.
    // That is also why desc stands between double quotes: unquoted it is an SQL keyword.
    const char* columns;
} kCarried[] = {
    { "Algemeen",
        "companyIdent, taxRegIdent, companyName, fiscalYear, startDate, endDate, curCode, dateCreated, softwareDesc, "
        "softwareVersion" },
    { "Adressen",
        "custSupID, ADRESsoort, streetname, number, numberExtension, property, city, postalCode, region, country" },
    { "Relaties", "custSupID, custSupTp, taxRegIdent, custSupName, contact, telephone, fax, eMail, website" },
    { "Grootboek", "accID, accDesc, accTp, leadCode, leadDescription" },
    { "Dagboek", "jrnID, \"desc\", jrnTp" },
    { "Transactieregels",
        "Trnr, jrnID, Trdesc, periodNumber, trDt, sourceID, nr, accID, custSupID, docRef, effDate, \"desc\", amnt, "
        "amntTp, costID, prodID, projID, vatID, vatPerc, curCode, curAmnt" },
};

std::string carriedQuery(const char* table, const char* columns)
{
    // Sorting on every selected column makes the result independent of the order in which rows
    // were stored. Rows that still tie are equal in all compared columns, so their mutual order
    // cannot change the outcome.
    return std::string("SELECT ") + columns + " FROM " + table + " ORDER BY " + columns;
}

TEST(Xaf2RoundTripTest, WrittenFileReadsBackIntoTheSameTables)
{
    // The fixture read, written, read again, written and read a third time:
    // once written by us, every carried column comes back exactly.
    FinancialImport imports[3];
    std::string file = std::string(TALLYRIN_FIXTURES_DIR) + "/xaf/xaf20_sample.xaf";
    // A fatal assertion inside a helper only returns from that helper. The wrapper stops this test
    // too, so the comparisons below do not run on half-filled imports.
    ASSERT_NO_FATAL_FAILURE(tallyrin::testing::readWrittenTwice(
        imports, file, "20", [](ROZazude& engine, JobContext& job) { return exports::WriteXAF2(engine, job); }, false));
    for (const auto& carried : kCarried) {
        SCOPED_TRACE(carried.table);
        const std::string query = carriedQuery(carried.table, carried.columns);
        // Two empty results would compare equal, so each table must first prove to hold rows.
        EXPECT_FALSE(imports[1].rows(query).empty());
        // The comparison starts at the second import and not at the first, because the first write
        // may change values: a relation without a name, for example, gets its id as name. From
        // then on the writer has to reproduce its own output.
        EXPECT_EQ(imports[2].rows(query), imports[1].rows(query));
    }
}

TEST(Xaf2SchemaTest, OutputValidatesAgainstThePublicSchema)
{
    FinancialImport source;
    const Status read = source.read({ std::string(TALLYRIN_FIXTURES_DIR) + "/xaf/xaf20_sample.xaf" }, "20");
    ASSERT_TRUE(read.ok()) << read.error().message;
    // The fixture holds a relation without a name, written with its id as name.
    ROZazude engine;
    engine.fDatabase = source.database();
    engine.fAuditfileOUT = source.dir().path() / "out.xaf";
    JobContext job;
    ASSERT_TRUE(exports::WriteXAF2(engine, job).ok());
    // Both paths go through a shell and are quoted for it. xmllint ends with 0 only when the file
    // is well-formed and valid, and its messages become the failure text.
    const auto result = tallyrin::testing::runCommand("xmllint --noout --schema "
        + tallyrin::testing::shellQuote(std::string(TALLYRIN_FIXTURES_DIR) + "/schemas/clair2-auditfile.xsd") + " "
        + tallyrin::testing::shellQuote(engine.fAuditfileOUT.string()));
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(Xaf2HeaderTest, CompanyAddressComesFromEveryReader)
{
    // The readers store the company's own address without a fiscal year.
    const struct {
        const char* fixture;
        const char* typeCode;
        const char* address;
        const char* city;
        const char* postalCode;
    } cases[] = {
        { "xaf/xaf20_sample.xaf", "20", "Kerkplein 3", "Gouda", "2801 AA" },
        { "xaf/xaf32_sample.xaf", "30", "Stationsplein", "Utrecht", "3511 CE" },
        { "xaf/xaf40_sample.xaf", "40", "Dorpsstraat", "Assen", "" },
        { "saft/saft_sample.xml", "saft", "Dorpsstraat", "Ede", "6711 AA" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        FinancialImport source;
        const Status read = source.read({ std::string(TALLYRIN_FIXTURES_DIR) + "/" + c.fixture }, c.typeCode);
        ASSERT_TRUE(read.ok()) << read.error().message;
        ROZazude engine;
        engine.fDatabase = source.database();
        engine.fAuditfileOUT = source.dir().path() / "out.xaf";
        JobContext job;
        ASSERT_TRUE(exports::WriteXAF2(engine, job).ok());
        const Lines all = tallyrin::testing::crlfLines(readFile(engine.fAuditfileOUT.string()));
        const auto at = std::find_if(all.begin(), all.end(),
            [](const std::string& line) { return line.find("<companyAddress") != std::string::npos; });
        ASSERT_LE(at + 3, all.end());
        // The slice is compared as a whole, so street, city and postal code must follow each other
        // directly and in this order. The search text leaves out the closing bracket, so a
        // self-closed companyAddress would be found as well and then fail here with a readable
        // difference.
        EXPECT_EQ((Lines { at, at + 3 }),
            (Lines { std::string("\t\t<companyAddress>") + c.address + "</companyAddress>",
                std::string("\t\t<companyCity>") + c.city + "</companyCity>",
                std::string("\t\t<companyPostalCode>") + c.postalCode + "</companyPostalCode>" }));
    }
}

// ---- Document ----

// The street address the format asks of a relation that has none.
#define EMPTY_STREET                                                                                                   \
    "\t\t\t<streetAddress>", "\t\t\t\t<address/>", "\t\t\t\t<city></city>", "\t\t\t\t<postalCode></postalCode>",       \
        "\t\t\t\t<country></country>", "\t\t\t</streetAddress>"

TEST_F(Xaf2WriterTest, HeaderLedgerAndRelationsAreWrittenByteForByte)
{
    // C1 is inserted before C2 and the header is expected to describe C1. The address of C2 comes
    // first in its own table, so a lookup that ignored companyIdent would put Elders in the header
    // instead of Markt & Co.
    general();
    // A second administration whose own address comes first in the table.
    sql("INSERT INTO Algemeen (ADFtype, companyIdent, fiscalYear) VALUES ('2.0', 'C2', '2023');"
        "INSERT INTO Adressen (custSupID, ADRESsoort, streetname, city, postalCode, companyIdent, fiscalYear, "
        "ADRESstatus) VALUES ('****', 'S', 'Elders', 'Ergens', '1111 AA', 'C2', NULL, 'C'),"
        "('****', 'S', 'Markt & Co', 'Gouda', '2801 AA', 'C1', NULL, 'C'),"
        "('R1', 'S', '', 'Delft', '', 'C1', '2023', 'C'), ('R1', 'P', 'Postbus', '', '', 'C1', '2023', 'C');"
        "INSERT INTO Grootboek (accID, accDesc, accTp, leadCode, leadDescription) VALUES "
        "('200', 'Kas', 'B', '', NULL), ('1000', 'Bank', 'B', 'L1', 'Liquide');"
        "INSERT INTO Relaties (custSupID, custSupTp, custSupName, contact, taxRegIdent, eMail, CUSTstatus) VALUES "
        "('R1', 's', 'Lev\xC3\xA9', '', '', 'a@b.nl', 'C'), ('R2', 'C', 'Klant', 'Jan', 'NL1', '', 'C'),"
        "('R3', 'B', 'Bank', '', '', '', 'C'), ('R4', 'S ', 'Spatie', '', '', '', 'C'),"
        "('R5', 'S', 'Weg', '', '', '', 'X');");
    // The rows above each aim at one rule. Type s becomes C and type C becomes D, B stays B, and
    // "S " with its trailing blank matches no code and is passed on unchanged. R5 has status X and
    // must not appear at all.
    ASSERT_TRUE(write().ok());
    // The slice includes both the line it starts at and the line it ends at. Accounts sort as
    // text, so 1000 comes before 200. The two UTF-8 bytes of the accented letter become the single
    // byte E9 of ISO-8859-1. An empty contact or tax number is left out, whereas an empty lead
    // code, city or street keeps its element. The postal address appears only for R1, which has a
    // row of that kind.
    EXPECT_EQ(lines("<?xml", "</customersSuppliers>"),
        (Lines { "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>", "<auditfile>", "\t<header>",
            "\t\t<auditfileVersion>CLAIR2.00.00</auditfileVersion>", "\t\t<companyID>C1</companyID>",
            "\t\t<taxRegistrationNr>NL001B01</taxRegistrationNr>", "\t\t<companyName>Bakkerij</companyName>",
            "\t\t<companyAddress>Markt &amp; Co</companyAddress>", "\t\t<companyCity>Gouda</companyCity>",
            "\t\t<companyPostalCode>2801 AA</companyPostalCode>", "\t\t<fiscalYear>2023</fiscalYear>",
            "\t\t<startDate>2023-01-01</startDate>", "\t\t<endDate>2023-12-31</endDate>",
            "\t\t<currencyCode>EUR</currencyCode>", "\t\t<dateCreated>2024-02-01</dateCreated>",
            "\t\t<productID>Boekhoud</productID>", "\t\t<productVersion>7.1</productVersion>", "\t</header>",
            "\t<generalLedger>", "\t\t<taxonomy></taxonomy>", "\t\t<ledgerAccount>",
            "\t\t\t<accountID>1000</accountID>", "\t\t\t<accountDesc>Bank</accountDesc>",
            "\t\t\t<accountType>B</accountType>", "\t\t\t<leadCode>L1</leadCode>",
            "\t\t\t<leadDescription>Liquide</leadDescription>", "\t\t</ledgerAccount>", "\t\t<ledgerAccount>",
            "\t\t\t<accountID>200</accountID>", "\t\t\t<accountDesc>Kas</accountDesc>",
            "\t\t\t<accountType>B</accountType>", "\t\t\t<leadCode></leadCode>",
            "\t\t\t<leadDescription></leadDescription>", "\t\t</ledgerAccount>", "\t</generalLedger>",
            "\t<customersSuppliers>", "\t\t<customerSupplier>", "\t\t\t<custSupID>R1</custSupID>",
            "\t\t\t<type>C</type>", "\t\t\t<companyName>Lev\xE9</companyName>", "\t\t\t<streetAddress>",
            "\t\t\t\t<address/>", "\t\t\t\t<city>Delft</city>", "\t\t\t\t<postalCode></postalCode>",
            "\t\t\t\t<country></country>", "\t\t\t</streetAddress>", "\t\t\t<postalAddress>",
            "\t\t\t\t<address>Postbus</address>", "\t\t\t\t<city></city>", "\t\t\t\t<postalCode></postalCode>",
            "\t\t\t\t<country></country>", "\t\t\t</postalAddress>", "\t\t\t<eMail>a@b.nl</eMail>",
            "\t\t</customerSupplier>", "\t\t<customerSupplier>", "\t\t\t<custSupID>R2</custSupID>",
            "\t\t\t<type>D</type>", "\t\t\t<taxRegistrationNr>NL1</taxRegistrationNr>",
            "\t\t\t<companyName>Klant</companyName>", "\t\t\t<contact>Jan</contact>", EMPTY_STREET,
            "\t\t</customerSupplier>", "\t\t<customerSupplier>", "\t\t\t<custSupID>R3</custSupID>",
            "\t\t\t<type>B</type>", "\t\t\t<companyName>Bank</companyName>", EMPTY_STREET, "\t\t</customerSupplier>",
            "\t\t<customerSupplier>", "\t\t\t<custSupID>R4</custSupID>", "\t\t\t<type>S </type>",
            "\t\t\t<companyName>Spatie</companyName>", EMPTY_STREET, "\t\t</customerSupplier>",
            "\t</customersSuppliers>" }));
    const std::string text = readFile(m_engine.fAuditfileOUT.string());
    // The closing tag is 12 characters long and the CR LF after it makes 14, so this also proves
    // that nothing follows the root element.
    EXPECT_EQ(text.substr(text.size() - 14), "</auditfile>\r\n");
    EXPECT_TRUE(report().empty());
}

// Drives the transaction part with six lines over three journal ids, each line with its own gaps:
// missing numbers, unreadable dates, no account, a currency or VAT code without an amount, and a
// journal that has no row in Dagboek.
TEST_F(Xaf2WriterTest, TransactionNumberOrderGivesLinesWithoutNumberAKeyOfTheirOwn)
{
    general();
    sql("INSERT INTO Dagboek (jrnID, \"desc\", jrnTp, companyIdent, fiscalYear) VALUES ('70', 'Verkoop', 'V', "
        "'C1', '2023'), ('8', '', '', 'C1', '2023'), ('70', 'Ander', 'V', 'C2', '2023');"
        "INSERT INTO Transactieregels (jrnID, Trnr, nr, trDt, effDate, Trdesc, periodNumber, sourceID, accID, "
        "custSupID, docRef, \"desc\", amnt, amntTp, costID, prodID, projID, vatID, vatPerc, curCode, curAmnt, "
        "companyIdent, fiscalYear) VALUES "
        "('70', 'AB', '', '2023-03-01 08:00', '', 'Eerste', '3', 'U1', '8000', 'R1', 'F1', 'a\nb', 12.5, 'd', "
        "'K', 'P', 'J', 'H', NULL, 'USD', NULL, 'C1', '2023'),"
        "('70', 'Ab', '7', '2023-04-01', '2023-04-02', 'Tweede', '', '', '', '', '', '', NULL, 'X', '', '', '', "
        "'', 21, '', 100, 'C1', '2023'),"
        "('70', 'AB', '', '', '', '', '', '', '1300', '', '', '', 2, 'C', '', '', '', 'L', 9, 'EUR', 0, 'C1', '2023'),"
        "('8', '', '1', '2023-1x-01', '', '', '', '', '1', '', 'D9', '', 1, 'D', '', '', '', '', NULL, '', NULL, "
        "'C1', '2023'),"
        "('8', NULL, '2', '', 'abc', '', '', '', '1', '', 'D9', '', 1, 'D', '', '', '', '', NULL, '', NULL, "
        "'C1', '2023'),"
        "('99', 'Z', '1', '2023-01-01', '', '', '', '', '', '', '', '', 1000, 'D', '', '', '', '', NULL, '', NULL, "
        "'C1', '2023');");
    // The totals follow from the six rows: debit 12.50 + 1 + 1 + 1000 = 1014.50 and credit 2.00.
    // The lower-case d counts as debit. The line with no amount and type X is written as a credit
    // of 0.00 and so adds nothing, though it does count as an entry.
    ASSERT_TRUE(write().ok());
    // Lines without a number make the record ids, keys of the whole file, run through the file; the
    // line of journal 99, which has no row, is written in a journal of that id.
    EXPECT_EQ(lines("<transactions>", "</transactions>"),
        (Lines { "\t<transactions>", "\t\t<numberEntries>6</numberEntries>", "\t\t<totalDebit>1014.50</totalDebit>",
            "\t\t<totalCredit>2.00</totalCredit>", "\t\t<journal>", "\t\t\t<journalID>70</journalID>",
            "\t\t\t<description>Verkoop</description>", "\t\t\t<type>V</type>", "\t\t\t<transaction>",
            "\t\t\t\t<transactionID>AB</transactionID>", "\t\t\t\t<description>Eerste</description>",
            "\t\t\t\t<period>3</period>", "\t\t\t\t<transactionDate>2023-03-01</transactionDate>",
            "\t\t\t\t<sourceID>U1</sourceID>", "\t\t\t\t<line>", "\t\t\t\t\t<recordID>1</recordID>",
            "\t\t\t\t\t<accountID>8000</accountID>", "\t\t\t\t\t<custSupID>R1</custSupID>",
            "\t\t\t\t\t<documentID>F1</documentID>", "\t\t\t\t\t<description>a&#xA;b</description>",
            "\t\t\t\t\t<debitAmount>12.50</debitAmount>", "\t\t\t\t\t<costDesc>K</costDesc>",
            // A VAT code without a rate or an amount: no block.
            "\t\t\t\t\t<productDesc>P</productDesc>", "\t\t\t\t\t<projectDesc>J</projectDesc>", "\t\t\t\t</line>",
            "\t\t\t\t<line>", "\t\t\t\t\t<recordID>2</recordID>", "\t\t\t\t\t<accountID>1300</accountID>",
            "\t\t\t\t\t<creditAmount>2.00</creditAmount>", "\t\t\t\t\t<vat>", "\t\t\t\t\t\t<vatCode>L</vatCode>",
            "\t\t\t\t\t\t<vatPercentage>9.00</vatPercentage>", "\t\t\t\t\t</vat>", "\t\t\t\t\t<currency>",
            "\t\t\t\t\t\t<currencyCode>EUR</currencyCode>",
            "\t\t\t\t\t\t<currencyCreditAmount>0.00</currencyCreditAmount>", "\t\t\t\t\t</currency>", "\t\t\t\t</line>",
            "\t\t\t\t<line>", "\t\t\t\t\t<recordID>3</recordID>", "\t\t\t\t\t<accountID/>",
            "\t\t\t\t\t<effectiveDate>2023-04-02</effectiveDate>", "\t\t\t\t\t<creditAmount>0.00</creditAmount>",
            "\t\t\t\t</line>", "\t\t\t</transaction>", "\t\t</journal>", "\t\t<journal>",
            "\t\t\t<journalID>70</journalID>", "\t\t\t<description>Ander</description>", "\t\t\t<type>V</type>",
            "\t\t</journal>", "\t\t<journal>", "\t\t\t<journalID>8</journalID>", "\t\t\t<description></description>",
            "\t\t\t<type></type>", "\t\t\t<transaction>", "\t\t\t\t<transactionID>*000001*</transactionID>",
            "\t\t\t\t<description></description>", "\t\t\t\t<period/>",
            "\t\t\t\t<transactionDate>1900-01-01</transactionDate>", "\t\t\t\t<line>",
            "\t\t\t\t\t<recordID>4</recordID>", "\t\t\t\t\t<accountID>1</accountID>",
            "\t\t\t\t\t<documentID>D9</documentID>", "\t\t\t\t\t<debitAmount>1.00</debitAmount>", "\t\t\t\t</line>",
            "\t\t\t</transaction>", "\t\t\t<transaction>", "\t\t\t\t<transactionID>*000002*</transactionID>",
            "\t\t\t\t<description></description>", "\t\t\t\t<period/>", "\t\t\t\t<line>",
            "\t\t\t\t\t<recordID>5</recordID>", "\t\t\t\t\t<accountID>1</accountID>",
            "\t\t\t\t\t<documentID>D9</documentID>", "\t\t\t\t\t<debitAmount>1.00</debitAmount>", "\t\t\t\t</line>",
            "\t\t\t</transaction>", "\t\t</journal>", "\t\t<journal>", "\t\t\t<journalID>99</journalID>",
            "\t\t\t<description></description>", "\t\t\t<type></type>", "\t\t\t<transaction>",
            "\t\t\t\t<transactionID>Z</transactionID>", "\t\t\t\t<description></description>", "\t\t\t\t<period/>",
            "\t\t\t\t<transactionDate>2023-01-01</transactionDate>", "\t\t\t\t<line>",
            "\t\t\t\t\t<recordID>6</recordID>", "\t\t\t\t\t<accountID/>",
            "\t\t\t\t\t<debitAmount>1000.00</debitAmount>", "\t\t\t\t</line>", "\t\t\t</transaction>", "\t\t</journal>",
            "\t</transactions>" }));
    // The unreadable dates are reported, not dropped silently.
    const Lines rows = report();
    // Matches whole rows, so a changed blank or full stop in a report text fails the test.
    const auto has = [&rows](const std::string& row) { return std::find(rows.begin(), rows.end(), row) != rows.end(); };
    EXPECT_TRUE(has("WRITE, ADFTYPE : 20"));
    EXPECT_TRUE(has("Foutieve Datum            : abc"));
    EXPECT_TRUE(has("Foutieve Datum            : 2023-1x-01"));
    EXPECT_TRUE(has("Soort datum.                 : trDt"));
    // A currency code without amount is no block the format allows.
    EXPECT_TRUE(has("Tabel / sleutel / kolom : Transactieregels /  / curCode  --->  \"1 regels\": valutacode zonder "
                    "valutabedrag; XAF 2.0 vraagt bij de code een bedrag, het valutablok is niet geschreven"));
    // Only the line with code H is counted. The line with code L has a rate of 9 and keeps its VAT
    // block. In the same way the EUR line keeps its currency block, because an amount of 0 is an
    // amount and not a missing one.
    EXPECT_TRUE(has("Tabel / sleutel / kolom : Transactieregels / 1 regels / vatID  --->  \"H\": BTW-code zonder "
                    "BTW-bedrag en zonder BTW-percentage; het BTW-blok is niet geschreven (XAF 2.0 vraagt een van "
                    "beide)"));
    // The line without an account refers to the ledger's account without an id.
    const Lines ledger = lines("<generalLedger>", "</generalLedger>");
    // Stepping back seven lines from the end is valid only when there are at least seven. Those
    // seven are the six lines of the blank account and the closing tag of the ledger.
    ASSERT_GE(ledger.size(), 7u);
    EXPECT_EQ(Lines(ledger.end() - 7, ledger.end()),
        (Lines { "\t\t<ledgerAccount>", "\t\t\t<accountID/>", "\t\t\t<accountDesc/>", "\t\t\t<accountType/>",
            "\t\t\t<leadCode/>", "\t\t</ledgerAccount>", "\t</generalLedger>" }));
    // Two lines lack an account, the Ab line and the line of journal 99. They must share one row
    // that says "2 regels" and not give a row each. Only the start is compared because the row
    // continues after it.
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                  [](const std::string& row) {
                      return row.starts_with("Tabel / sleutel / kolom : Transactieregels / 2 regels / accID  --->  "
                                             "\"\": leeg; met een lege accountID geschreven, en in generalLedger");
                  }),
        1);
}

TEST_F(Xaf2WriterTest, TransactionNumbersOfSeveralJournalsAreWrittenOnce)
{
    // Journal A and B both number a transaction 1, and B holds one numbered
    // as A's would be written.
    general();
    sql("INSERT INTO Dagboek (jrnID, companyIdent, fiscalYear) VALUES ('A', 'C1', '2023'), ('B', 'C1', '2023');"
        "INSERT INTO Transactieregels (jrnID, Trnr, nr, trDt, accID, amnt, amntTp, companyIdent, fiscalYear) VALUES "
        "('A', '1', '1', '2023-01-01', '1', 1, 'D', 'C1', '2023'), ('A', '1', '2', '2023-01-01', '1', 1, 'C', 'C1', "
        "'2023'), ('B', '1', '3', '2023-01-01', '1', 2, 'D', 'C1', '2023'), ('B', 'A-1', '4', '2023-01-01', '1', 2, "
        "'C', 'C1', '2023');");
    // Prefixing A's number 1 gives A-1, which B already uses for a transaction of its own, so a
    // counter is added and it becomes A-1-2. B's number 1 becomes B-1 without a clash. B's A-1 was
    // unique from the start and keeps its number, so the report counts two renamed transactions
    // and not three.
    ASSERT_TRUE(write().ok());
    Lines ids;
    // Takes the text between the first closing bracket and the last opening one. A transaction
    // with two lines still gives one id, so A's two lines show up here as a single A-1-2.
    for (const std::string& line : lines())
        if (line.find("<transactionID>") != std::string::npos)
            ids.push_back(line.substr(line.find('>') + 1, line.rfind('<') - line.find('>') - 1));
    EXPECT_EQ(ids, (Lines { "A-1-2", "B-1", "A-1" }));
    const Lines rows = report();
    EXPECT_NE(
        std::find(rows.begin(), rows.end(),
            "Tabel / sleutel / kolom : Transactieregels /  / Trnr  --->  \"2 transacties\": nummer in meer dan "
            "een dagboek; XAF 2.0 vraagt unieke transactienummers, met het dagboek ervoor geschreven (1 als A-1-2)"),
        rows.end());
}

TEST_F(Xaf2WriterTest, FlatSourceWithoutTransactionNumbersIsWrittenInDocumentOrder)
{
    // The document reference replaces the transaction number only when two things hold: the source
    // is of type 1.0 and at least one line has no number. The second case fills that number with
    // T0 and the third uses type 2.0, and both keep grouping by Trnr. Document references are
    // case-sensitive, so F1 and f1 stay apart, while T2 and t2 fall together as one transaction.
    const struct {
        const char* adfType;
        const char* missingTrnr;
        Lines transactionIDs;
    } cases[] = {
        { "1.0", "''", { "*000001*", "F1", "F2", "f1" } },
        { "1.0", "'T0'", { "T0", "T1", "T2" } },
        { "2.0", "''", { "*000001*", "T1", "T2" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.adfType) + " " + c.missingTrnr);
        // The test framework prepares the database for the first case only. Later cases find it
        // removed by the end of the loop and have it set up again, so the rows of one case never
        // mix with those of the next.
        if (!fs::exists(m_engine.fDatabase))
            SetUp();
        general(c.adfType);
        sql(std::string("INSERT INTO Dagboek (jrnID, companyIdent, fiscalYear) VALUES ('M', 'C1', '2023');"
                        "INSERT INTO Transactieregels (jrnID, Trnr, nr, docRef, accID, amnt, amntTp, companyIdent, "
                        "fiscalYear) VALUES ('M', 'T1', '1', 'F2', '1', 1, 'D', 'C1', '2023'),"
                        "('M', 'T2', '2', 'F1', '1', 1, 'D', 'C1', '2023'), ('M', 't2', '3', 'f1', '1', 1, 'C', "
                        "'C1', '2023'), ('M', ")
            + c.missingTrnr + ", '4', '', '1', 1, 'C', 'C1', '2023');");
        ASSERT_TRUE(write().ok());
        Lines ids;
        for (const std::string& line : lines())
            if (line.find("<transactionID>") != std::string::npos)
                ids.push_back(line.substr(line.find('>') + 1, line.rfind('<') - line.find('>') - 1));
        EXPECT_EQ(ids, c.transactionIDs);
        // The database must go, or the next case would skip its setup and insert the same company
        // and journal a second time.
        fs::remove(m_engine.fDatabase);
        fs::remove(m_engine.fAuditfileOUT);
    }
}

TEST_F(Xaf2WriterTest, FailuresLeaveTheTargetAsItWas)
{
    general();
    // Gives the target known content beforehand. If that text is still there after each failure,
    // the writer has not opened, truncated or replaced the target before it was sure of its
    // result.
    tallyrin::testing::writeFile(m_engine.fAuditfileOUT.string(), "vorige export");
    // The loop points the engine at broken copies and deletes them, so the path of the intact
    // database is kept here and put back before the read-only check.
    const fs::path database = m_engine.fDatabase;
    m_reportStart = ErrorModule::rowCount();
    // Three ways in which reading fails: no company row, a missing table and no database at all.
    // The last entry is a label and not SQL. All three must come back as a Database error, unlike
    // the Io error expected below.
    for (const char* broken : { "DELETE FROM Algemeen", "DROP TABLE Grootboek", "missing database" }) {
        SCOPED_TRACE(broken);
        ASSERT_NO_FATAL_FAILURE(useBrokenCopy(database, broken));
        const Status status = write();
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error().kind, ErrorKind::Database);
        fs::remove(m_engine.fDatabase);
    }
    m_engine.fDatabase = database;
    EXPECT_EQ(readFile(m_engine.fAuditfileOUT.string()), "vorige export");

    // Root is not held back by directory permissions, so under root the write would succeed and
    // the check would fail for no reason.
    if (::geteuid() != 0) {
        // Moves the mark past the rows of the database failures above, so that the nine rows
        // counted below are those of this one write.
        m_reportStart = ErrorModule::rowCount();
        const Status status = writeInReadOnlyFolder([this] { return write(); });
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error().kind, ErrorKind::Io);
        EXPECT_EQ(readFile(m_engine.fAuditfileOUT.string()), "vorige export");
        const Lines rows = report();
        ASSERT_EQ(rows.size(), 9u);
        EXPECT_EQ(rows[0], "WRITE, ADFTYPE : 20");
        EXPECT_EQ(rows[4], "Regel                             : 0");
        EXPECT_EQ(rows[5], "");
        EXPECT_EQ(rows[6], ErrorModule::rows::kWriteFailed);
        EXPECT_EQ(rows[8], ErrorModule::rows::kDashes);
    }
}

// ---- Shapes of real packages' files ----

const std::string kFixtures = TALLYRIN_FIXTURES_DIR;

// xmllint's verdict on a written XAF 2.0 file.
tallyrin::testing::CommandResult validateXaf2(const fs::path& file)
{
    // Returns the exit code together with the messages, because callers use them differently: some
    // ask for 0, others accept a refusal and only look at which keys or elements the messages
    // name.
    return tallyrin::testing::runCommand("xmllint --noout --schema "
        + tallyrin::testing::shellQuote(kFixtures + "/schemas/clair2-auditfile.xsd") + " "
        + tallyrin::testing::shellQuote(file.string()));
}

// The source's database written as XAF 2.0 beside it; the report rows of the run.
Lines writeXaf2Of(const FinancialImport& source, const fs::path& out)
{
    // The engine has only the two paths the writer needs here. The output usually lies in the
    // source's own directory, so the source has to stay alive as long as the file is read.
    ROZazude engine;
    engine.fDatabase = source.database();
    engine.fAuditfileOUT = out;
    JobContext job;
    // The report is shared, so it is emptied before the write. Otherwise rows of the import or of
    // an earlier sample would end up in the returned lines.
    ErrorModule::ResetERROR();
    const Status written = exports::WriteXAF2(engine, job);
    // A fatal assertion cannot be used in a function that returns a value, so a failed write is
    // recorded and the function goes on. The error is read only when the check fails.
    EXPECT_TRUE(written.ok()) << written.error().message;
    // The writer leaves its rows in the engine. They have to be added to the report before it is
    // read, or the returned lines would lack them.
    ErrorModule::AddERRORblock(engine.errorRows);
    return ErrorModule::sErrorData();
}

bool hasRow(const Lines& rows, const std::string& part)
{
    // Looks for a part of a row, so callers can leave out the fixed prefix and whatever follows
    // the text they care about.
    return std::any_of(
        rows.begin(), rows.end(), [&](const std::string& row) { return row.find(part) != std::string::npos; });
}

TEST(Xaf2PackageShapesTest, VatSidesRepeatedNumbersLongTextsAndNamelessRelationsGiveAValidFile)
{
    // An XAF 3.2 file as packages write them: VAT on the other side than its
    // line (86.78 C on 500.00 D) and negative VAT (-19.93 D), transaction
    // numbers counted per journal, texts longer than XAF 2.0's 50 characters
    // and a relation without a name.
    FinancialImport source;
    const Status read = source.read({ kFixtures + "/conversion/xaf32_package_shapes.xaf" }, "30");
    ASSERT_TRUE(read.ok()) << read.error().message;
    const fs::path out = source.dir().path() / "out.xaf";
    const Lines report = writeXaf2Of(source, out);
    const auto verdict = validateXaf2(out);
    EXPECT_EQ(verdict.exitCode, 0) << verdict.output;
    const std::string text = readFile(out.string());
    // The VAT amount is signed against its line's side.
    EXPECT_NE(text.find("<debitAmount>500.00</debitAmount>\r\n\t\t\t\t\t<vat>\r\n\t\t\t\t\t\t<vatCode>H</vatCode>\r\n"
                        "\t\t\t\t\t\t<vatAmount>-86.78</vatAmount>"),
        std::string::npos);
    EXPECT_NE(text.find("<vatAmount>-19.93</vatAmount>"), std::string::npos);
    EXPECT_NE(text.find("<vatAmount>105.00</vatAmount>"), std::string::npos);

    FinancialImport again;
    const Status readBack = again.read({ out.string() }, "20");
    ASSERT_TRUE(readBack.ok()) << readBack.error().message;
    // Each line's VAT comes back with its sign, and so do the signed totals.
    const std::string signedVat
        = "SELECT jrnID, accID, printf('%.2f', CASE WHEN upper(amntTp) = 'D' THEN amnt ELSE -amnt END), "
          "printf('%.2f', CASE WHEN upper(vatAmntTp) = 'D' THEN vatAmnt ELSE -vatAmnt END) FROM Transactieregels "
          "WHERE coalesce(vatAmnt, '') <> '' ORDER BY 1, 2, 3";
    // XAF 2.0 has no debit or credit side for VAT, so the side is folded into the sign. 86.78 C on
    // a debit line is written as -86.78 and comes back as -86.78 D: a different pair of columns
    // with the same signed value. That is why the query compares signed amounts. On the credit
    // line of 8000, 105.00 C is on the line's own side and stays positive in the file.
    EXPECT_EQ(
        source.rows(signedVat), (Lines { "I|1800|19.93|-19.93", "I|4000|500.00|-86.78", "V|8000|-605.00|-105.00" }));
    EXPECT_EQ(again.rows(signedVat), source.rows(signedVat));
    const std::string vatTotal = "SELECT printf('%.2f', total(CASE WHEN upper(vatAmntTp) = 'D' THEN vatAmnt ELSE "
                                 "-vatAmnt END)) FROM BTWdetails";
    // The sum of the three signed amounts: -19.93 - 86.78 - 105.00 = -211.71.
    EXPECT_EQ(source.rows(vatTotal), Lines { "-211.71" });
    EXPECT_EQ(again.rows(vatTotal), source.rows(vatTotal));

    // Numbers of one journal's transactions that another repeats get the
    // journal before them; the transactions stay apart.
    const std::string transactions = "SELECT jrnID, Trnr, count(*) FROM Transactieregels GROUP BY 1, 2 ORDER BY 1, 2";
    // Both journals number their transactions 1 and 2, which makes four transactions of two lines.
    // All four get a prefix, and the counts of 2 afterwards show that no lines were merged or
    // lost. The eight lines also explain the "8 regels" in the report row about line numbers.
    EXPECT_EQ(source.rows(transactions), (Lines { "I|1|2", "I|2|2", "V|1|2", "V|2|2" }));
    EXPECT_EQ(again.rows(transactions), (Lines { "I|I-1|2", "I|I-2|2", "V|V-1|2", "V|V-2|2" }));
    EXPECT_TRUE(hasRow(report, "Transactieregels /  / Trnr  --->  \"4 transacties\": nummer in meer dan een dagboek"));
    EXPECT_TRUE(hasRow(report, "Transactieregels /  / nr  --->  \"8 regels\": regelnummers leeg of herhaald"));

    // Long texts are cut at 50 characters (not bytes); the report holds them whole.
    const struct {
        const char* sql;
        std::string whole;
    } texts[] = {
        { "SELECT accDesc FROM Grootboek WHERE accID = '1800'",
            "Voorbelasting en af te dragen omzetbelasting hoog tarief" },
        { "SELECT \"desc\" FROM Dagboek WHERE jrnID = 'I'",
            "Inkoopboek van alle leveranciers van de groothandel, ook buitenland" },
        { "SELECT DISTINCT Trdesc FROM Transactieregels WHERE jrnID = 'I' AND Trnr LIKE '%1'",
            "Inkoopfactuur 2023-0001 van leverancier C7 voor kantoorartikelen" },
        { "SELECT \"desc\" FROM Transactieregels WHERE accID = '4000'",
            "Papier, inkt en nietjes voor de vestiging in Zwolle, maart 2023" },
        { "SELECT \"desc\" FROM Transactieregels WHERE accID = '8000' AND \"desc\" <> ''",
            "Levering van \u00e9\u00e9n pallet cr\u00e8me br\u00fbl\u00e9e bekers, klein formaat" },
    };
    for (const auto& t : texts) {
        SCOPED_TRACE(t.whole);
        ASSERT_EQ(source.rows(t.sql), Lines { t.whole });
        // The reader drops the blank a cut may end in.
        std::string cut(tallyrin::firstCharacters(t.whole, 50));
        // The first text shows why this is needed: its 50th character is the blank after "hoog",
        // so 49 characters come back. The last text has five accented letters before the cut, so
        // its 50 characters take 55 bytes in UTF-8 and a cut by bytes would end too early.
        cut.erase(cut.find_last_not_of(' ') + 1);
        EXPECT_EQ(again.rows(t.sql), Lines { cut });
        EXPECT_TRUE(hasRow(report, "\"" + t.whole + "\": ingekort tot 50 tekens"));
    }
    // One for each entry in the table above. The description of transaction 1 is stored on its
    // lines but counts once.
    EXPECT_TRUE(hasRow(report, "Ingekorte teksten: 5"));

    // A relation without a name gets its id as name.
    EXPECT_EQ(source.rows("SELECT coalesce(custSupName, '') FROM Relaties WHERE custSupID = 'C7'"), Lines { "" });
    EXPECT_EQ(again.rows("SELECT custSupName FROM Relaties WHERE custSupID = 'C7'"), Lines { "C7" });
    EXPECT_TRUE(hasRow(report, "Relaties / C7 / custSupName  --->  \"1 relaties\": zonder naam"));
}

TEST(Xaf2PackageShapesTest, CurrencyCodesWithoutAmountAreLeftOutOnce)
{
    // The flat reader stores EUR without an amount on every line.
    FinancialImport source;
    {
        ROZazude engine;
        engine.fDatabase = source.database();
        engine.fAuditfileIN = { kFixtures + "/flat/round_trip.adf" };
        JobContext job;
        ASSERT_TRUE(import::ReadADF(engine, {}, job).ok());
    }
    // coalesce treats NULL and an empty string alike, so both count as no amount. The single
    // number in the result is used again below as the count the report must give.
    const auto withoutAmount = source.rows(
        "SELECT count(*) FROM Transactieregels WHERE coalesce(curCode, '') <> '' AND coalesce(curAmnt, '') = ''");
    // With a count of zero the checks below would prove nothing about lines that lack an amount.
    ASSERT_NE(withoutAmount, Lines { "0" });
    const fs::path out = source.dir().path() / "out.xaf";
    const Lines report = writeXaf2Of(source, out);
    EXPECT_EQ(readFile(out.string()).find("<currency>"), std::string::npos);
    // However many lines are affected, the report must hold one row with their number, not a row
    // per line.
    EXPECT_EQ(
        std::count_if(report.begin(), report.end(),
            [](const std::string& row) { return row.find("valutacode zonder valutabedrag") != std::string::npos; }),
        1);
    EXPECT_TRUE(hasRow(report, "/ curCode  --->  \"" + withoutAmount[0] + " regels\""));
}

TEST(Xaf2PackageShapesTest, TwoAdministrationsAreNamedWithTheKeysTheyRepeat)
{
    // Two companies' files in one working database: XAF 2.0 holds one.
    FinancialImport source;
    for (const char* file : { "xaf/awkward_e1_2023.xaf", "xaf/awkward_e2_2024.xaf" }) {
        // Both reads go into the same source object and so into one database, which the count of
        // two company rows below confirms.
        const Status read = source.read({ kFixtures + "/" + file }, "30");
        ASSERT_TRUE(read.ok()) << read.error().message;
    }
    ASSERT_EQ(source.rows("SELECT count(*) FROM Algemeen"), Lines { "2" });
    // Accounts that occur more than once can no longer be unique keys in the file. The number of
    // them and the first one are looked up here and not written out, so the expected report row
    // follows the fixtures.
    const Lines accounts = source.rows("SELECT accID FROM Grootboek GROUP BY accID HAVING count(*) > 1");
    ASSERT_FALSE(accounts.empty());
    const fs::path out = source.dir().path() / "out.xaf";
    const Lines report = writeXaf2Of(source, out);
    EXPECT_TRUE(
        hasRow(report, "Grootboek / " + std::to_string(accounts.size()) + " sleutels / accID  --->  \"" + accounts[0]));
    EXPECT_TRUE(hasRow(report, "XAF 2.0 houdt een administratie met unieke sleutels (de werkdatabase houdt er 2)"));
    // What the schema refuses is the administrations' repeated keys, never a transaction's.
    const auto verdict = validateXaf2(out);
    // The exit code is not checked, since repeated account keys may make the schema refuse this
    // file. Only the constraints on transactions and lines must stay out of the messages.
    EXPECT_EQ(verdict.output.find("transactionKey"), std::string::npos) << verdict.output;
    EXPECT_EQ(verdict.output.find("lineKey"), std::string::npos) << verdict.output;
}

TEST(Xaf2PackageShapesTest, ThePlaceholderNameOfAMissingRelationFitsCompanyName)
{
    // A line names relation 12345, which the file's relation table lacks: the
    // import makes it with a name of 51 characters; companyName holds 50.
    FinancialImport source;
    ASSERT_TRUE(source.read({ kFixtures + "/conversion/xaf32_relation_shapes.xaf" }, "30").ok());
    ASSERT_EQ(source.rows("SELECT custSupName FROM Relaties WHERE custSupID = '12345'"),
        Lines { "** RELATION NUMBER: 12345 MISSING IN RELATION TABLE" });
    const fs::path out = source.dir().path() / "out.xaf";
    const Lines report = writeXaf2Of(source, out);
    EXPECT_EQ(validateXaf2(out).exitCode, 0) << validateXaf2(out).output;
    FinancialImport again;
    ASSERT_TRUE(again.read({ out.string() }, "20").ok());
    // The name is shortened by dropping " IN RELATION TABLE", which leaves 33 characters. A plain
    // cut at 50 would have ended in "TABL".
    EXPECT_EQ(again.rows("SELECT custSupName FROM Relaties WHERE custSupID = '12345'"),
        Lines { "** RELATION NUMBER: 12345 MISSING" });
    // Names made by the import are reported together in one row with a count, so relation 12345
    // must not get a row of its own as an ordinary shortened text would.
    EXPECT_FALSE(hasRow(report, "12345 / custSupName")) << ::testing::PrintToString(report);
    EXPECT_TRUE(hasRow(report,
        "Relaties / 1 relaties / custSupName  --->  \"** RELATION NUMBER: ... MISSING IN RELATION TABLE\": door de "
        "import gemaakte naam langer dan 50 tekens"))
        << ::testing::PrintToString(report);
}

TEST(Xaf2SchemaTest, OutputOfEverySampleValidates)
{
    for (const auto& sample : tallyrin::testing::writerSamples()) {
        SCOPED_TRACE(sample.fixture);
        auto source = tallyrin::testing::importedFixture(sample.fixture, sample.typeCode);
        const fs::path out = source->dir().path() / "out.xaf";
        // The returned rows are not needed here. The helper itself still records a failure when
        // the write does not succeed.
        writeXaf2Of(*source, out);
        const auto verdict = validateXaf2(out);
        for (const std::string& element : tallyrin::testing::refusedElements(verdict.output)) {
            // Each sample lists the elements the schema may refuse in its output. An element
            // outside that list fails the test, even for a sample that is known not to validate.
            EXPECT_TRUE(sample.mayRefuseInXaf2.count(element)) << verdict.output;
        }
        // A sample without such a list must pass completely. The exit code also catches a run of
        // xmllint that fails without naming an element, which the loop above would let through.
        if (sample.mayRefuseInXaf2.empty()) {
            EXPECT_EQ(verdict.exitCode, 0) << verdict.output;
        }
    }
}

} // namespace
