/*
 * Tests the XAF 4.0 writer by filling a SQLite working database, running exports::WriteXAF4 on it
 * and judging the file and the rows reported to ErrorModule. Round-trip tests import the written
 * file again and compare tables through carriedQuery, while xmllint gives an outside verdict on
 * the XML. The fixture-based tests insert rows with general() and sql(), write, then compare exact
 * lines, warnings and leftover files. ErrorModule's rows and flag are shared by the whole process,
 * so a test that inspects them resets them or notes where its own rows begin.
 */
#include "export/xaf4_writer.h"

#include "core/error_report.h"
#include "core/job_context.h"
#include "database/conversion_engine.h"
#include "import/status_job.h"
#include "platform/sqlite.h"
#include "support/financial_import.h"
#include "support/run_command.h"
#include "support/temp_dir.h"
#include "support/writable_database.h"
#include "support/writer_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <filesystem>
#include <locale>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

// This file's names, apart from those of the files built with it.
namespace xaf4_writer_test {

using namespace tallyrin;
using tallyrin::testing::FinancialImport;
using tallyrin::testing::readFile;
using tallyrin::testing::todayText;
namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

const std::string kSchema = std::string(TALLYRIN_FIXTURES_DIR) + "/schemas/XmlAuditfileFinancieel4.0.xsd";

// xmllint's verdict on a file: against the XAF 4.0 schema, or well-formedness only.
tallyrin::testing::CommandResult xmllint(const fs::path& file, bool schema)
{
    // Exit code 0 is the pass in both modes. The command is one string handed to a shell, so both
    // paths are quoted; an unquoted temp folder with a space in it would split into two arguments.
    // --noout keeps xmllint from echoing the document, which leaves its messages as the text shown
    // when a check fails.
    return tallyrin::testing::runCommand(std::string("xmllint --noout ")
        + (schema ? "--schema " + tallyrin::testing::shellQuote(kSchema) + " " : std::string())
        + tallyrin::testing::shellQuote(file.string()));
}

// Gives the tests one engine whose database and output path come from the base fixture. A test
// first inserts the Algemeen row with general(), then its own rows with sql(), then writes:
// without an Algemeen row the writer fails with a database error, as the failure test shows.
class Xaf4WriterTest : public tallyrin::testing::WriterFixture {
protected:
    Xaf4WriterTest()
        : WriterFixture("uit.xaf")
    {
    }

    // Each call gets a fresh JobContext, so neither a cancel request nor progress counters carry
    // over from an earlier write. The result goes through reported(), which the failure test needs
    // for its report block; tests that must look at the job itself call WriteXAF4 directly.
    Status write()
    {
        JobContext job;
        return reported(exports::WriteXAF4(m_engine, job), "40");
    }

    // The text is spliced unchanged into VALUES, so it must hold thirteen SQL literals in the
    // column order of the INSERT below, quotes included. The default fills companyIdent with 'C1',
    // a column the format has no element for, and so a write of the default row also reports one
    // warning about it.
    void general(const std::string& values = "'2023', '2023-01-01', '2023-12-31', 'EUR', '2024-02-01', 'Boekhoud', "
                                             "'7.1', '3.5', '12345678', 'Bakkerij', 'NL', 'NL001B01', 'C1'")
    {
        sql("INSERT INTO Algemeen (fiscalYear, startDate, endDate, curCode, dateCreated, softwareDesc, "
            "softwareVersion, RGSVersion, Commercenr, companyName, taxRegistrationCountry, taxRegIdent, "
            "companyIdent) VALUES ("
            + values + ");");
    }
};

// ---- Round trip ----

// The columns an XAF 4.0 file carries, with what the format itself changes
// normalised: NULL and empty text are one, a company country that is no
// two-letter code becomes NL, a line's sign goes into its side, a missing
// transaction date becomes 1900-01-01, and the importer makes period numbers
// two digits.
const struct {
    // Also the key on which carriedQuery decides to add its extra columns, so the spelling here
    // must match the comparisons there.
    const char* table;
    // A ready-made piece of a select list; desc is quoted because it is an SQL keyword. Columns
    // with a rule of their own are left out on purpose and added by carriedQuery: the company's
    // country, and a line's amount, side, transaction date and period. A column added here is
    // compared in both round-trip tests, and must then be filled or NULL alike on both sides.
    const char* columns;
} kCarried[] = {
    { "Algemeen",
        "fiscalYear, startDate, endDate, curCode, dateCreated, softwareDesc, softwareVersion, RGSVersion, "
        "Commercenr, companyName, taxRegIdent" },
    { "Adressen", "custSupID, ADRESsoort, streetname, number, numberExtension, city, postalCode, country" },
    { "Relaties",
        "custSupID, custSupName, eMail, commerceNr, taxRegistrationCountry, taxRegIdent, custSupTp, opBalDesc, "
        "opBalTp, clBalDesc, clBalTp" },
    { "Grootboek", "accID, accDesc, accTp, leadReference" },
    { "BTWcodes", "vatID, vatDesc, vatToPayAccID, vatToClaimAccID" },
    { "Perioden", "periodNumber, startDatePeriod, endDatePeriod" },
    { "Dagboek", "jrnID, \"desc\", jrnTp, offsetAccID" },
    { "Transactieregels",
        "Trnr, jrnID, Trdesc, sourceID, userID, nr, accID, docRef, effDate, Settdate, \"desc\", custSupID, invRef, "
        "receivingDocRef, shipDocRef, costID, prodID, projID, workCostArrRef, bankAccNr, "
        "offsetBankAccNr, curCode, curAmnt, vatID, vatPerc, vatAmnt, vatAmntTp" },
};

// Builds the query that makes two databases comparable as plain lists of rows. With normalise set,
// the values the format changes are brought to one form on both sides; without it the stored
// values come back as they are. The select list is repeated as the sort order, so the result
// depends on the values and not on the order in which rows were inserted or imported.
std::string carriedQuery(const std::string& table, const std::string& columns, bool normalise)
{
    // The last two arguments give the ledger account kinds and the one to fall back on. They agree
    // with the writer's own warning for an account without a kind, which names 'B' and 'P' and
    // says B was written.
    std::string select = tallyrin::testing::carriedColumns(table, columns, normalise, "'B', 'P'", "B");
    if (table == "Algemeen") {
        // The test is on length alone, and coalesce makes NULL count as length 0. So 'NLD', '' and
        // NULL all become NL, while 'BE' and even a lower case 'be' stay as stored.
        select += normalise
            ? ", CASE WHEN length(coalesce(taxRegistrationCountry, '')) = 2 THEN taxRegistrationCountry ELSE 'NL' END"
            : ", taxRegistrationCountry";
    }
    if (table == "Transactieregels") {
        // A credit is turned into a negative amount, so 100 with side C and -100 with side D
        // compare equal. The period gets a leading zero and keeps its last two characters: '7'
        // becomes '07' and '12' goes through '012' back to '12'. An empty or NULL period becomes
        // '00', matching the 0 the writer puts in the file for it.
        select += normalise
            ? ", CASE WHEN upper(amntTp) = 'C' THEN -amnt ELSE amnt END, "
              "CASE WHEN coalesce(trDt, '') = '' THEN '1900-01-01' ELSE trDt END, "
              "CASE WHEN coalesce(periodNumber, '') = '' THEN '00' ELSE substr('0' || periodNumber, -2) END"
            : ", amnt, amntTp, trDt, periodNumber";
    }
    // Sorting on the whole select list leaves ties only between rows that are equal in every
    // compared value, and swapping those changes nothing in the comparison.
    return "SELECT " + select + " FROM " + table + " ORDER BY " + select;
}

// Two comparisons with different strictness. The first import against the second uses the
// normalised query, because the first still holds values as the fixture spelled them. The second
// against the third is exact, because by then the values have already been through the writer once
// and a further pass must not change them.
TEST(Xaf4RoundTripTest, FixtureImportedWrittenAndImportedAgainGivesTheSameTables)
{
    // The fixture read, written, read again, written and read a third time. It
    // holds values the schema refuses, which the writes report as warnings.
    FinancialImport imports[3];
    std::string file = std::string(TALLYRIN_FIXTURES_DIR) + "/xaf/xaf40_sample.xaf";
    // A fatal failure inside a helper only returns from that helper. The wrapper ends this test as
    // well, so the loop below doesn't go on to query imports that were never filled and bury the
    // real cause under follow-up failures.
    ASSERT_NO_FATAL_FAILURE(tallyrin::testing::readWrittenTwice(
        imports, file, "40", [](ROZazude& engine, JobContext& job) { return exports::WriteXAF4(engine, job); }, false));
    for (const auto& carried : kCarried) {
        SCOPED_TRACE(carried.table);
        const std::string normalised = carriedQuery(carried.table, carried.columns, true);
        const auto before = imports[0].rows(normalised);
        // Two empty results would compare equal, so a table that was not imported at all would
        // pass the next check unnoticed.
        EXPECT_FALSE(before.empty());
        EXPECT_EQ(imports[1].rows(normalised), before);
        // Once written, the tables come back exactly.
        const std::string exact = carriedQuery(carried.table, carried.columns, false);
        // The exact query keeps amount and side as separate columns and leaves NULL and empty text
        // distinct, so it catches a value that drifts a little with each pass, which normalising
        // would hide.
        EXPECT_EQ(imports[2].rows(exact), imports[1].rows(exact));
    }
}

// A working database built with every column the format carries filled, one
// administration, written and read back.
TEST(Xaf4RoundTripTest, BuiltDatabaseWrittenAndImportedGivesTheSameTables)
{
    FinancialImport built;
    {
        // The writable handle lives only in this inner block, so it is let go before the writer
        // opens the same database.
        auto db = tallyrin::testing::openWritable(built.database());
        // Each table gets a row with its optional columns filled, and several also one with NULLs,
        // so present and absent elements both make the trip. Names hold accents and the characters
        // & < > and quotes. One line has a currency and no VAT, the next VAT and no currency.
        // companyIdent is not filled: it would be reported as not carried and set the error flag
        // checked below. The literal is broken after \x9F because the following e is a hex digit
        // and would be read as part of the escape.
        const Status filled = db->exec(
            "INSERT INTO Algemeen (fiscalYear, startDate, endDate, curCode, dateCreated, softwareDesc, "
            "softwareVersion, RGSVersion, Commercenr, companyName, taxRegistrationCountry, taxRegIdent) VALUES "
            "('2023', '2023-01-01', '2023-12-31', 'EUR', '2024-02-01', 'Boekhoud & Co', '7.1', '3.5', '12345678', "
            "'Caf\xC3\xA9 <De Hoek>', 'NL', 'NL001B01');"
            "INSERT INTO Adressen (custSupID, ADRESsoort, ADRESstatus, streetname, number, numberExtension, city, "
            "postalCode, country) VALUES ('****', 'S', 'C', 'Markt', '1', 'a', 'Delft', '2611 AA', 'NL'), "
            "('R1', 'S', 'C', 'Stra\xC3\x9F"
            "e', '7', NULL, 'Aken', '52062', 'DE');"
            "INSERT INTO Relaties (custSupID, CUSTstatus, custSupName, eMail, commerceNr, taxRegistrationCountry, "
            "taxRegIdent, custSupTp, opBalDesc, opBalTp, clBalDesc, clBalTp) VALUES ('R1', 'C', 'M\xC3\xBCller & "
            "Sohn', 'info@mueller.de', '999', 'DE', 'DE123', 'S', 12.5, 'C', 40.25, 'D'), ('R2', 'C', 'Jansen', NULL, "
            "NULL, NULL, NULL, 'C', NULL, NULL, NULL, NULL);"
            "INSERT INTO Grootboek (accID, accDesc, accTp, leadReference) VALUES ('1000', 'Kas', 'B', 'BLimKas'), "
            "('1300', 'Debiteuren', 'B', 'BVorDeb'), "
            "('8000', 'Omzet \"hoog\"', 'P', NULL);"
            "INSERT INTO BTWcodes (vatID, vatDesc, vatToPayAccID, vatToClaimAccID) VALUES ('H', 'Hoog', '1500', "
            "'1510');"
            "INSERT INTO Perioden (periodNumber, startDatePeriod, endDatePeriod) VALUES ('01', '2023-01-01', "
            "'2023-01-31');"
            "INSERT INTO Dagboek (jrnID, \"desc\", jrnTp, offsetAccID) VALUES ('V', 'Verkoop', 'S', '1300'), ('M', "
            "'Memo', NULL, NULL);"
            "INSERT INTO Transactieregels (Trnr, jrnID, periodNumber, trDt, Trdesc, sourceID, userID, nr, accID, "
            "docRef, effDate, Settdate, \"desc\", amnt, amntTp, custSupID, invRef, receivingDocRef, shipDocRef, "
            "costID, prodID, projID, workCostArrRef, bankAccNr, offsetBankAccNr, vatID, vatPerc, vatAmnt, "
            "vatAmntTp, curCode, curAmnt) VALUES "
            "('V1', 'V', '01', '2023-01-10', 'Factuur <1>', 'VK', 'piet', '1', '1300', 'F1', '2023-01-10', "
            "'2023-02-10', 'Levering caf\xC3\xA9', 121, 'D', 'R1', 'F1', 'O1', 'Z1', 'K1', 'P1', 'J1', 'W1', 'NL01', "
            "'NL02', NULL, NULL, NULL, NULL, 'USD', 130.5), "
            "('V1', 'V', '01', '2023-01-10', 'Factuur <1>', 'VK', 'piet', '2', '8000', 'F1', '2023-01-10', NULL, "
            "'Omzet', 100, 'C', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 'H', 21, 21, 'C', NULL, "
            "NULL), "
            "('M1', 'M', '01', '2023-01-31', 'Memo', NULL, NULL, '1', '1000', 'M1', '2023-01-31', NULL, NULL, 0.5, "
            "'D', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL), "
            "('M1', 'M', '01', '2023-01-31', 'Memo', NULL, NULL, '2', '8000', 'M1', '2023-01-31', NULL, NULL, 0.5, "
            "'C', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);");
        // A refused INSERT must end the test here; otherwise a half-filled database would show up
        // as a confusing difference between tables.
        ASSERT_TRUE(filled.ok()) << filled.error().message;
    }
    ROZazude engine;
    engine.fDatabase = built.database();
    // The target lies in the folder of the built database, and the second import further down
    // reads it from there.
    engine.fAuditfileOUT = built.dir().path() / "written.xaf";
    JobContext job;
    // The error flag belongs to the process and may still be set by an earlier test, which would
    // make the check on it below fail for no reason of this write.
    ErrorModule::ResetERROR();
    const Status written = exports::WriteXAF4(engine, job);
    ASSERT_TRUE(written.ok()) << written.error().message;
    // The writer leaves its rows in the engine. They are handed to ErrorModule before the flag is
    // read, so that the flag speaks for this write too.
    ErrorModule::AddERRORblock(engine.errorRows);
    EXPECT_FALSE(ErrorModule::bIsError.load());
    // The round trip alone could pass with a file that only this program's importer accepts. The
    // schema check adds an independent judgement on element order and required elements.
    const auto valid = xmllint(engine.fAuditfileOUT, true);
    EXPECT_EQ(valid.exitCode, 0) << valid.output;

    FinancialImport readBack;
    // The code "40" selects the same format that was written, so reader and writer are tested as a
    // pair.
    const Status read = readBack.read({ engine.fAuditfileOUT.string() }, "40");
    ASSERT_TRUE(read.ok()) << read.error().message;
    for (const auto& carried : kCarried) {
        SCOPED_TRACE(carried.table);
        // Normalising is needed even though the data was made by hand: NULL and empty text are one
        // in the file, and a credit such as 0.5 C is compared as -0.5 on both sides.
        const std::string normalised = carriedQuery(carried.table, carried.columns, true);
        const auto before = built.rows(normalised);
        EXPECT_FALSE(before.empty());
        EXPECT_EQ(readBack.rows(normalised), before);
    }
}

// ---- Schema ----

TEST(Xaf4SchemaTest, OutputValidatesAgainstThePublicSchema)
{
    // Checks the writer against the schema with realistic data: the sample is imported, the values
    // the schema refuses are replaced in the database, and the written file must then validate.
    // What remains to go wrong is the structure the writer itself produces.
    FinancialImport source;
    const Status read = source.read({ std::string(TALLYRIN_FIXTURES_DIR) + "/xaf/xaf40_sample.xaf" }, "40");
    ASSERT_TRUE(read.ok()) << read.error().message;
    {
        // The fixture holds values the schema refuses (country names, a
        // two-letter period, an account without description); the writer writes
        // them as stored.
        auto db = tallyrin::testing::openWritable(source.database());
        // nullif turns empty text into NULL and coalesce then supplies the default, so an effDate
        // of '' or NULL becomes '2024-12-31' and a filled one stays. The period test looks at the
        // first character: 'ab' and '' become '1', '12' is kept; without its coalesce a NULL
        // period would make the condition NULL and the row would be skipped. VAT amount and side
        // are filled only on lines with a VAT code, and empty countries are left empty.
        const Status fixed = db->exec(
            "UPDATE Adressen SET country = CASE WHEN custSupID = '****' THEN 'NL' ELSE 'BE' END "
            "WHERE coalesce(country, '') <> '';"
            "UPDATE Transactieregels SET periodNumber = '1' WHERE coalesce(periodNumber, '') NOT GLOB '[0-9]*';"
            "UPDATE Transactieregels SET effDate = coalesce(nullif(effDate, ''), '2024-12-31'), amntTp = "
            "coalesce(nullif(upper(amntTp), ''), 'D'), amnt = coalesce(amnt, 0), accID = coalesce(nullif(accID, ''), "
            "'1000'), docRef = coalesce(nullif(docRef, ''), 'D1');"
            "UPDATE Transactieregels SET vatAmnt = coalesce(vatAmnt, 0), vatAmntTp = coalesce(nullif(vatAmntTp, ''), "
            "'D') WHERE coalesce(vatID, '') <> '';"
            "UPDATE Grootboek SET accDesc = coalesce(nullif(accDesc, ''), 'Rekening'), accTp = "
            "coalesce(nullif(accTp, ''), 'B');"
            "UPDATE BTWcodes SET vatDesc = coalesce(nullif(vatDesc, ''), 'Btw');");
        ASSERT_TRUE(fixed.ok()) << fixed.error().message;
    }
    ROZazude engine;
    engine.fDatabase = source.database();
    engine.fAuditfileOUT = source.dir().path() / "out40.xaf";
    JobContext job;
    // Called directly, since only the file's validity matters here; warnings the writer may give
    // are not looked at.
    const Status written = exports::WriteXAF4(engine, job);
    ASSERT_TRUE(written.ok()) << written.error().message;
    const auto result = xmllint(engine.fAuditfileOUT, true);
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

// ---- Document frame ----

TEST_F(Xaf4WriterTest, DeclarationRootHeaderAndCompanyAreWrittenByteForByte)
{
    // The values are picked for their effect on the header. The time behind the end date must be
    // cut off, leaving 2023-12-31. An empty softwareVersion still gives an empty element, whereas
    // an empty RGSVersion and Commercenr give no element at all. The company name mixes two-byte
    // and three-byte UTF-8 characters, which must pass unchanged, with < and >, which must be
    // escaped.
    general("'2023', '2023-01-01', '2023-12-31 00:00:00', 'EUR', '2024-02-01', 'Boekhoud & Co', '', '', "
            "'', 'Caf\xC3\xA9 \xE2\x82\xAC <1>', 'BE', 'BE0123', 'C1'");
    // The key '****' marks the addresses of the company itself. The lower case 's' must count as a
    // street address, so Gouda is written; Delft, of sort P, is stored first and must not be taken
    // in its place.
    sql("INSERT INTO Adressen (custSupID, ADRESsoort, city, companyIdent, fiscalYear) VALUES "
        "('****', 'P', 'Delft', 'C1', '2023'), ('****', 's', 'Gouda', 'C1', '2023');");
    ASSERT_TRUE(write().ok());
    // The same address serves as default namespace, as the str prefix and as the first half of
    // schemaLocation, so one constant keeps the three equal in the expected text.
    const std::string ns = "http://www.odb.belastingdienst.nl/Belastingdienst/BCPP/1.1/structures/XmlauditfileXAF_4.0";
    // Comparing the whole file pins what the line-based checks may not show: CRLF line ends, tabs,
    // the spacing of the XML declaration and the final line end. It also shows which sections stay
    // when there is nothing to put in them. The relations, ledger and transactions are written
    // empty, with totals of 0.00, while VAT codes and periods disappear altogether.
    EXPECT_EQ(readFile(m_engine.fAuditfileOUT.string()),
        "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n"
        "<auditfile xmlns=\""
            + ns + "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:str=\"" + ns
            + "\" xsi:schemaLocation=\"" + ns
            + " XmlAuditfileXAF_4.0.xsd\">\r\n"
              "\t<header>\r\n"
              "\t\t<fiscalYear>2023</fiscalYear>\r\n"
              "\t\t<startDate>2023-01-01</startDate>\r\n"
              "\t\t<endDate>2023-12-31</endDate>\r\n"
              "\t\t<curCode>EUR</curCode>\r\n"
              "\t\t<dateCreated>2024-02-01</dateCreated>\r\n"
              "\t\t<softwareDesc>Boekhoud &amp; Co</softwareDesc>\r\n"
              "\t\t<softwareVersion></softwareVersion>\r\n"
              "\t</header>\r\n"
              // No chamber of commerce number: no Commercenr.
              "\t<company>\r\n"
              "\t\t<companyName>Caf\xC3\xA9 \xE2\x82\xAC &lt;1&gt;</companyName>\r\n"
              "\t\t<taxRegistrationCountry>BE</taxRegistrationCountry>\r\n"
              "\t\t<taxRegIdent>BE0123</taxRegIdent>\r\n"
              "\t\t<streetAddress>\r\n"
              "\t\t\t<city>Gouda</city>\r\n"
              "\t\t</streetAddress>\r\n"
              "\t\t<customersSuppliers>\r\n"
              "\t\t</customersSuppliers>\r\n"
              "\t\t<generalLedger>\r\n"
              "\t\t</generalLedger>\r\n"
              "\t\t<transactions>\r\n"
              "\t\t\t<linesCount>0</linesCount>\r\n"
              "\t\t\t<totalDebit>0.00</totalDebit>\r\n"
              "\t\t\t<totalCredit>0.00</totalCredit>\r\n"
              "\t\t</transactions>\r\n"
              "\t</company>\r\n"
              "</auditfile>\r\n");
    // The format has no postal addresses: the one stored is reported.
    const Lines rows = report();
    // The row is searched for rather than compared with the full report, because the filled
    // companyIdent gives a warning of its own in the same report.
    EXPECT_NE(std::find(rows.begin(), rows.end(),
                  "Tabel / sleutel / kolom : Adressen / **** / ADRESsoort  --->  \"P\": alleen straatadressen in "
                  "XAF 4.0; dit adres is niet geschreven"),
        rows.end());
}

// Every stored text is escaped, also those written as stored elsewhere
// (fiscal year, currency, commerce number, tax id, a line's number; a side
// outside D and C is written "C"),
// so the file stays well-formed.
TEST_F(Xaf4WriterTest, EveryStoredTextIsEscaped)
{
    // 'N&' gets through as a country because the rule for it counts characters and this has two;
    // that is how an unescaped & could reach the file from there. The same goes for fields that
    // look like plain codes or numbers, such as the fiscal year '20&3'.
    general("'20&3', '2023-01-01', '2023-12-31', 'E<R', '', 'S&W', 'v&1', 'R&S', '12&34', 'A&B', 'N&', 'NL<1>', "
            "'C1'");
    // Keys are given special characters as well as descriptions, because journal, transaction and
    // account ids are written as text too. The line's side 'D&' is not exactly D, so C is
    // expected, and the VAT side '&' likewise.
    sql("INSERT INTO Relaties (custSupID, CUSTstatus, custSupName, taxRegIdent, companyIdent, fiscalYear) VALUES "
        "('R&1', 'C', 'Jansen & Zn', 'T<1', 'C1', '2023');"
        "INSERT INTO Grootboek (accID, accDesc, accTp, leadReference) VALUES ('1&0', 'Kas & bank', 'B', 'BLim&');"
        "INSERT INTO Dagboek (jrnID, \"desc\", companyIdent, fiscalYear) VALUES ('M&', 'Memo <1>', 'C1', '2023');"
        "INSERT INTO Transactieregels (Trnr, jrnID, nr, accID, \"desc\", amnt, amntTp, costID, vatID, vatAmnt, "
        "vatAmntTp, curCode, curAmnt, companyIdent, fiscalYear) VALUES ('T&1', 'M&', '1&2', '1&0', 'a & b', 5, "
        "'D&', 'K<', 'V&', 1, '&', 'U&', 5, 'C1', '2023');");
    ASSERT_TRUE(write().ok());
    // Well-formedness is what escaping decides, so the schema is left out of it; a value such as
    // '20&3' is there to test characters, not to be a proper fiscal year.
    const auto result = xmllint(m_engine.fAuditfileOUT, false);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    const std::string text = readFile(m_engine.fAuditfileOUT.string());
    // The tags are part of each fragment, so a value has to be escaped in its own element and
    // can't be found by chance in another. The two nr fragments differ on purpose: T&1 is the
    // transaction's number and 1&2 that of its line.
    for (const char* expected :
        { "<fiscalYear>20&amp;3</fiscalYear>", "<curCode>E&lt;R</curCode>", "<RGSVersion>R&amp;S</RGSVersion>",
            "<Commercenr>12&amp;34</Commercenr>", "<taxRegistrationCountry>N&amp;</taxRegistrationCountry>",
            "<taxRegIdent>NL&lt;1&gt;</taxRegIdent>", "<taxRegIdent>T&lt;1</taxRegIdent>",
            "<RGScode>BLim&amp;</RGScode>", "<nr>T&amp;1</nr>", "<nr>1&amp;2</nr>", "<amntTp>C</amntTp>",
            "<cost>K&lt;</cost>", "<vatAmntTp>C</vatAmntTp>", "<curCode>U&amp;</curCode>" })
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
}

// ---- Cases ----

// Lines written as "<depth><text>": "3<journal>" is three tabs and "<journal>".
Lines indented(std::initializer_list<std::string> lines)
{
    // Only the first character is taken as the depth, so digits further on are kept: "6<nr>1</nr>"
    // gives six tabs and <nr>1</nr>. A line must therefore not be empty and must start with one
    // digit, which limits the depth to nine.
    Lines out;
    for (const std::string& line : lines)
        out.push_back(std::string(static_cast<std::size_t>(line[0] - '0'), '\t') + line.substr(1));
    return out;
}

// The six rows expected for an unreadable date in the header, blank rows included. It suits
// startDate and endDate; an unreadable dateCreated is handled differently, with a warning row and
// today's date in the file.
Lines headerDateReport(const std::string& stored, const std::string& column)
{
    return { "WRITE, ADFTYPE : 40", "Software pakket. : Boekhoud", "",
        "Foutcode / naam        : 1  --->  Geen geldige datum (jjjj-mm-dd): \"" + stored + "\"",
        "Regel                             : In header: " + column, "" };
}

// The nine rows expected for an unreadable date on a line. The position counts from zero in the
// order of writing, not of insertion: in the dates case the row without a number is inserted last
// but written first, so it has position 0, and T4 has position 4. trnr is the number as stored,
// thus empty there and not the generated *000001*.
Lines lineDateReport(int position, const std::string& stored, const std::string& trnr, const std::string& journal,
    const std::string& kind)
{
    return { "WRITE, ADFTYPE : 40", "Software pakket. : Boekhoud", "",
        "Foutcode / naam        : 1  --->  Geen geldige datum (jjjj-mm-dd): \"" + stored + "\"",
        "Regel                             : " + std::to_string(position), "Foutieve Datum            : " + stored,
        "Transnr./dagboek         : " + trnr + " / " + journal, "Soort datum.                 : " + kind, "" };
}

// The warning for a stored column the format has no element for.
std::string notCarried(const std::string& table, const std::string& column, int rows = 1)
{
    // The part between the slashes where a key would stand is empty, because the warning is about
    // a whole column; the quoted part gives the number of rows instead of a value.
    return "Tabel / sleutel / kolom : " + table + " /  / " + column + "  --->  \"" + std::to_string(rows)
        + " rijen\": XAF 4.0 heeft er geen element voor; niet geschreven";
}

// The report without its warning block, and the block's warning rows.
std::pair<Lines, Lines> splitWarnings(const Lines& rows)
{
    // Walks the rows once and sorts them into two lists, keeping the order within each. Tests can
    // then compare error blocks row by row without spelling out the heading of the warning block.
    Lines others;
    Lines warnings;
    std::size_t i = 0;
    while (i < rows.size()) {
        // A warning block is recognised by the fourth row of its heading, so the check looks three
        // rows ahead from where a block could start. The size test comes first to keep that look
        // inside the list.
        if (i + 3 < rows.size() && rows[i + 3].find("Waarschuwing:") != std::string::npos) {
            // Starts behind the four heading rows and collects up to the dashes that close the
            // block. Blank rows are dropped, so the expected warnings need not contain them. If
            // the closing dashes never come, the loop ends with the list.
            for (i += 4; i < rows.size() && rows[i] != ErrorModule::rows::kDashes; ++i) {
                if (!rows[i].empty())
                    warnings.push_back(rows[i]);
            }
            // Steps over the closing dashes, which would otherwise turn up among the ordinary
            // rows.
            ++i;
            continue;
        }
        others.push_back(rows[i++]);
    }
    return { others, warnings };
}

// Puts report blocks one after another in the given order. Nothing is added in between, since each
// block helper already ends with its own blank row.
Lines joined(std::initializer_list<Lines> parts)
{
    Lines out;
    for (const Lines& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Runs the writer once for each entry of the table and compares a section of the file, the error
// rows and the warnings. In the grouping case, AB and Ab in journal A form one transaction: the
// line numbered 5 comes first and gives the date, and the two without a number follow as 6 and 7.
// AB in journal B is a transaction of its own. Generated numbers run on across journals, *000001*
// and *000002* in A, *000003* in B. The debits 1, 2, 3 and 6 add up to 12.00, the credits 4, 5, 7
// and 8 to 24.00.
TEST_F(Xaf4WriterTest, SectionsFollowTheirRulesForEachCase)
{
    // The shared start of an INSERT, ending at VALUES, so a case must add at least one row of ten
    // values in this column order, ending with a semicolon. Period and line description are not
    // among the columns, which is why the cases using it expect period 0 and the warning that goes
    // with it.
    const std::string journalLines = "INSERT INTO Transactieregels (Trnr, jrnID, nr, accID, docRef, trDt, effDate, "
                                     "Settdate, amnt, amntTp) VALUES ";
    // The VAT cases belong together. With BTWcodes empty, the codes come from the lines as
    // distinct pairs of code and percentage: H 21, H 9, L without one and H 21 again give three
    // entries, and the line with an empty code gives none. As soon as BTWcodes has a row, that
    // table is used alone, so a code L found only on a line is not added. A VAT block on a line
    // needs an amount: NULL drops the block, 0 keeps it.
    const struct {
        // Shown by SCOPED_TRACE when a check fails, so it should tell what sets the case apart.
        const char* name;
        const char* general; // nullptr: the default row
        // Run after the Algemeen row has been inserted; may be empty when the header row alone
        // makes the case.
        std::string sql;
        // The section compared runs from the line with this tag to the line with the next one, and
        // both of those lines belong to the expected text. Where a tag occurs more than once, the
        // first is meant.
        const char* from;
        const char* to;
        // In the dates case T1 takes its transaction date from the line's effDate. T2 has no date
        // at all and gets 1900-01-01 in both places. T3 shows that 0000-00-00 counts as empty and
        // that a time is cut off. T4 has dates that can't be read, so the elements are left out
        // and errors reported instead.
        Lines expected;
        // The rows outside the warning block. An unreadable effDate can appear here twice: with no
        // trDt stored, the transaction falls back on it, so '31-12-2023' is reported once as trDt
        // and once as effDate.
        Lines report;
        // A case with the default Algemeen row leaves out the companyIdent warning, which the loop
        // below puts in. A case with its own row has to list it itself.
        Lines warnings = {}; // the rows of the warning block
    } cases[] = {
        { "header dates unreadable, no RGS version or commerce number (no Commercenr, the company's id named), "
          "country of three letters",
            "'2023', '2023-13-01', 'abc', 'EUR', 'gisteren', 'Boekhoud', '7.1', '', '', 'Bakkerij', 'NLD', "
            "'NL001B01', 'C1'",
            "", "<header>", "<customersSuppliers>",
            indented({ "1<header>", "2<fiscalYear>2023</fiscalYear>", "2<startDate></startDate>",
                "2<endDate></endDate>", "2<curCode>EUR</curCode>", "2<dateCreated>" + todayText() + "</dateCreated>",
                "2<softwareDesc>Boekhoud</softwareDesc>", "2<softwareVersion>7.1</softwareVersion>", "1</header>",
                "1<company>", "2<companyName>Bakkerij</companyName>",
                "2<taxRegistrationCountry>NL</taxRegistrationCountry>", "2<taxRegIdent>NL001B01</taxRegIdent>",
                "2<customersSuppliers>" }),
            joined({ headerDateReport("2023-13-01", "startDate"), headerDateReport("abc", "endDate") }),
            { "Tabel / sleutel / kolom : Algemeen / 2023 / dateCreated  --->  \"gisteren\": geen datum; de datum van "
              "de export geschreven",
                "Tabel / sleutel / kolom : Algemeen / 2023 / taxRegistrationCountry  --->  \"NLD\": geen tweeletterige "
                "landcode (ISO 3166); NL geschreven",
                notCarried("Algemeen", "companyIdent") } },
        { "RGS version and commerce number", nullptr, "", "<softwareVersion>", "<companyName>",
            indented({ "2<softwareVersion>7.1</softwareVersion>", "2<RGSVersion>3.5</RGSVersion>", "1</header>",
                "1<company>", "2<Commercenr>12345678</Commercenr>", "2<companyName>Bakkerij</companyName>" }),
            {} },
        { "relations of status C with the addresses of their own administration", nullptr,
            "INSERT INTO Relaties (custSupID, CUSTstatus, custSupName, eMail, commerceNr, taxRegistrationCountry, "
            "taxRegIdent, custSupTp, opBalDesc, opBalTp, clBalDesc, clBalTp, contact, companyIdent, fiscalYear) "
            "VALUES ('R1', 'C', 'Jansen', 'j@x.nl', '111', 'be', 'BE1', 'C', 12.5, 'D', -3, 'C', 'Piet', 'C1', "
            "'2023'), ('R2', 'C', NULL, '', NULL, 'NLD', NULL, NULL, NULL, NULL, NULL, NULL, NULL, 'C1', '2023'), "
            "('R3', 'c', 'Klein', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 'C1', '2023');"
            "INSERT INTO Adressen (custSupID, ADRESsoort, ADRESstatus, streetname, number, numberExtension, city, "
            "postalCode, country, companyIdent, fiscalYear) VALUES "
            "('R1', 'P', 'C', NULL, NULL, NULL, 'Delft', '2600', 'NL', 'C1', '2023'), "
            "('R1', 'S', 'C', 'Markt', '', 'a', 'Delft', NULL, NULL, 'C1', '2023'), "
            "('R1', 'x', 'X', 'Weg', NULL, NULL, NULL, NULL, NULL, 'C1', '2023'), "
            "('R1', 'S', 'C', 'Elders', NULL, NULL, NULL, NULL, NULL, 'C2', '2023'), "
            "('R2', '', 'C', NULL, NULL, NULL, 'Gouda', NULL, NULL, 'C1', '2023');",
            "<customersSuppliers>", "</customersSuppliers>",
            indented({ "2<customersSuppliers>", "3<customerSupplier>", "4<custSupID>R1</custSupID>",
                "4<custSupName>Jansen</custSupName>", "4<eMail>j@x.nl</eMail>", "4<commerceNr>111</commerceNr>",
                "4<taxRegistrationCountry>be</taxRegistrationCountry>", "4<taxRegIdent>BE1</taxRegIdent>",
                "4<custSupTp>C</custSupTp>", "4<opBalDesc>12.5</opBalDesc>", "4<opBalTp>D</opBalTp>",
                "4<clBalDesc>-3.0</clBalDesc>", "4<clBalTp>C</clBalTp>", "4<streetAddress>",
                "5<streetname>Markt</streetname>", "5<numberExtension>a</numberExtension>", "5<city>Delft</city>",
                "4</streetAddress>", "3</customerSupplier>", "3<customerSupplier>", "4<custSupID>R2</custSupID>",
                "3</customerSupplier>", "2</customersSuppliers>" }),
            {},
            { "Tabel / sleutel / kolom : Adressen / R1 / ADRESsoort  --->  \"P\": alleen straatadressen in XAF 4.0; "
              "dit adres is niet geschreven",
                "Tabel / sleutel / kolom : Adressen / R2 / ADRESsoort  --->  \"\": alleen straatadressen in XAF "
                "4.0; dit adres is niet geschreven",
                notCarried("Relaties", "contact") } },
        { "ledger accounts in text order with their RGS codes", nullptr,
            "INSERT INTO Grootboek (accID, accDesc, accTp, leadReference) VALUES ('200', 'Debiteuren', 'B', "
            "'BVorDeb'), ('1000', 'Kas', 'B', NULL), (NULL, NULL, NULL, NULL), ('8000', 'Omzet', 'P', '');",
            "<generalLedger>", "</generalLedger>",
            indented({ "2<generalLedger>", "3<ledgerAccount>", "4<accID></accID>", "4<accDesc></accDesc>",
                "4<accTp>B</accTp>", "3</ledgerAccount>", "3<ledgerAccount>", "4<accID>1000</accID>",
                "4<accDesc>Kas</accDesc>", "4<accTp>B</accTp>", "3</ledgerAccount>", "3<ledgerAccount>",
                "4<accID>200</accID>", "4<accDesc>Debiteuren</accDesc>", "4<accTp>B</accTp>",
                "4<RGScode>BVorDeb</RGScode>", "3</ledgerAccount>", "3<ledgerAccount>", "4<accID>8000</accID>",
                "4<accDesc>Omzet</accDesc>", "4<accTp>P</accTp>", "3</ledgerAccount>", "2</generalLedger>" }),
            // No kind stored and none to derive: B, as the format has no mixed kind.
            {},
            { "Tabel / sleutel / kolom : Grootboek / 1 rekeningen / accTp  --->  \"\": geen van 'B', 'P'; als B "
              "geschreven (soort niet af te leiden)" } },
        { "VAT codes taken from the lines, periods as stored", nullptr,
            "INSERT INTO Transactieregels (jrnID, vatID, vatPerc) VALUES ('X', 'H', 21), ('X', 'H', 9), ('X', 'L', "
            "NULL), ('X', '', 5), ('X', 'H', 21);"
            "INSERT INTO Perioden (periodNumber, periodDesc, startDatePeriod, endDatePeriod) VALUES ('1', 'Jan', "
            "'2023-01-01', '2023-01-31'), ('2', NULL, 'geen', '');",
            "</generalLedger>", "<transactions>",
            indented({ "2</generalLedger>", "2<vatCodes>", "3<vatCode>", "4<vatID>H</vatID>",
                "4<vatDesc>21.0</vatDesc>", "3</vatCode>", "3<vatCode>", "4<vatID>H</vatID>", "4<vatDesc>9.0</vatDesc>",
                "3</vatCode>", "3<vatCode>", "4<vatID>L</vatID>", "4<vatDesc></vatDesc>", "3</vatCode>", "2</vatCodes>",
                "2<periods>", "3<period>", "4<periodNumber>1</periodNumber>",
                "4<startDatePeriod>2023-01-01</startDatePeriod>", "4<endDatePeriod>2023-01-31</endDatePeriod>",
                "3</period>", "2</periods>", "2<transactions>" }),
            // The period without readable first and last days is left out.
            {},
            // The lines of journal X, which has no row, are written in a journal of that id.
            { "Tabel / sleutel / kolom : Perioden / 1 perioden / periodNumber  --->  \"\": zonder periodenummer, "
              "begin- of einddatum die het formaat kent; niet geschreven",
                "Tabel / sleutel / kolom : Dagboek / X / jrnID  --->  \"X\": dagboek van 5 regels zonder rij in "
                "Dagboek; met alleen zijn code geschreven",
                "Tabel / sleutel / kolom : Transactieregels / 5 transacties / periodNumber  --->  \"\": geen "
                "periodenummer van 0 tot 999; als 0 geschreven",
                "Tabel / sleutel / kolom : Transactieregels / 5 regels / nr  --->  \"\": leeg; genummerd boven het "
                "hoogste nummer van hun transactie",
                "Tabel / sleutel / kolom : Transactieregels / 5 regels / effDate  --->  \"\": leeg of geen datum; de "
                "datum van de transactie geschreven",
                "Tabel / sleutel / kolom : Transactieregels / 5 regels / amnt  --->  \"\": leeg; als 0.00 geschreven "
                "(zonder zijde als C)",
                "Tabel / sleutel / kolom : Transactieregels / 3 regels / vatID  --->  \"H\": BTW-code zonder "
                "BTW-bedrag; het BTW-blok is niet geschreven (XAF 4.0 vraagt een bedrag)",
                "Tabel / sleutel / kolom : Transactieregels / 1 regels / vatID  --->  \"L\": BTW-code zonder "
                "BTW-bedrag; het BTW-blok is niet geschreven (XAF 4.0 vraagt een bedrag)",
                notCarried("Perioden", "periodDesc") } },
        { "VAT code table used with every row", nullptr,
            "INSERT INTO BTWcodes (vatID, vatDesc, vatToPayAccID, vatToClaimAccID) VALUES ('H', 'Hoog', '', "
            "'1500'), (NULL, NULL, NULL, NULL);"
            "INSERT INTO Transactieregels (jrnID, vatID, vatPerc) VALUES ('X', 'L', 9);",
            "</generalLedger>", "<transactions>",
            indented({ "2</generalLedger>", "2<vatCodes>", "3<vatCode>", "4<vatID>H</vatID>",
                "4<vatDesc>Hoog</vatDesc>", "4<vatToClaimAccID>1500</vatToClaimAccID>", "3</vatCode>", "3<vatCode>",
                "4<vatID></vatID>", "4<vatDesc></vatDesc>", "3</vatCode>", "2</vatCodes>", "2<transactions>" }),
            {},
            { "Tabel / sleutel / kolom : Dagboek / X / jrnID  --->  \"X\": dagboek van 1 regels zonder rij in Dagboek; "
              "met alleen zijn code geschreven",
                "Tabel / sleutel / kolom : Transactieregels / 1 transacties / periodNumber  --->  \"\": geen "
                "periodenummer van 0 tot 999; als 0 geschreven",
                "Tabel / sleutel / kolom : Transactieregels / 1 regels / nr  --->  \"\": leeg; genummerd boven het "
                "hoogste nummer van hun transactie",
                "Tabel / sleutel / kolom : Transactieregels / 1 regels / effDate  --->  \"\": leeg of geen datum; de "
                "datum van de transactie geschreven",
                "Tabel / sleutel / kolom : Transactieregels / 1 regels / amnt  --->  \"\": leeg; als 0.00 geschreven "
                "(zonder zijde als C)",
                "Tabel / sleutel / kolom : Transactieregels / 1 regels / vatID  --->  \"L\": BTW-code zonder "
                "BTW-bedrag; het BTW-blok is niet geschreven (XAF 4.0 vraagt een bedrag)" } },
        { "transactions grouped by key: generated keys across journals, AB then Ab, numberless lines last, numbered "
          "above the highest, 5, 6, 7",
            nullptr,
            "INSERT INTO Dagboek (jrnID, \"desc\", jrnTp, offsetAccID) VALUES ('A', 'Memo', 'M', ''), ('B', 'Bank & "
            "kas', '', '1100'), ('C', 'Leeg', NULL, NULL);"
                + journalLines
                + "('', 'A', '', '1000', 'D1', '2023-01-05', NULL, NULL, 1, 'D'), "
                  "(NULL, 'A', '', '1000', 'D2', '2023-01-06', NULL, NULL, 2, 'D'), "
                  "('AB', 'A', '', '', NULL, '2023-01-07', NULL, NULL, 3, 'D'), "
                  "('AB', 'A', '5', '1000', 'D4', '2023-01-08', NULL, NULL, 4, 'C'), "
                  "('Ab', 'A', '', '1000', 'D5', '2023-01-09', NULL, NULL, 5, 'C'), "
                  "('', 'B', '007', '1100', 'D6', '2023-01-10', NULL, NULL, 6, 'D'), "
                  "('AB', 'B', '', '1100', 'D7', '2023-01-11', NULL, NULL, 7, 'C'), "
                  "('Z', 'geen', '', '1100', 'D8', '2023-01-11', NULL, NULL, 8, 'C');",
            "<transactions>", "</transactions>",
            indented({ "2<transactions>", "3<linesCount>8</linesCount>", "3<totalDebit>12.00</totalDebit>",
                "3<totalCredit>24.00</totalCredit>", "3<journal>", "4<jrnID>A</jrnID>", "4<desc>Memo</desc>",
                "4<jrnTp>M</jrnTp>", "4<transaction>", "5<nr>*000001*</nr>", "5<desc></desc>",
                "5<periodNumber>0</periodNumber>", "5<trDt>2023-01-06</trDt>", "5<trLine>", "6<nr>1</nr>",
                "6<accID>1000</accID>", "6<docRef>D2</docRef>", "6<effDate>2023-01-06</effDate>", "6<amnt>2.00</amnt>",
                "6<amntTp>D</amntTp>", "5</trLine>", "4</transaction>", "4<transaction>", "5<nr>*000002*</nr>",
                "5<desc></desc>", "5<periodNumber>0</periodNumber>", "5<trDt>2023-01-05</trDt>", "5<trLine>",
                "6<nr>1</nr>", "6<accID>1000</accID>", "6<docRef>D1</docRef>", "6<effDate>2023-01-05</effDate>",
                "6<amnt>1.00</amnt>", "6<amntTp>D</amntTp>", "5</trLine>", "4</transaction>", "4<transaction>",
                "5<nr>AB</nr>", "5<desc></desc>", "5<periodNumber>0</periodNumber>", "5<trDt>2023-01-08</trDt>",
                "5<trLine>", "6<nr>5</nr>", "6<accID>1000</accID>", "6<docRef>D4</docRef>",
                "6<effDate>2023-01-08</effDate>", "6<amnt>4.00</amnt>", "6<amntTp>C</amntTp>", "5</trLine>",
                "5<trLine>", "6<nr>6</nr>", "6<accID/>", "6<docRef/>", "6<effDate>2023-01-07</effDate>",
                "6<amnt>3.00</amnt>", "6<amntTp>D</amntTp>", "5</trLine>", "5<trLine>", "6<nr>7</nr>",
                "6<accID>1000</accID>", "6<docRef>D5</docRef>", "6<effDate>2023-01-09</effDate>", "6<amnt>5.00</amnt>",
                "6<amntTp>C</amntTp>", "5</trLine>", "4</transaction>", "3</journal>", "3<journal>",
                "4<jrnID>B</jrnID>", "4<desc>Bank &amp; kas</desc>", "4<offsetAccID>1100</offsetAccID>",
                "4<transaction>", "5<nr>*000003*</nr>", "5<desc></desc>", "5<periodNumber>0</periodNumber>",
                "5<trDt>2023-01-10</trDt>", "5<trLine>", "6<nr>007</nr>", "6<accID>1100</accID>",
                "6<docRef>D6</docRef>", "6<effDate>2023-01-10</effDate>", "6<amnt>6.00</amnt>", "6<amntTp>D</amntTp>",
                "5</trLine>", "4</transaction>", "4<transaction>", "5<nr>AB</nr>", "5<desc></desc>",
                "5<periodNumber>0</periodNumber>", "5<trDt>2023-01-11</trDt>", "5<trLine>", "6<nr>1</nr>",
                "6<accID>1100</accID>", "6<docRef>D7</docRef>", "6<effDate>2023-01-11</effDate>", "6<amnt>7.00</amnt>",
                "6<amntTp>C</amntTp>", "5</trLine>", "4</transaction>", "3</journal>", "3<journal>",
                "4<jrnID>C</jrnID>", "4<desc>Leeg</desc>", "3</journal>",
                // Journal "geen" has no row: a journal of its id holds its line.
                "3<journal>", "4<jrnID>geen</jrnID>", "4<desc></desc>", "4<transaction>", "5<nr>Z</nr>",
                "5<desc></desc>", "5<periodNumber>0</periodNumber>", "5<trDt>2023-01-11</trDt>", "5<trLine>",
                "6<nr>1</nr>", "6<accID>1100</accID>", "6<docRef>D8</docRef>", "6<effDate>2023-01-11</effDate>",
                "6<amnt>8.00</amnt>", "6<amntTp>C</amntTp>", "5</trLine>", "4</transaction>", "3</journal>",
                "2</transactions>" }),
            {},
            { "Tabel / sleutel / kolom : Dagboek / geen / jrnID  --->  \"geen\": dagboek van 1 regels zonder rij in "
              "Dagboek; met alleen zijn code geschreven",
                "Tabel / sleutel / kolom : Transactieregels / 6 transacties / periodNumber  --->  \"\": geen "
                "periodenummer van 0 tot 999; als 0 geschreven",
                "Tabel / sleutel / kolom : Transactieregels / 6 regels / nr  --->  \"\": leeg; genummerd boven het "
                "hoogste nummer van hun transactie",
                "Tabel / sleutel / kolom : Transactieregels / 8 regels / effDate  --->  \"\": leeg of geen datum; de "
                "datum van de transactie geschreven" } },
        { "transaction and line dates: fall-backs, reports naming the stored transaction number", nullptr,
            "INSERT INTO Dagboek (jrnID, \"desc\") VALUES ('D', 'Datums');" + journalLines
                + "('T1', 'D', '1', 'a', 'b', NULL, '2023-03-31', '2023-04-30', 1, 'D'), "
                  "('T2', 'D', '1', 'a', 'b', '', '', NULL, 1, 'D'), "
                  "('T3', 'D', '1', 'a', 'b', '0000-00-00', '2023-06-01 10:00:00', '', 1, 'D'), "
                  "('T4', 'D', '1', 'a', 'b', '2023-02-30', 'abc', 'morgen', 1, 'D'), "
                  "('', 'D', '1', 'a', 'b', NULL, '31-12-2023', NULL, 1, 'D');",
            "<journal>", "</journal>",
            indented({ "3<journal>", "4<jrnID>D</jrnID>", "4<desc>Datums</desc>", "4<transaction>",
                "5<nr>*000001*</nr>", "5<desc></desc>", "5<periodNumber>0</periodNumber>", "5<trLine>", "6<nr>1</nr>",
                "6<accID>a</accID>", "6<docRef>b</docRef>", "6<amnt>1.00</amnt>", "6<amntTp>D</amntTp>", "5</trLine>",
                "4</transaction>", "4<transaction>", "5<nr>T1</nr>", "5<desc></desc>",
                "5<periodNumber>0</periodNumber>", "5<trDt>2023-03-31</trDt>", "5<trLine>", "6<nr>1</nr>",
                "6<accID>a</accID>", "6<docRef>b</docRef>", "6<effDate>2023-03-31</effDate>",
                "6<settDate>2023-04-30</settDate>", "6<amnt>1.00</amnt>", "6<amntTp>D</amntTp>", "5</trLine>",
                "4</transaction>", "4<transaction>", "5<nr>T2</nr>", "5<desc></desc>",
                "5<periodNumber>0</periodNumber>", "5<trDt>1900-01-01</trDt>", "5<trLine>", "6<nr>1</nr>",
                "6<accID>a</accID>", "6<docRef>b</docRef>", "6<effDate>1900-01-01</effDate>", "6<amnt>1.00</amnt>",
                "6<amntTp>D</amntTp>", "5</trLine>", "4</transaction>", "4<transaction>", "5<nr>T3</nr>",
                "5<desc></desc>", "5<periodNumber>0</periodNumber>", "5<trDt>2023-06-01</trDt>", "5<trLine>",
                "6<nr>1</nr>", "6<accID>a</accID>", "6<docRef>b</docRef>", "6<effDate>2023-06-01</effDate>",
                "6<amnt>1.00</amnt>", "6<amntTp>D</amntTp>", "5</trLine>", "4</transaction>", "4<transaction>",
                "5<nr>T4</nr>", "5<desc></desc>", "5<periodNumber>0</periodNumber>", "5<trLine>", "6<nr>1</nr>",
                "6<accID>a</accID>", "6<docRef>b</docRef>", "6<amnt>1.00</amnt>", "6<amntTp>D</amntTp>", "5</trLine>",
                "4</transaction>", "3</journal>" }),
            joined({ lineDateReport(0, "31-12-2023", "", "D", "trDt"),
                lineDateReport(0, "31-12-2023", "", "D", "effDate"), lineDateReport(4, "2023-02-30", "T4", "D", "trDt"),
                lineDateReport(4, "abc", "T4", "D", "effDate"), lineDateReport(4, "morgen", "T4", "D", "settDate") }),
            // T2 gets its transaction's date; the lines of *000001* and T4,
            // whose transactions have no readable date either, get none.
            { "Tabel / sleutel / kolom : Transactieregels / 5 transacties / periodNumber  --->  \"\": geen "
              "periodenummer "
              "van 0 tot 999; als 0 geschreven",
                "Tabel / sleutel / kolom : Transactieregels / 1 regels / effDate  --->  \"\": leeg of geen datum; de "
                "datum van de transactie geschreven",
                "Tabel / sleutel / kolom : Transactieregels / 2 regels / effDate  --->  \"\": leeg of geen datum, en "
                "de "
                "transactie heeft geen datum; niet geschreven" } },
        { "line children, VAT with a NULL percentage, currency with a NULL amount", nullptr,
            "INSERT INTO Dagboek (jrnID, \"desc\") VALUES ('V', 'Verkoop');"
            "INSERT INTO Transactieregels (Trnr, jrnID, nr, accID, docRef, trDt, periodNumber, Trdesc, sourceID, "
            "userID, \"desc\", amnt, amntTp, custSupID, invRef, receivingDocRef, shipDocRef, costID, prodID, projID, "
            "workCostArrRef, bankAccNr, offsetBankAccNr, vatID, vatPerc, vatAmnt, vatAmntTp, curCode, curAmnt) "
            "VALUES ('V1', 'V', '1', '8000', 'F1', '2023-07-01', '7', 'Factuur', 'VK', 'piet', ' ', -0.5, 'C', 'R1', "
            "'F1', 'O1', 'Z1', 'K1', 'P1', 'J1', 'W1', 'NL01', 'NL02', 'H', NULL, 0, NULL, 'USD', NULL), "
            "('V1', 'V', '2', '1300', 'F1', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
            "NULL, NULL, NULL, NULL, NULL, NULL, 'L', 9, NULL, 'D', '', 5);",
            "<transaction>", "</transaction>",
            indented({ "4<transaction>", "5<nr>V1</nr>", "5<desc>Factuur</desc>", "5<periodNumber>7</periodNumber>",
                "5<trDt>2023-07-01</trDt>", "5<Source>VK</Source>", "5<User>piet</User>", "5<trLine>", "6<nr>1</nr>",
                "6<accID>8000</accID>", "6<docRef>F1</docRef>", "6<effDate>2023-07-01</effDate>", "6<desc> </desc>",
                "6<amnt>-0.50</amnt>", "6<amntTp>C</amntTp>", "6<custSupID>R1</custSupID>", "6<invRef>F1</invRef>",
                "6<receivingDocRef>O1</receivingDocRef>", "6<shipDocRef>Z1</shipDocRef>", "6<cost>K1</cost>",
                "6<product>P1</product>", "6<project>J1</project>", "6<workCostArrRef>W1</workCostArrRef>",
                "6<bankAccNr>NL01</bankAccNr>", "6<offsetBankAccNr>NL02</offsetBankAccNr>", "6<vat>",
                "7<vatID>H</vatID>", "7<vatPerc>0.00</vatPerc>", "7<vatAmnt>0.00</vatAmnt>",
                "7<vatAmntTp>C</vatAmntTp>", "6</vat>", "5</trLine>", "5<trLine>", "6<nr>2</nr>",
                "6<accID>1300</accID>", "6<docRef>F1</docRef>", "6<effDate>2023-07-01</effDate>", "6<amnt>0.00</amnt>",
                "6<amntTp>C</amntTp>", "5</trLine>", "4</transaction>" }),
            {},
            // The schema asks for a VAT block's percentage, amount and side.
            { "Tabel / sleutel / kolom : Transactieregels / 2 regels / effDate  --->  \"\": leeg of geen datum; de "
              "datum van de transactie geschreven",
                "Tabel / sleutel / kolom : Transactieregels / 1 regels / amnt  --->  \"\": leeg; als 0.00 geschreven "
                "(zonder zijde als C)",
                "Tabel / sleutel / kolom : Transactieregels / 1 regels / vatID  --->  \"L\": BTW-code zonder "
                "BTW-bedrag; het BTW-blok is niet geschreven (XAF 4.0 vraagt een bedrag)",
                "Tabel / sleutel / kolom : Transactieregels / 1 regels / vatID  --->  \"H\": BTW-code met bedrag "
                "zonder BTW-percentage; het percentage als 0.00 geschreven",
                "Tabel / sleutel / kolom : Transactieregels / 1 regels / vatID  --->  \"H\": BTW-bedrag zonder D of "
                "C; als C (credit) geschreven" } },
    };
    // The copy is taken before anything is inserted, so each case can start from the same empty
    // tables without building the schema again.
    const fs::path empty = m_dir.path() / "leeg.sqlite";
    fs::copy_file(m_engine.fDatabase, empty);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The engine keeps its path and the contents behind it are replaced. Without
        // overwrite_existing, copy_file would fail because the target is already there.
        fs::copy_file(empty, m_engine.fDatabase, fs::copy_options::overwrite_existing);
        ErrorModule::ResetERROR();
        // Moves the start of the report to the present row count, so report() doesn't return rows
        // of earlier cases. This has to come before the write.
        m_reportStart = ErrorModule::rowCount();
        // The default values can be had only by leaving the argument out; a null pointer must not
        // be turned into the std::string that general() takes.
        if (c.general)
            general(c.general);
        else
            general();
        if (!c.sql.empty())
            sql(c.sql);
        JobContext job;
        // Called directly and not through write(), because the status and progress of this very
        // job are checked further down.
        const Status status = exports::WriteXAF4(m_engine, job);
        ASSERT_TRUE(status.ok()) << status.error().message;
        // A difference here shows both lists of lines in full, tabs included, so wrong nesting
        // fails as well as a wrong value.
        EXPECT_EQ(lines(c.from, c.to), c.expected);
        const auto [others, warnings] = splitWarnings(report());
        EXPECT_EQ(others, c.report);
        // The company of every case but the first has a Commercenr beside its
        // companyIdent, which the format has no element for.
        Lines expectedWarnings = c.warnings;
        // The expected place is just before the first other warning about a column without an
        // element. In the relations case the two address warnings stay in front, then comes
        // companyIdent, then contact.
        if (!c.general) {
            // The first of the columns the format has no element for.
            const auto at = std::find_if(expectedWarnings.begin(), expectedWarnings.end(),
                [](const std::string& row) { return row.find("heeft er geen element voor") != std::string::npos; });
            // With no such row find_if returns the end, and inserting there appends, which is what
            // the ledger case needs: its accTp warning comes first.
            expectedWarnings.insert(at, notCarried("Algemeen", "companyIdent"));
        }
        EXPECT_EQ(warnings, expectedWarnings);
        // Warnings set the flag just as errors do. With the companyIdent warning present in each
        // case of this table, the flag is expected to be set throughout; the built-database round
        // trip covers the clear one.
        EXPECT_EQ(ErrorModule::bIsError.load(), !c.report.empty() || !expectedWarnings.empty());
        EXPECT_EQ(job.status.get(), "TRAN");
        // The amount of work announced and the amount counted must agree at the end, or a progress
        // display would stop short of full or run past it. The cases vary in rows, empty sections
        // and made-up journals, so a miscount in one of those paths shows here.
        EXPECT_EQ(job.current.load(), job.total.load());
        // Only well-formedness can be asked for: some cases write values the schema does not
        // accept, such as an empty startDate.
        const auto wellFormed = xmllint(m_engine.fAuditfileOUT, false);
        EXPECT_EQ(wellFormed.exitCode, 0) << wellFormed.output;
    }
}

// ---- Failures ----

TEST_F(Xaf4WriterTest, FailuresAndCancelLeaveTheTargetAsItWas)
{
    general();
    sql("INSERT INTO Dagboek (jrnID, \"desc\") VALUES ('M', 'Memo');"
        "INSERT INTO Transactieregels (Trnr, jrnID, nr, amnt, amntTp) VALUES ('1', 'M', '1', 5, 'D');");
    // Stands for an export from an earlier run. Its text must still be there after each failure,
    // so the writer may not touch the target before the new file is complete.
    tallyrin::testing::writeFile(m_engine.fAuditfileOUT.string(), "vorige export");
    // Taken after the earlier export exists and before the first attempt, so a temporary file left
    // behind by a failed or cancelled write shows up as a difference.
    const auto entriesBefore = folderEntries();
    {
        SCOPED_TRACE("cancel");
        JobContext job;
        // The request is made before the write begins, so the outcome doesn't depend on timing:
        // the writer has to notice it on its own and return Cancelled.
        job.requestCancel();
        const Status status = exports::WriteXAF4(m_engine, job);
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error().kind, ErrorKind::Cancelled);
        // A cancel is the user's choice and no error, so the writer must report nothing about it.
        EXPECT_TRUE(report().empty());
    }
    // A copy of the path, not a reference: the loop points the engine at broken databases, and the
    // right one has to be put back afterwards.
    const fs::path database = m_engine.fDatabase;
    // Each entry makes a different part of the export fail: no administration row, a header column
    // gone, a whole table gone, a line column gone. The later ones matter most, since output may
    // have been produced by then. The last entry is no SQL but a word for the helper, and means
    // there is no database at all.
    for (const char* broken : { "DELETE FROM Algemeen", "ALTER TABLE Algemeen DROP COLUMN RGSVersion",
             "DROP TABLE Grootboek", "ALTER TABLE Transactieregels DROP COLUMN Settdate", "missing database" }) {
        SCOPED_TRACE(broken);
        ASSERT_NO_FATAL_FAILURE(useBrokenCopy(database, broken));
        const Status status = write();
        ASSERT_FALSE(status.ok());
        // All of these must come back as the same kind of error, including the empty Algemeen
        // table, which is refused and does not give a file with an empty header.
        EXPECT_EQ(status.error().kind, ErrorKind::Database);
        // Only the job's one block: the writer adds none of its own.
        const Lines rows = report();
        // Fatal on purpose, because front() on an empty list is undefined.
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows.front(), "WRITE, ADFTYPE : 40");
        // A block ends with one row of dashes, so counting those rows counts the blocks.
        EXPECT_EQ(std::count(rows.begin(), rows.end(), std::string(ErrorModule::rows::kDashes)), 1);
        // The rows just checked are put behind the start mark; otherwise the next round would
        // count their dashes as well.
        m_reportStart = ErrorModule::rowCount();
        // The broken copy is cleared away so it can't disturb the folder comparison below. For the
        // round without a database there may be nothing to remove, in which case remove returns
        // false and does not throw.
        fs::remove(m_engine.fDatabase);
    }
    // The remaining part needs the intact database, so that the folder is then the one thing that
    // can make the write fail.
    m_engine.fDatabase = database;
    EXPECT_EQ(readFile(m_engine.fAuditfileOUT.string()), "vorige export");
    EXPECT_EQ(folderEntries(), entriesBefore);

    // Root may write in a folder regardless of its permission bits, so the write would succeed
    // there and the expectation would be wrong. The part is skipped for that user.
    if (::geteuid() != 0) {
        SCOPED_TRACE("folder without write permission");
        // The write is passed as a function so the helper can run it while the folder is closed
        // for writing.
        const Status status = writeInReadOnlyFolder([this] { return write(); });
        ASSERT_FALSE(status.ok());
        // Tells a trouble with the target apart from the database errors above, which came through
        // the same write() call.
        EXPECT_EQ(status.error().kind, ErrorKind::Io);
        EXPECT_EQ(readFile(m_engine.fAuditfileOUT.string()), "vorige export");
        const fs::path folder = m_engine.fAuditfileOUT.parent_path();
        // The single entry is the earlier export read just above, so no partial file lies beside
        // it.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
        const Lines rows = report();
        // Fatal, because the checks below index up to rows[8].
        ASSERT_EQ(rows.size(), 9u);
        EXPECT_EQ(rows[0], "WRITE, ADFTYPE : 40");
        EXPECT_EQ(rows[1], "Software pakket. : Boekhoud");
        EXPECT_EQ(rows[2], "");
        // rfind with start position 0 can match only at the beginning, so this tests the prefix.
        // The text after the arrow is left open and printed if the check fails.
        EXPECT_EQ(rows[3].rfind("Foutcode / naam        : 13  --->  ", 0), 0u) << rows[3];
        EXPECT_EQ(rows[4], "Regel                             : 0");
        EXPECT_EQ(rows[5], "");
        EXPECT_EQ(rows[6], ErrorModule::rows::kWriteFailed);
        EXPECT_EQ(rows[7], "");
        EXPECT_EQ(rows[8], ErrorModule::rows::kDashes);
    }
}

// ---- Locale ----

// A number format with a decimal comma and grouping, as a Dutch system has.
struct CommaDecimals : std::numpunct<char> {
    // Overriding these three functions makes any C++ stream that follows the global locale write
    // 1234.5 as 1.234,5, since "\3" asks for groups of three digits. The writer's numbers must not
    // change with it.
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

// Number formatting can pick up a locale in two ways, from the C++ global locale and from the C
// library, so both are switched to a decimal comma for the duration of the write.
TEST_F(Xaf4WriterTest, AmountsHaveADecimalPointUnderADecimalCommaLocale)
{
    general();
    // 1234.5 and 1500.25 are large enough to get a thousands separator if grouping were applied,
    // and -12.5 adds a negative amount. VAT and currency are both filled, so each kind of amount
    // on a line is covered.
    sql("INSERT INTO Dagboek (jrnID, \"desc\") VALUES ('M', 'Memo');"
        "INSERT INTO Transactieregels (Trnr, jrnID, nr, accID, amnt, amntTp, vatID, vatPerc, vatAmnt, vatAmntTp, "
        "curCode, curAmnt) VALUES ('1', 'M', '1', '8000', 1234.5, 'D', 'H', 21, -12.5, 'C', 'USD', 1500.25);");
    // The locale takes over the new facet and deletes it with its last copy, so there is no delete
    // here. A locale put together this way has no name, and making a nameless locale global does
    // not set the C library's locale; that is done separately below.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaDecimals));
    // Kept as a std::string because the returned buffer may be overwritten by the next setlocale
    // call.
    const std::string previousC = std::setlocale(LC_ALL, nullptr);
    // Systems spell these names differently and may have none of them, so the first that is
    // accepted is used. If none is, the test goes on with the C++ locale alone and does not fail.
    for (const char* name : { "nl_NL.UTF-8", "nl_NL.utf8", "de_DE.UTF-8", "de_DE.utf8" }) {
        if (std::setlocale(LC_NUMERIC, name))
            break;
    }
    const Status status = write();
    // Both locales are put back before the first assertion. A failing ASSERT returns at once and
    // would otherwise leave a decimal comma in force for the tests that follow in this process.
    std::setlocale(LC_ALL, previousC.c_str());
    std::locale::global(previous);
    ASSERT_TRUE(status.ok());
    // The totals are formatted apart from the line amounts, and are therefore checked as well:
    // 1234.50, with neither a comma nor a grouping point.
    EXPECT_EQ(lines("<transactions>", "<journal>"),
        (Lines { "\t\t<transactions>", "\t\t\t<linesCount>1</linesCount>", "\t\t\t<totalDebit>1234.50</totalDebit>",
            "\t\t\t<totalCredit>0.00</totalCredit>", "\t\t\t<journal>" }));
    // Runs from the line's amount to the end of its currency block, which also fixes the order of
    // VAT before currency.
    EXPECT_EQ(lines("<amnt>", "</currency>"),
        (Lines { "\t\t\t\t\t\t<amnt>1234.50</amnt>", "\t\t\t\t\t\t<amntTp>D</amntTp>", "\t\t\t\t\t\t<vat>",
            "\t\t\t\t\t\t\t<vatID>H</vatID>", "\t\t\t\t\t\t\t<vatPerc>21.00</vatPerc>",
            "\t\t\t\t\t\t\t<vatAmnt>-12.50</vatAmnt>", "\t\t\t\t\t\t\t<vatAmntTp>C</vatAmntTp>", "\t\t\t\t\t\t</vat>",
            "\t\t\t\t\t\t<currency>", "\t\t\t\t\t\t\t<curCode>USD</curCode>",
            "\t\t\t\t\t\t\t<curAmnt>1500.25</curAmnt>", "\t\t\t\t\t\t</currency>" }));
}

// ---- Through the status job ----

TEST_F(Xaf4WriterTest, StatusJobRunsTheRegisteredWriter)
{
    general();
    // The job is given only the code "40", so the writer has to be registered before runStatusJob
    // is called to be found under it.
    exports::registerXaf4Writer();
    import::StatusJobRequest request;
    request.direction = "WRITE";
    request.outputCode = "40";
    request.database = m_engine.fDatabase;
    // For a WRITE job the list names the file to be made; it does not exist beforehand, and its
    // content is read back below.
    request.files = { m_dir.path() / "job40.xaf" };
    import::StatusJobProgress progress;
    const import::StatusJobResult result = import::runStatusJob(request, progress);
    EXPECT_EQ(progress.context.outcome(), JobOutcome::Done);
    EXPECT_EQ(result.typeCode, "40");
    EXPECT_EQ(progress.context.status.get(), "TRAN");
    // One telling piece of the root element is enough here: it shows that the XAF 4.0 writer ran,
    // while the exact content is covered by the tests above.
    EXPECT_NE(readFile(request.files.front().string()).find("XmlauditfileXAF_4.0"), std::string::npos);

    // A working database that cannot be opened ends the job as failed, with a
    // report, rather than leaving the window waiting.
    const std::size_t reportStart = ErrorModule::rowCount();
    // Nothing has been created under this name. The request is otherwise reused, so the database
    // is what makes the difference, and a new target name lets the last check see whether a file
    // was made.
    request.database = m_dir.path() / "weg.sqlite";
    request.files = { m_dir.path() / "weg.xaf" };
    import::StatusJobProgress failed;
    // The job hands its error rows back in the result. They have to be added to ErrorModule first,
    // or the row count compared below would not include them.
    ErrorModule::AddERRORblock(import::runStatusJob(request, failed).errorRows);
    EXPECT_EQ(failed.context.outcome(), JobOutcome::Failed);
    EXPECT_GT(ErrorModule::rowCount(), reportStart);
    // A failed job must not leave even an empty file at the target.
    EXPECT_FALSE(fs::exists(request.files.front()));
}

} // namespace

} // namespace xaf4_writer_test
