/*
 * Checks the export of a work database to an XAF 3.1 or 3.2 audit file: its bytes, the warnings it
 * reports, and what remains after a failure or cancel. Most tests fill SQLite tables with sql(),
 * run the writer through write(), then compare lines() or readFile() of the target and report()
 * for the rows added to the error report. That report and its error flag are shared by the whole
 * process, so a test that writes more than once moves m_reportStart before it judges new rows. Two
 * tests work from an imported sample file instead, one comparing tables after repeated import and
 * export, the other running xmllint on the output. The value formatting and report block tests
 * call their functions directly, without a database.
 */
#include "export/xaf3_writer.h"

#include "core/error_report.h"
#include "core/job_context.h"
#include "database/conversion_engine.h"
#include "export/export_reports.h"
#include "export/export_values.h"
#include "export/xml_document.h"
#include "import/status_job.h"
#include "platform/sqlite.h"
#include "support/financial_import.h"
#include "support/run_command.h"
#include "support/temp_dir.h"
#include "support/writable_database.h"
#include "support/writer_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

// This file's names, apart from those of the files built with it.
namespace xaf3_writer_test {

using namespace tallyrin;
using tallyrin::testing::FinancialImport;
using tallyrin::testing::readFile;
using tallyrin::testing::todayText;
namespace fs = std::filesystem;

namespace {

// Base of the tests that build their own tables. The target is uit.xaf, reached through
// m_engine.fAuditfileOUT, so a second write in the same test replaces the first result and must be
// read after the first has been checked.
class Xaf3WriterTest : public tallyrin::testing::WriterFixture {
protected:
    Xaf3WriterTest()
        : WriterFixture("uit.xaf")
    {
    }

    // Runs one export with a job of its own and passes the outcome through reported() under the
    // same version code. Tests that need the job afterwards, to cancel it or to read its counters,
    // call WriteXAF3 themselves because this job ends with the call.
    Status write(const std::string& version = "32")
    {
        JobContext job;
        return reported(exports::WriteXAF3(m_engine, version, job), version);
    }

    // Adds one administration. The text is pasted into the statement as it stands, so it must hold
    // eleven SQL values in the order of the column list, quotes included. Calling it twice gives
    // two administrations, as the test with C1 and C2 does; it does not replace the earlier row.
    void general(const std::string& values = "'2023', '2023-01-01', '2023-12-31', 'EUR', '2024-02-01', "
                                             "'Boekhoud', '7.1', 'C1', 'Bakkerij', 'NL', 'NL001B01'")
    {
        sql("INSERT INTO Algemeen (fiscalYear, startDate, endDate, curCode, dateCreated, softwareDesc, "
            "softwareVersion, companyIdent, companyName, taxRegistrationCountry, taxRegIdent) VALUES ("
            + values + ");");
    }
};

using Lines = std::vector<std::string>;

// ---- Round trip ----

// The columns each table keeps through an XAF 3 file, with what the format
// itself changes: NULL and empty text are one, an opening-balance line's sign
// goes into its side, a missing transaction date becomes 1900-01-01, and the
// importer gives the journal of no id its own name and period numbers two digits.
const struct {
    // Table name as carriedQuery() compares it: Dagboek and Transactieregels get extra columns
    // there and Perioden a filter, so another spelling here would silently lose those rules.
    const char* table;
    // Comma-separated columns that go into the query through carriedColumns(). The journal
    // description and the amount, side, date and period of a line are absent here because
    // carriedQuery() adds them with their own rules.
    const char* columns;
} kCarried[] = {
    { "Algemeen",
        "fiscalYear, startDate, endDate, curCode, dateCreated, softwareDesc, softwareVersion, companyIdent, "
        "companyName, taxRegistrationCountry, taxRegIdent" },
    { "Adressen",
        "custSupID, ADRESsoort, streetname, number, numberExtension, property, city, postalCode, region, country, "
        "companyIdent, fiscalYear" },
    { "Relaties",
        "custSupID, custSupName, contact, telephone, fax, eMail, website, commerceNr, taxRegistrationCountry, "
        "taxRegIdent, relationshipID, custSupTp, custSupGrpID, custCreditLimit, supplierLimit, companyIdent, "
        "fiscalYear" },
    { "Bankrekeningen", "custSupID, bankAccNr, bankIdCd, companyIdent, fiscalYear" },
    { "Grootboek",
        "accID, accDesc, accTp, leadCode, leadDescription, leadReference, leadCrossRef, companyIdent, fiscalYear" },
    { "Basics", "basicType, basicID, basicDesc, companyIdent, fiscalYear" },
    { "BTWcodes", "vatID, vatDesc, vatToPayAccID, vatToClaimAccID, companyIdent, fiscalYear" },
    { "Perioden",
        "periodNumber, periodDesc, startDatePeriod, startTimePeriod, endDatePeriod, endTimePeriod, companyIdent, "
        "fiscalYear" },
    { "Dagboek", "jrnID, jrnTp, offsetAccID, bankAccNr, companyIdent, fiscalYear" },
    { "Transactieregels",
        "Trnr, jrnID, Trdesc, sourceID, userID, nr, accID, docRef, effDate, \"desc\", recRef, matchKeyID, "
        "custSupID, invRef, orderRef, receivingDocRef, shipDocRef, costID, prodID, projID, artGrpID, curCode, "
        "curAmnt, vatID, vatPerc, vatAmnt, vatAmntTp, companyIdent, fiscalYear" },
};

// Every carried column as text, NULL read as empty, plus the values the format changes, normalised.
std::string carriedQuery(const std::string& table, const std::string& columns, bool normalise)
{
    // The select list is built once and used for both the columns and the sort order below. With
    // normalise false the extra columns are taken raw, so that form suits two imports of written
    // files and not the first import, whose values the format may still change.
    std::string select = tallyrin::testing::carriedColumns(table, columns, normalise, "'B', 'M', 'P'", "M");
    // The journal with id *EMPTY* receives its description from the importer, so the normalised
    // form blanks it on both sides; otherwise a journal that had no name at first would differ
    // after one round.
    if (table == "Dagboek")
        select += normalise ? ", CASE WHEN jrnID = '*EMPTY*' THEN '' ELSE coalesce(\"desc\", '') END" : ", \"desc\"";
    if (table == "Transactieregels") {
        // Side and amount are folded into one signed number: 100 with side C and -100 with side D
        // both give -100, so a sign moved into the side still compares equal. Periods are padded
        // to two digits by keeping the last two characters after a leading zero: 3 becomes 03, 12
        // becomes 012 and then 12, and an empty one becomes 00.
        select += normalise
            ? ", CASE WHEN upper(amntTp) = 'C' THEN -amnt ELSE amnt END, "
              "CASE WHEN coalesce(trDt, '') = '' THEN '1900-01-01' ELSE trDt END, "
              "CASE WHEN coalesce(periodNumber, '') = '' THEN '00' ELSE substr('0' || periodNumber, -2) END"
            : ", amnt, amntTp, trDt, periodNumber";
    }
    // A period without its first and last day is not written.
    const std::string where = normalise && table == "Perioden"
        ? " WHERE coalesce(startDatePeriod, '') <> '' AND coalesce(endDatePeriod, '') <> ''"
        : "";
    // Sorting by the very expressions selected makes the comparison independent of the order in
    // which rows were stored. Rows that tie are equal in every selected column, so their mutual
    // order cannot matter.
    return "SELECT " + select + " FROM " + table + where + " ORDER BY " + select;
}

TEST(Xaf3RoundTripTest, FixtureImportedWrittenAndImportedAgainGivesTheSameTables)
{
    // Both versions start again from the same sample with three new imports, so a loss in one
    // format cannot hide behind the result of the other.
    for (const char* version : { "32", "31" }) {
        SCOPED_TRACE(version);
        // The fixture read, written, read again, written and read a third time. It
        // holds values the schema refuses, which the writes report as warnings.
        FinancialImport imports[3];
        std::string file = std::string(TALLYRIN_FIXTURES_DIR) + "/xaf/xaf32_sample.xaf";
        // A fatal failure inside the helper would leave just the helper; the macro stops this test
        // too, before it queries imports that were never filled.
        ASSERT_NO_FATAL_FAILURE(tallyrin::testing::readWrittenTwice(
            imports, file, "30",
            [version](ROZazude& engine, JobContext& job) { return exports::WriteXAF3(engine, version, job); }, false));
        for (const auto& carried : kCarried) {
            SCOPED_TRACE(carried.table);
            const std::string normalised = carriedQuery(carried.table, carried.columns, true);
            const auto before = imports[0].rows(normalised);
            // Two empty results would compare equal, so the sample must hold at least one row in
            // each listed table for the comparison to prove something.
            EXPECT_FALSE(before.empty());
            // The first comparison allows for what the format changes on the way out. The exact
            // one after it compares the second and third import, where those changes have already
            // happened, and so requires a further round to change nothing.
            EXPECT_EQ(imports[1].rows(normalised), before);
            // Once written, the tables come back exactly.
            const std::string exact = carriedQuery(carried.table, carried.columns, false);
            EXPECT_EQ(imports[2].rows(exact), imports[1].rows(exact));
        }
    }
}

// ---- Document frame ----

TEST_F(Xaf3WriterTest, DeclarationRootsHeaderAndCompanyAreWrittenByteForByte)
{
    // The end date has a time part that the header drops. The company name mixes an e with acute
    // accent, which ISO-8859-1 holds as byte E9, with a euro sign, which it lacks and which is
    // therefore written as the reference &#8364;, and with angle brackets that need escaping.
    general("'2023', '2023-01-01', '2023-12-31 00:00:00', 'EUR', '2024-02-01', 'Boekhoud & Co', '', 'C1', "
            "'Caf\xC3\xA9 \xE2\x82\xAC <1>', 'BE', 'BE0123'");
    // Header and company are the same for both versions, so they are spelled out once. Lines end
    // in CR LF, and an empty softwareVersion keeps its pair of tags instead of being left out.
    const std::string body = "\t<header>\r\n"
                             "\t\t<fiscalYear>2023</fiscalYear>\r\n"
                             "\t\t<startDate>2023-01-01</startDate>\r\n"
                             "\t\t<endDate>2023-12-31</endDate>\r\n"
                             "\t\t<curCode>EUR</curCode>\r\n"
                             "\t\t<dateCreated>2024-02-01</dateCreated>\r\n"
                             "\t\t<softwareDesc>Boekhoud &amp; Co</softwareDesc>\r\n"
                             "\t\t<softwareVersion></softwareVersion>\r\n"
                             "\t</header>\r\n"
                             "\t<company>\r\n"
                             "\t\t<companyIdent>C1</companyIdent>\r\n"
                             "\t\t<companyName>Caf\xE9 &#8364; &lt;1&gt;</companyName>\r\n"
                             "\t\t<taxRegistrationCountry>BE</taxRegistrationCountry>\r\n"
                             "\t\t<taxRegIdent>BE0123</taxRegIdent>\r\n"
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
                             "</auditfile>\r\n";
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>\r\n";

    ASSERT_TRUE(write("31").ok());
    EXPECT_EQ(readFile(m_engine.fAuditfileOUT.string()),
        declaration
            + "<auditfile xmlns=\"http://www.auditfiles.nl/XAF/3.1\" "
              "xmlns:str=\"http://www.ec-design.nl/Abz/BCPP/1.0/structures\" "
              "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
              "xsi:schemaLocation=\"http://www.auditfiles.nl/XAF/3.1 ..\\xml\\AuditfileFinancieelVersie3.1.xsd\">\r\n"
            + body);

    // XAF 3.2 counts at least one line: without lines, no transactions.
    std::string body32 = body;
    // Transactions are the last part of the company, so cutting from their opening tag up to the
    // closing company tag removes the entire block and leaves the rest of the expected text
    // untouched.
    const std::size_t transactions = body32.find("\t\t<transactions>");
    body32.erase(transactions, body32.find("\t</company>") - transactions);
    ASSERT_TRUE(write("32").ok());
    EXPECT_EQ(readFile(m_engine.fAuditfileOUT.string()),
        declaration
            + "<auditfile xmlns=\"http://www.auditfiles.nl/XAF/3.2\" "
              "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
              "xsi:schemaLocation=\"http://www.auditfiles.nl/XAF/3.2\r\n"
              "XmlAuditfileFinancieel3.2.xsd\">\r\n"
            + body32);
    // Checked after both writes: neither the empty software version, nor the time part of the end
    // date, nor the lack of lines adds a row to the report.
    EXPECT_TRUE(report().empty());
}

// Each case replaces the administration, exports it, and checks four things: the date and country
// lines, the error flag, the block for an invalid date, and the warning rows. A missing value is
// filled in where a source exists; an end date that is no calendar day is reported in a block of
// its own and written empty.
TEST_F(Xaf3WriterTest, HeaderDatesAndCountryFollowTheirRules)
{
    // Builds a warning row as the writer words it. The second part of the key is the fiscal year
    // for the header columns; the country cases pass an empty one.
    const auto warning = [](const std::string& column, const std::string& value, const std::string& reason,
                             const std::string& year = "2024") {
        return "Tabel / sleutel / kolom : Algemeen / " + year + " / " + column + "  --->  \"" + value + "\": " + reason;
    };
    const struct {
        // Seven SQL values in the order of the INSERT in the loop below, which differs from that
        // of general(): the currency comes second and the software name last.
        const char* values;
        Lines expected;
        // True where a date block is expected, which here means the end date 2024-02-30. The
        // creation date 2024-13-01 in the same case is replaced by the export date and gives a
        // warning row instead.
        bool dateReported;
        Lines warnings;
        // Further SQL that is run after the insert, used to give the company an address of its
        // own; empty for the cases without one.
        const char* address = "";
    } cases[] = {
        // Empty period dates: the fiscal year's first and last day, with a
        // warning; a country code as the schema's list writes it.
        { "'2024', 'EUR', '', '', NULL, 'nl', 'geen datum'",
            { "\t\t<startDate>2024-01-01</startDate>", "\t\t<endDate>2024-12-31</endDate>",
                "\t\t<dateCreated>" + todayText() + "</dateCreated>",
                "\t\t<taxRegistrationCountry>NL</taxRegistrationCountry>" },
            false,
            { warning("startDate", "", "leeg; de eerste dag van het boekjaar geschreven"),
                warning("endDate", "", "leeg; de laatste dag van het boekjaar geschreven"),
                warning("dateCreated", "", "leeg; de datum van de export geschreven"),
                warning("taxRegistrationCountry", "nl", "als NL geschreven", "") } },
        // No fiscal year to take them from: empty, with a warning.
        { "'', '', '', '', '2024-02-29', '', ''",
            { "\t\t<startDate></startDate>", "\t\t<endDate></endDate>", "\t\t<dateCreated>2024-02-29</dateCreated>",
                "\t\t<taxRegistrationCountry>NL</taxRegistrationCountry>" },
            false,
            { warning("startDate", "", "leeg", ""), warning("endDate", "", "leeg", ""),
                warning("curCode", "", "leeg", ""),
                warning(
                    "taxRegistrationCountry", "", "leeg, en het eigen adres heeft geen land; NL geschreven", "") } },
        { "'2024', 'EUR', '2024-01-01', '2024-02-30', '2024-13-01', 'NLD', ''",
            { "\t\t<startDate>2024-01-01</startDate>", "\t\t<endDate></endDate>",
                "\t\t<dateCreated>" + todayText() + "</dateCreated>",
                "\t\t<taxRegistrationCountry>NL</taxRegistrationCountry>" },
            true,
            { warning("dateCreated", "2024-13-01", "geen datum; de datum van de export geschreven"),
                warning(
                    "taxRegistrationCountry", "NLD", "geen tweeletterige landcode (ISO 3166); NL geschreven", "") } },
        // A country the company's own address gives.
        { "'2024', 'EUR', '2024-01-01T10:00', '2024-12-31', '2024-02-29', '', ''",
            { "\t\t<startDate>2024-01-01</startDate>", "\t\t<endDate>2024-12-31</endDate>",
                "\t\t<dateCreated>2024-02-29</dateCreated>",
                "\t\t<taxRegistrationCountry>NO</taxRegistrationCountry>" },
            false,
            { warning(
                "taxRegistrationCountry", "", "leeg; het land van het eigen adres (\"NO\") als NO geschreven", "") },
            "INSERT INTO Adressen (custSupID, ADRESsoort, ADRESstatus, city, country) VALUES ('****', 'S', 'C', "
            "'Oslo', 'NO')" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.values);
        // The company's own address, stored under ****, is removed along with the administration.
        // Without that, a country inserted for one case could fill the empty country of another.
        sql("DELETE FROM Algemeen; INSERT INTO Algemeen (fiscalYear, curCode, startDate, endDate, dateCreated, "
            "taxRegistrationCountry, softwareDesc) VALUES ("
            + std::string(c.values) + "); DELETE FROM Adressen WHERE custSupID = '****';" + c.address);
        // Rows and flag outlive a write, so both are reset here; otherwise a case would also be
        // charged with the warnings of those before it.
        m_reportStart = ErrorModule::rowCount();
        ErrorModule::bIsError = false;
        ASSERT_TRUE(write().ok());
        Lines got;
        // Keeps the four tested elements in the order of the document, which is why the expected
        // lists run from start date to country.
        for (const std::string& line : lines()) {
            for (const char* name : { "<startDate", "<endDate", "<dateCreated", "<taxRegistrationCountry" }) {
                if (line.find(name) != std::string::npos)
                    got.push_back(line);
            }
        }
        EXPECT_EQ(got, c.expected);
        // Warnings raise the flag as well as real date errors, so it stays down only in a case
        // that expects neither.
        EXPECT_EQ(ErrorModule::bIsError.load(), c.dateReported || !c.warnings.empty());
        const Lines rows = report();
        if (c.dateReported) {
            // Compares the first six rows, or fewer if fewer exist, so a short report fails the
            // comparison instead of reading past its end. The block names Boekhoud although this
            // case stores an empty softwareDesc, so that name does not come from the row. The
            // parentheses around the list keep its commas from splitting the macro's arguments.
            EXPECT_EQ(Lines(rows.begin(), rows.begin() + std::min<std::ptrdiff_t>(6, std::ssize(rows))),
                (Lines { "WRITE, ADFTYPE : 32", "Software pakket. : Boekhoud", "",
                    "Foutcode / naam        : 1  --->  Geen geldige datum (jjjj-mm-dd): \"2024-02-30\"",
                    "Regel                             : In header: endDate", "" }));
        }
        Lines warnings;
        for (const std::string& row : rows) {
            if (row.starts_with("Tabel / sleutel / kolom"))
                warnings.push_back(row);
        }
        // Compared as a full list, so an unexpected extra warning fails the case just as a missing
        // one does.
        EXPECT_EQ(warnings, c.warnings);
    }
}

// ---- Relations, ledger, basics, VAT codes, periods ----

TEST_F(Xaf3WriterTest, RelationsCarryTheAddressesAndBankAccountsOfTheirOwnAdministration)
{
    general();
    // The rows differ in one point each. R1 exists under C1 and C2 with a street and a bank
    // account in both; a lower-case kind and status, and an id r1, are near matches that must stay
    // out. Among the relations, R2 has a lower-case status and is skipped, while the one with an
    // empty id is written.
    sql("INSERT INTO Adressen (custSupID, ADRESsoort, ADRESstatus, streetname, city, companyIdent, fiscalYear) VALUES "
        "('****', 'P', 'X', 'Postbus', 'Utrecht', 'C1', '2023'), ('****', 'S', 'C', 'Markt 1', '', 'C1', '2023'),"
        "('R1', 'S', 'C', 'Eigen straat', '', 'C1', '2023'), ('R1', 'S', 'C', 'Andere straat', '', 'C2', '2023'),"
        "('R1', 'p', 'c', 'Niet actueel', '', 'C1', '2023'), ('r1', 'P', 'C', 'Andere letter', '', 'C1', '2023');"
        "INSERT INTO Bankrekeningen (custSupID, BANKstatus, bankAccNr, bankIdCd, companyIdent, fiscalYear) VALUES "
        "('R1', 'C', 'NL01BANK', '', 'C1', '2023'), ('R1', 'C', 'NL02BANK', 'BIC', 'C2', '2023');"
        "INSERT INTO Relaties (custSupID, CUSTstatus, custSupName, taxRegistrationCountry, custCreditLimit, "
        "supplierLimit, custSupTp, companyIdent, fiscalYear) VALUES "
        "('R1', 'C', 'Jansen & Zn', 'be', 0, NULL, 'S', 'C1', '2023'), ('R1', 'C', '', 'NLD', 1500.5, 2, 'C', "
        "'C2', '2023'), ('R2', 'c', 'Oud', '', NULL, NULL, '', 'C1', '2023'), ('', 'C', NULL, ' x', NULL, NULL, "
        "NULL, 'C1', '2023');");
    ASSERT_TRUE(write().ok());
    // The street address precedes the postal one although it was inserted second, and the own
    // postal address is written despite its status X. The countries be and a blank followed by x,
    // two characters each, appear as stored, while the three letters NLD are left out. A limit of
    // 0 is written as 0.0 and a NULL limit is omitted. The relation without id comes last, as
    // inserted, where text order would put it first.
    EXPECT_EQ(lines("<streetAddress>", "</customersSuppliers>"),
        (Lines { "\t\t<streetAddress>", "\t\t\t<streetname>Markt 1</streetname>", "\t\t</streetAddress>",
            "\t\t<postalAddress>", "\t\t\t<streetname>Postbus</streetname>", "\t\t\t<city>Utrecht</city>",
            "\t\t</postalAddress>", "\t\t<customersSuppliers>", "\t\t\t<customerSupplier>",
            "\t\t\t\t<custSupID>R1</custSupID>", "\t\t\t\t<custSupName>Jansen &amp; Zn</custSupName>",
            "\t\t\t\t<taxRegistrationCountry>be</taxRegistrationCountry>", "\t\t\t\t<custSupTp>S</custSupTp>",
            "\t\t\t\t<custCreditLimit>0.0</custCreditLimit>", "\t\t\t\t<streetAddress>",
            "\t\t\t\t\t<streetname>Eigen straat</streetname>", "\t\t\t\t</streetAddress>", "\t\t\t\t<bankAccount>",
            "\t\t\t\t\t<bankAccNr>NL01BANK</bankAccNr>", "\t\t\t\t</bankAccount>", "\t\t\t</customerSupplier>",
            "\t\t\t<customerSupplier>", "\t\t\t\t<custSupID>R1</custSupID>", "\t\t\t\t<custSupTp>C</custSupTp>",
            "\t\t\t\t<custCreditLimit>1500.5</custCreditLimit>", "\t\t\t\t<supplierLimit>2.0</supplierLimit>",
            "\t\t\t\t<streetAddress>", "\t\t\t\t\t<streetname>Andere straat</streetname>", "\t\t\t\t</streetAddress>",
            "\t\t\t\t<bankAccount>", "\t\t\t\t\t<bankAccNr>NL02BANK</bankAccNr>", "\t\t\t\t\t<bankIdCd>BIC</bankIdCd>",
            "\t\t\t\t</bankAccount>", "\t\t\t</customerSupplier>", "\t\t\t<customerSupplier>",
            "\t\t\t\t<custSupID></custSupID>", "\t\t\t\t<taxRegistrationCountry> x</taxRegistrationCountry>",
            "\t\t\t</customerSupplier>", "\t\t</customersSuppliers>" }));
}

TEST_F(Xaf3WriterTest, LedgerBasicsVatCodesAndPeriods)
{
    general();
    // With no VAT code table filled, the codes come from the lines. Five lines give three codes: H
    // at 21 occurs twice and is written once, H at 9 is a code of its own, N has no percentage,
    // and the line with 6 percent but no code adds nothing. The ids 9, 100 and 10 are inserted out
    // of order to show how accounts are sorted.
    sql("INSERT INTO Grootboek (accID, accDesc, accTp, companyIdent, fiscalYear) VALUES ('9', 'Negen', 'B', 'C1', "
        "'2023'), ('100', '', NULL, 'C1', '2023'), ('10', 'Tien \"x\"', 'P', 'C1', '2023');"
        "INSERT INTO Basics (basicType, basicID, basicDesc) VALUES ('02', 'K1', 'Kostenplaats');"
        "INSERT INTO Perioden (periodNumber, periodDesc, startDatePeriod, endTimePeriod) VALUES ('1', '', "
        "'2023-1-1', '23:59');"
        "INSERT INTO Dagboek (jrnID, \"desc\", companyIdent, fiscalYear) VALUES ('M', 'Memo', 'C1', '2023');"
        "INSERT INTO Transactieregels (jrnID, Trnr, nr, vatID, vatPerc, amnt, amntTp, companyIdent, fiscalYear) "
        "VALUES ('M', '1', '1', 'H', 21, 1, 'D', 'C1', '2023'), ('M', '1', '2', 'H', 9, 1, 'C', 'C1', '2023'), "
        "('M', '1', '3', 'H', 21, 1, 'C', 'C1', '2023'), ('M', '1', '4', 'N', NULL, 1, 'D', 'C1', '2023'), "
        "('M', '1', '5', '', 6, 1, 'D', 'C1', '2023');");
    ASSERT_TRUE(write().ok());
    // Accounts follow text order, so 10 and 100 come before 9. A derived VAT code has its
    // percentage as description, 21.0 or 9.0, and an empty one where none is stored. The range
    // ends at the opening of the transactions, so a periods block between would show up here.
    EXPECT_EQ(lines("<generalLedger>", "<transactions>"),
        (Lines { "\t\t<generalLedger>", "\t\t\t<ledgerAccount>", "\t\t\t\t<accID>10</accID>",
            "\t\t\t\t<accDesc>Tien &quot;x&quot;</accDesc>", "\t\t\t\t<accTp>P</accTp>", "\t\t\t</ledgerAccount>",
            "\t\t\t<ledgerAccount>", "\t\t\t\t<accID>100</accID>", "\t\t\t\t<accDesc></accDesc>",
            // No kind stored and none to derive: the format's mixed kind.
            "\t\t\t\t<accTp>M</accTp>", "\t\t\t</ledgerAccount>", "\t\t\t<ledgerAccount>", "\t\t\t\t<accID>9</accID>",
            "\t\t\t\t<accDesc>Negen</accDesc>", "\t\t\t\t<accTp>B</accTp>", "\t\t\t</ledgerAccount>", "\t\t\t<basics>",
            "\t\t\t\t<basic>", "\t\t\t\t\t<basicType>02</basicType>", "\t\t\t\t\t<basicID>K1</basicID>",
            "\t\t\t\t\t<basicDesc>Kostenplaats</basicDesc>", "\t\t\t\t</basic>", "\t\t\t</basics>",
            "\t\t</generalLedger>", "\t\t<vatCodes>", "\t\t\t<vatCode>", "\t\t\t\t<vatID>H</vatID>",
            "\t\t\t\t<vatDesc>21.0</vatDesc>", "\t\t\t</vatCode>", "\t\t\t<vatCode>", "\t\t\t\t<vatID>H</vatID>",
            "\t\t\t\t<vatDesc>9.0</vatDesc>", "\t\t\t</vatCode>", "\t\t\t<vatCode>", "\t\t\t\t<vatID>N</vatID>",
            "\t\t\t\t<vatDesc></vatDesc>", "\t\t\t</vatCode>",
            "\t\t</vatCodes>", // The period without a first day in the schema's form and without a
            // last day is left out.
            "\t\t<transactions>" }));

    // A VAT code table, when it has rows, is the only source.
    sql("INSERT INTO BTWcodes (vatID, vatDesc, vatToClaimAccID) VALUES ('L', 'Laag', '1510');");
    ASSERT_TRUE(write().ok());
    EXPECT_EQ(lines("<vatCodes>", "</vatCodes>"),
        (Lines { "\t\t<vatCodes>", "\t\t\t<vatCode>", "\t\t\t\t<vatID>L</vatID>", "\t\t\t\t<vatDesc>Laag</vatDesc>",
            "\t\t\t\t<vatToClaimAccID>1510</vatToClaimAccID>", "\t\t\t</vatCode>", "\t\t</vatCodes>" }));
}

// ---- Journals, transactions and lines ----

TEST_F(Xaf3WriterTest, TransactionsAreGroupedNumberedAndDated)
{
    general();
    // The lines cover the grouping rules. AB and Ab differ in case and become one transaction; X
    // has an unreadable date; two lines have no transaction number, one NULL and one empty; and
    // journal 99 is used by a line but has no row of its own. Journal 90 is the reverse, a row
    // without lines.
    sql("INSERT INTO Dagboek (jrnID, \"desc\", jrnTp, companyIdent, fiscalYear) VALUES ('8', '', 'G', 'C1', "
        "'2023'), ('70', 'Verkoop', NULL, 'C1', '2023'), ('90', 'Leeg', '', 'C1', '2023');"
        "INSERT INTO Transactieregels (jrnID, Trnr, nr, trDt, effDate, Trdesc, periodNumber, sourceID, accID, "
        "docRef, amnt, amntTp, companyIdent, fiscalYear) VALUES "
        "('70', 'AB', '', '2023-03-01', '', 'Eerste', '3', 'U1', '8000', 'F1', 12.5, 'D', 'C1', '2023'),"
        "('70', 'Ab', '5', '2023-04-01', '', 'Tweede', '4', '', '', '', 21, 'C', 'C1', '2023'),"
        "('70', 'AB', '', '2023-03-01', 'abc', '', '', '', '1300', '', 0, 'c', 'C1', '2023'),"
        "('70', 'X', '1', '2021-1x-01', '2021-05-01', 'Fout', '', '', '', '', NULL, '', 'C1', '2023'),"
        "('8', NULL, '1', NULL, '2021-05-01', '', '', '', '', '', 1, 'D', 'C1', '2023'),"
        "('8', '', '1', 'abc', '', '', '', '', '', '', 1, 'D', 'C1', '2023'),"
        "('99', 'Z', '1', '2023-01-01', '', '', '', '', '', '', 1000, 'D', 'C1', '2023');");
    // The warning totals further down can be counted from these rows: four transactions have no
    // period (X, the two without a number, and Z), two lines have no number, and five lines have
    // an empty or unreadable effDate.
    ASSERT_TRUE(write().ok());
    // Debit is 12.50 + 1 + 1 + 1000 = 1014.50. The two AB lines get the numbers 1 and 2 and
    // precede the Ab line, which keeps its 5 and takes its own date of April. Lines without a
    // transaction number each form one, *000001* and *000002*. A missing trDt falls back on
    // effDate, and without that on 1900-01-01. A journal's last transaction closes one tab further
    // left than the others, which this comparison includes.
    EXPECT_EQ(lines("<transactions>", "</transactions>"),
        (Lines { "\t\t<transactions>", "\t\t\t<linesCount>7</linesCount>", "\t\t\t<totalDebit>1014.50</totalDebit>",
            "\t\t\t<totalCredit>21.00</totalCredit>",
            // journal 70 before 8: text order
            "\t\t\t<journal>", "\t\t\t\t<jrnID>70</jrnID>", "\t\t\t\t<desc>Verkoop</desc>", "\t\t\t\t<transaction>",
            "\t\t\t\t\t<nr>AB</nr>", "\t\t\t\t\t<desc>Eerste</desc>", "\t\t\t\t\t<periodNumber>3</periodNumber>",
            "\t\t\t\t\t<trDt>2023-03-01</trDt>", "\t\t\t\t\t<sourceID>U1</sourceID>", "\t\t\t\t\t<trLine>",
            "\t\t\t\t\t\t<nr>1</nr>", "\t\t\t\t\t\t<accID>8000</accID>", "\t\t\t\t\t\t<docRef>F1</docRef>",
            "\t\t\t\t\t\t<effDate>2023-03-01</effDate>", "\t\t\t\t\t\t<amnt>12.50</amnt>",
            "\t\t\t\t\t\t<amntTp>D</amntTp>", "\t\t\t\t\t</trLine>", "\t\t\t\t\t<trLine>", "\t\t\t\t\t\t<nr>2</nr>",
            "\t\t\t\t\t\t<accID>1300</accID>", "\t\t\t\t\t\t<docRef/>", "\t\t\t\t\t\t<effDate>2023-03-01</effDate>",
            "\t\t\t\t\t\t<amnt>0.00</amnt>", "\t\t\t\t\t\t<amntTp>C</amntTp>", "\t\t\t\t\t</trLine>",
            "\t\t\t\t\t<trLine>", "\t\t\t\t\t\t<nr>5</nr>", "\t\t\t\t\t\t<accID/>", "\t\t\t\t\t\t<docRef/>",
            "\t\t\t\t\t\t<effDate>2023-04-01</effDate>", "\t\t\t\t\t\t<amnt>21.00</amnt>",
            "\t\t\t\t\t\t<amntTp>C</amntTp>", "\t\t\t\t\t</trLine>", "\t\t\t\t</transaction>", "\t\t\t\t<transaction>",
            "\t\t\t\t\t<nr>X</nr>", "\t\t\t\t\t<desc>Fout</desc>", "\t\t\t\t\t<periodNumber>0</periodNumber>",
            "\t\t\t\t\t<trLine>", "\t\t\t\t\t\t<nr>1</nr>", "\t\t\t\t\t\t<accID/>", "\t\t\t\t\t\t<docRef/>",
            "\t\t\t\t\t\t<effDate>2021-05-01</effDate>", "\t\t\t\t\t\t<amnt>0.00</amnt>",
            "\t\t\t\t\t\t<amntTp>C</amntTp>", "\t\t\t\t\t</trLine>", "\t\t\t</transaction>", "\t\t\t</journal>",
            "\t\t\t<journal>", "\t\t\t\t<jrnID>8</jrnID>", "\t\t\t\t<desc></desc>", "\t\t\t\t<jrnTp>G</jrnTp>",
            "\t\t\t\t<transaction>", "\t\t\t\t\t<nr>*000001*</nr>", "\t\t\t\t\t<desc></desc>",
            "\t\t\t\t\t<periodNumber>0</periodNumber>", "\t\t\t\t\t<trDt>2021-05-01</trDt>", "\t\t\t\t\t<trLine>",
            "\t\t\t\t\t\t<nr>1</nr>", "\t\t\t\t\t\t<accID/>", "\t\t\t\t\t\t<docRef/>",
            "\t\t\t\t\t\t<effDate>2021-05-01</effDate>", "\t\t\t\t\t\t<amnt>1.00</amnt>",
            "\t\t\t\t\t\t<amntTp>D</amntTp>", "\t\t\t\t\t</trLine>", "\t\t\t\t</transaction>", "\t\t\t\t<transaction>",
            "\t\t\t\t\t<nr>*000002*</nr>", "\t\t\t\t\t<desc></desc>", "\t\t\t\t\t<periodNumber>0</periodNumber>",
            "\t\t\t\t\t<trDt>1900-01-01</trDt>", "\t\t\t\t\t<trLine>", "\t\t\t\t\t\t<nr>1</nr>", "\t\t\t\t\t\t<accID/>",
            "\t\t\t\t\t\t<docRef/>", "\t\t\t\t\t\t<effDate>1900-01-01</effDate>", "\t\t\t\t\t\t<amnt>1.00</amnt>",
            "\t\t\t\t\t\t<amntTp>D</amntTp>", "\t\t\t\t\t</trLine>", "\t\t\t</transaction>", "\t\t\t</journal>",
            "\t\t\t<journal>", "\t\t\t\t<jrnID>90</jrnID>", "\t\t\t\t<desc>Leeg</desc>", "\t\t\t</journal>",
            // journal 99 has no row: a journal of its id holds its line
            "\t\t\t<journal>", "\t\t\t\t<jrnID>99</jrnID>", "\t\t\t\t<desc></desc>", "\t\t\t\t<transaction>",
            "\t\t\t\t\t<nr>Z</nr>", "\t\t\t\t\t<desc></desc>", "\t\t\t\t\t<periodNumber>0</periodNumber>",
            "\t\t\t\t\t<trDt>2023-01-01</trDt>", "\t\t\t\t\t<trLine>", "\t\t\t\t\t\t<nr>1</nr>", "\t\t\t\t\t\t<accID/>",
            "\t\t\t\t\t\t<docRef/>", "\t\t\t\t\t\t<effDate>2023-01-01</effDate>", "\t\t\t\t\t\t<amnt>1000.00</amnt>",
            "\t\t\t\t\t\t<amntTp>D</amntTp>", "\t\t\t\t\t</trLine>", "\t\t\t</transaction>", "\t\t\t</journal>",
            "\t\t</transactions>" }));
    // effDate "abc" of the line AB/3, then trDt "2021-1x-01" of transaction X,
    // then the warnings for the lines written with a number and an effDate
    // they did not hold, which the schema asks for: the number above the
    // transaction's highest, the transaction's date.
    EXPECT_EQ(report(),
        (Lines { "WRITE, ADFTYPE : 32", "Software pakket. : Boekhoud", "",
            "Foutcode / naam        : 1  --->  Geen geldige datum (jjjj-mm-dd): \"abc\"",
            "Regel                             : 1", "Foutieve Datum            : abc",
            "Transnr./dagboek         : AB / 70", "Soort datum.                 : effDate", "", "WRITE, ADFTYPE : 32",
            "Software pakket. : Boekhoud", "",
            "Foutcode / naam        : 1  --->  Geen geldige datum (jjjj-mm-dd): \"2021-1x-01\"",
            "Regel                             : 3", "Foutieve Datum            : 2021-1x-01",
            "Transnr./dagboek         : X / 70", "Soort datum.                 : trDt", "", "WRITE, ADFTYPE : 32",
            "Software pakket. : Boekhoud", "",
            "Foutcode / naam        : 0  --->  Waarschuwing: waarden die het schema van het formaat niet toestaat, "
            "geschreven zoals ze zijn opgeslagen",
            "Tabel / sleutel / kolom : Dagboek / 99 (C1 2023) / jrnID  --->  \"99\": dagboek van 1 regels zonder rij "
            "in Dagboek; met alleen zijn code geschreven",
            "Tabel / sleutel / kolom : Transactieregels / 4 transacties / periodNumber  --->  \"\": geen "
            "periodenummer van 0 tot 367; als 0 geschreven",
            "Tabel / sleutel / kolom : Transactieregels / 2 regels / nr  --->  \"\": leeg; genummerd boven het "
            "hoogste nummer van hun transactie",
            "Tabel / sleutel / kolom : Transactieregels / 5 regels / effDate  --->  \"\": leeg of geen datum; de "
            "datum van de transactie geschreven",
            // The schema asks for an amount: a line without one is written 0.00.
            "Tabel / sleutel / kolom : Transactieregels / 1 regels / amnt  --->  \"\": leeg; als 0.00 geschreven "
            "(zonder zijde als C)",
            "", std::string(ErrorModule::rows::kDashes) }));
}

TEST_F(Xaf3WriterTest, LinesCarryVatAndCurrencyOnlyWhenComplete)
{
    general();
    // Each line lacks something different. The first has VAT figures without a code and a currency
    // without an amount, the second a VAT code without an amount and a currency amount without a
    // code, and the third is complete except for the side of its VAT. Its three amounts sit on or
    // near half a cent to exercise rounding.
    sql("INSERT INTO Dagboek (jrnID, \"desc\", companyIdent, fiscalYear) VALUES ('M', 'Memo', 'C1', '2023');"
        "INSERT INTO Transactieregels (jrnID, Trnr, nr, \"desc\", amnt, amntTp, custSupID, projID, vatID, vatPerc, "
        "vatAmnt, vatAmntTp, curCode, curAmnt, companyIdent, fiscalYear) VALUES "
        "('M', '1', '1', 'a&b<c', 1234567.125, 'D', 'R1', 'P', '', 21, 5, 'D', 'USD', NULL, 'C1', '2023'),"
        "('M', '1', '2', '', 0.125, 'C', '', '', 'H', NULL, NULL, 'C', '', 10, 'C1', '2023'),"
        "('M', '1', '3', '', 0.135, 'C', '', '', 'H', 21, 2.1, '', 'USD', 12.5, 'C1', '2023');");
    ASSERT_TRUE(write().ok());
    // The first match for number 1 is the transaction itself, so the range starts at its head.
    // Only the third line gets VAT and currency blocks. 1234567.125 and 0.125 lie exactly halfway
    // and go to the even cent, .12; 0.135 is stored slightly above halfway and becomes 0.14.
    EXPECT_EQ(lines("<nr>1</nr>", "</transaction>"),
        // Each line without effDate gets its transaction's date.
        (Lines { "\t\t\t\t\t<nr>1</nr>", "\t\t\t\t\t<desc></desc>", "\t\t\t\t\t<periodNumber>0</periodNumber>",
            "\t\t\t\t\t<trDt>1900-01-01</trDt>", "\t\t\t\t\t<trLine>", "\t\t\t\t\t\t<nr>1</nr>", "\t\t\t\t\t\t<accID/>",
            "\t\t\t\t\t\t<docRef/>", "\t\t\t\t\t\t<effDate>1900-01-01</effDate>",
            "\t\t\t\t\t\t<desc>a&amp;b&lt;c</desc>", "\t\t\t\t\t\t<amnt>1234567.12</amnt>",
            "\t\t\t\t\t\t<amntTp>D</amntTp>", "\t\t\t\t\t\t<custSupID>R1</custSupID>", "\t\t\t\t\t\t<projID>P</projID>",
            "\t\t\t\t\t</trLine>", "\t\t\t\t\t<trLine>", "\t\t\t\t\t\t<nr>2</nr>", "\t\t\t\t\t\t<accID/>",
            "\t\t\t\t\t\t<docRef/>", "\t\t\t\t\t\t<effDate>1900-01-01</effDate>", "\t\t\t\t\t\t<amnt>0.12</amnt>",
            "\t\t\t\t\t\t<amntTp>C</amntTp>", "\t\t\t\t\t</trLine>", "\t\t\t\t\t<trLine>", "\t\t\t\t\t\t<nr>3</nr>",
            "\t\t\t\t\t\t<accID/>", "\t\t\t\t\t\t<docRef/>", "\t\t\t\t\t\t<effDate>1900-01-01</effDate>",
            "\t\t\t\t\t\t<amnt>0.14</amnt>", "\t\t\t\t\t\t<amntTp>C</amntTp>", "\t\t\t\t\t\t<vat>",
            "\t\t\t\t\t\t\t<vatID>H</vatID>", "\t\t\t\t\t\t\t<vatPerc>21.00</vatPerc>",
            "\t\t\t\t\t\t\t<vatAmnt>2.10</vatAmnt>", "\t\t\t\t\t\t\t<vatAmntTp>C</vatAmntTp>", "\t\t\t\t\t\t</vat>",
            "\t\t\t\t\t\t<currency>", "\t\t\t\t\t\t\t<curCode>USD</curCode>", "\t\t\t\t\t\t\t<curAmnt>12.50</curAmnt>",
            "\t\t\t\t\t\t</currency>", "\t\t\t\t\t</trLine>", "\t\t\t</transaction>" }));
    // The totals agree with the written lines: 0.12 + 0.14 gives the credit of 0.26.
    EXPECT_EQ(lines("<linesCount>", "<totalCredit>"),
        (Lines { "\t\t\t<linesCount>3</linesCount>", "\t\t\t<totalDebit>1234567.12</totalDebit>",
            "\t\t\t<totalCredit>0.26</totalCredit>" }));
    // A code without amount has no block the schema takes, and a side other than D or C is written C: each reported.
    const Lines rows = report();
    // Each warning is looked up by its full text wherever it stands, so other warnings of the same
    // export, such as those for missing dates, do not affect this check.
    for (const char* warning : { "Transactieregels / 1 regels / vatID  --->  \"H\": BTW-code zonder BTW-bedrag; het "
                                 "BTW-blok is niet geschreven (XAF 3.2 vraagt een bedrag)",
             "Transactieregels / 1 regels / vatID  --->  \"H\": BTW-bedrag zonder D of C; als C (credit) geschreven" })
        EXPECT_NE(std::find(rows.begin(), rows.end(), std::string("Tabel / sleutel / kolom : ") + warning), rows.end())
            << warning;
}

// Both administrations have a journal M and a transaction 1. Matching lines to journals on the id
// alone would write a line under both; the test proves that company and year take part in the
// match.
TEST_F(Xaf3WriterTest, TwoAdministrationsWriteEachLineOnceWithItsOwnJournal)
{
    general();
    general("'2024', '', '', '', '', '', '', 'C2', 'Tweede', '', ''");
    sql("INSERT INTO Dagboek (jrnID, \"desc\", companyIdent, fiscalYear) VALUES ('M', 'Memo een', 'C1', '2023'), "
        "('M', 'Memo twee', 'C2', '2024');"
        "INSERT INTO Transactieregels (jrnID, Trnr, nr, amnt, amntTp, companyIdent, fiscalYear) VALUES "
        "('M', '1', '1', 10, 'D', 'C1', '2023'), ('M', '1', '1', 20, 'd', 'C2', '2024'), "
        "('M', '2', '1', 30, 'C', 'C3', '2024'), ('M', '1', '2', NULL, 'C', 'C2', '2024');");
    // Kept outside write() because the progress counters are read after the export.
    JobContext job;
    ASSERT_TRUE(exports::WriteXAF3(m_engine, "32", job).ok());
    Lines got;
    for (const std::string& line : lines("<transactions>", "</transactions>")) {
        // The fragment for totals catches debit and credit alike, and the one for numbers catches
        // both transactions and lines. Cutting at the first angle bracket drops the indentation,
        // which another test covers.
        for (const char* name : { "<linesCount>", "<total", "<desc>Memo", "<amnt>", "<nr>" }) {
            if (line.find(name) != std::string::npos)
                got.push_back(line.substr(line.find('<')));
        }
    }
    // Debit is 10 + 20 and credit 30 plus the line without an amount, written as 0.00 but still
    // counted, hence four lines. Each memo journal is followed by its own lines alone.
    EXPECT_EQ(got,
        (Lines { "<linesCount>4</linesCount>", "<totalDebit>30.00</totalDebit>", "<totalCredit>30.00</totalCredit>",
            "<desc>Memo een</desc>", "<nr>1</nr>", "<nr>1</nr>", "<amnt>10.00</amnt>", "<desc>Memo twee</desc>",
            "<nr>1</nr>", "<nr>1</nr>", "<amnt>20.00</amnt>", "<nr>2</nr>", "<amnt>0.00</amnt>",
            // The administration C3 has no journal row: a journal of its id holds its line.
            "<nr>2</nr>", "<nr>1</nr>", "<amnt>30.00</amnt>" }));
    // Progress is measured in lines: the total is known as four, and all four have been passed at
    // the end, the one of administration C3 included.
    EXPECT_EQ(job.total.load(), 4);
    EXPECT_EQ(job.current.load(), 4);
}

// ---- Failures and cancel ----

TEST_F(Xaf3WriterTest, FailuresAndCancelLeaveTheTargetAsItWas)
{
    general();
    sql("INSERT INTO Dagboek (jrnID, \"desc\") VALUES ('M', 'Memo');"
        "INSERT INTO Transactieregels (jrnID, Trnr, nr, amnt, amntTp) VALUES ('M', '1', '1', 1, 'D');");
    // An earlier export stands at the target, so the test can tell an untouched file from one that
    // was emptied, removed or partly replaced.
    tallyrin::testing::writeFile(m_engine.fAuditfileOUT.string(), "vorige export");
    // A listing of the folder taken before the failures; comparing it afterwards reveals a
    // temporary file that an aborted export left behind.
    const auto entriesBefore = folderEntries();

    {
        SCOPED_TRACE("cancel");
        JobContext job;
        // The cancel is requested before the export starts, so the writer has to notice it on its
        // own while running. It ends as an error of kind Cancelled, and the writer adds nothing to
        // the report for it.
        job.requestCancel();
        const Status status = exports::WriteXAF3(m_engine, "32", job);
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error().kind, ErrorKind::Cancelled);
        EXPECT_TRUE(report().empty());
    }
    {
        SCOPED_TRACE("unknown version");
        const Status status = write("33");
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error().kind, ErrorKind::Invalid);
    }
    // Remembered because the broken copies take the place of m_engine.fDatabase in the loop; the
    // line after the loop puts the intact one back for the permission test.
    const fs::path database = m_engine.fDatabase;
    // Four ways for reading to fail: no administration, a missing table, a missing column of the
    // lines, and no database file. Each must end as a Database error, whichever point of the
    // export it strikes.
    for (const char* broken : { "DELETE FROM Algemeen", "DROP TABLE Grootboek",
             "ALTER TABLE Transactieregels DROP COLUMN vatAmntTp", "missing database" }) {
        SCOPED_TRACE(broken);
        ASSERT_NO_FATAL_FAILURE(useBrokenCopy(database, broken));
        const Status status = write();
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error().kind, ErrorKind::Database);
        // Removes the copy so that the folder listing can match the earlier one. For the missing
        // database there is nothing to remove, which this call reports by returning false, not by
        // throwing.
        fs::remove(m_engine.fDatabase);
    }
    m_engine.fDatabase = database;
    EXPECT_EQ(readFile(m_engine.fAuditfileOUT.string()), "vorige export");
    EXPECT_EQ(folderEntries(), entriesBefore);

    // Root may write to a folder whatever its permission bits say, so the failure could not be
    // produced and this part is skipped.
    if (::geteuid() != 0) {
        SCOPED_TRACE("folder without write permission");
        // The earlier failures in this test have added rows of their own; moving the start makes
        // the nine rows below those of this failure alone.
        m_reportStart = ErrorModule::rowCount();
        const Status status = writeInReadOnlyFolder([this] { return write(); });
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error().kind, ErrorKind::Io);
        EXPECT_EQ(readFile(m_engine.fAuditfileOUT.string()), "vorige export");
        const Lines rows = report();
        // Fatal, because the checks that follow index up to row 8 and would read outside the
        // vector if the report were shorter.
        ASSERT_EQ(rows.size(), 9u);
        EXPECT_EQ(rows[0], "WRITE, ADFTYPE : 32");
        EXPECT_EQ(rows[1], "Software pakket. : Boekhoud");
        EXPECT_EQ(rows[2], "");
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. It fixes the error number and leaves the wording of the message open; the next row
        // shows that no line had been written yet.
        EXPECT_EQ(rows[3].rfind("Foutcode / naam        : 13  --->  ", 0), 0u) << rows[3];
        EXPECT_EQ(rows[4], "Regel                             : 0");
        EXPECT_EQ(rows[5], "");
        EXPECT_EQ(rows[6], ErrorModule::rows::kWriteFailed);
        EXPECT_EQ(rows[7], "");
        EXPECT_EQ(rows[8], ErrorModule::rows::kDashes);
    }
}

} // namespace

namespace {

// ---- Schemas ----

TEST(Xaf3SchemaTest, OutputOfBothVersionsValidatesAgainstThePublicSchemas)
{
    const std::string schemas = std::string(TALLYRIN_FIXTURES_DIR) + "/schemas/";
    FinancialImport source;
    // The sample is imported once and both versions are written from the same database, after the
    // corrections below.
    const Status read = source.read({ std::string(TALLYRIN_FIXTURES_DIR) + "/xaf/xaf32_sample.xaf" }, "30");
    ASSERT_TRUE(read.ok()) << read.error().message;
    {
        // The fixture holds values the schemas refuse (a country name, periods
        // and lines without dates, a lower-case side); the writer writes them as stored.
        auto db = tallyrin::testing::openWritable(source.database());
        // Empty text and NULL both count as missing: nullif turns an empty day into NULL and
        // coalesce then supplies one. The connection goes out of scope at the end of this block,
        // before the writer opens the same database.
        ASSERT_TRUE(db->exec("UPDATE Adressen SET country = 'NL' WHERE country = 'Nederland';"
                             "UPDATE Perioden SET startDatePeriod = coalesce(nullif(startDatePeriod, ''), "
                             "'2023-01-01'), endDatePeriod = coalesce(nullif(endDatePeriod, ''), '2023-12-31');"
                             "UPDATE Transactieregels SET periodNumber = '1' WHERE coalesce(periodNumber, '') = '';"
                             "UPDATE Transactieregels SET effDate = '2023-12-31' WHERE coalesce(effDate, '') = '';"
                             "UPDATE Transactieregels SET amntTp = upper(amntTp);")
                        .ok());
    }
    const struct {
        const char* version;
        const char* schema;
        // Namespace text to look for in the output, or null to check the file as written. The
        // closing quote belongs to it: it ties the match to the xmlns attribute, since the same
        // address in schemaLocation is followed by a line break.
        const char* namespaceIn;
        // Replacement for namespaceIn, with the same closing quote. A schema validates elements of
        // its own target namespace, so the root would be unknown to the 3.2.1 schema under the
        // namespace the writer gives it.
        const char* namespaceOut;
    } cases[] = {
        { "31", "XmlAuditfileFinancieel3.1.xsd", nullptr, nullptr },
        { "32", "XmlAuditfileFinancieel3.2.1.xsd", "http://www.auditfiles.nl/XAF/3.2\"",
            "http://www.odb.belastingdienst.nl/Belastingdienst/BCPP/1.0/structures/XmlAuditfileFinancieel3.2.1\"" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        ROZazude engine;
        engine.fDatabase = source.database();
        engine.fAuditfileOUT = source.dir().path() / (std::string("out") + c.version + ".xaf");
        JobContext job;
        ASSERT_TRUE(exports::WriteXAF3(engine, c.version, job).ok());
        std::string checked = engine.fAuditfileOUT.string();
        if (c.namespaceIn) {
            std::string text = readFile(checked);
            // Stops the test if the namespace is absent: replacing at npos would throw, and
            // validating an unchanged copy would give a misleading message.
            const std::size_t at = text.find(c.namespaceIn);
            ASSERT_NE(at, std::string::npos);
            text.replace(at, std::strlen(c.namespaceIn), c.namespaceOut);
            // The adapted text goes to a second file beside the export, so the output of the
            // writer itself stays available unchanged.
            checked += ".321.xml";
            tallyrin::testing::writeFile(checked, text);
        }
        // Needs xmllint on the machine. It exits with 0 for a valid document, and --noout keeps
        // the document out of the output, so a failure prints just the validation messages.
        const auto result = tallyrin::testing::runCommand("xmllint --noout --schema "
            + tallyrin::testing::shellQuote(schemas + c.schema) + " " + tallyrin::testing::shellQuote(checked));
        EXPECT_EQ(result.exitCode, 0) << result.output;
    }
}

// ---- Values ----

TEST(ExportValuesTest, AmountsDatesAndTextForms)
{
    // Amounts have two decimals, a point and no grouping or exponent, even at 1e20. Zero has no
    // sign: both -0.0 and -0.004, which rounds to zero, become 0.00, while -3.1 keeps its minus.
    const struct {
        double value;
        const char* text;
    } amounts[] = {
        { 0.0, "0.00" },
        { -0.0, "0.00" },
        { 12.5, "12.50" },
        { 21, "21.00" },
        { 1234567.89, "1234567.89" },
        { -3.1, "-3.10" },
        { -0.004, "0.00" },
        { 0.125, "0.12" }, // exactly halfway: to the even hundredth
        { 0.375, "0.38" },
        { 0.135, "0.14" }, // stored a little above halfway
        { 2.675, "2.67" }, // stored a little below halfway
        { 99999999999.995, "99999999999.99" },
        { 1e20, "100000000000000000000.00" },
    };
    for (const auto& a : amounts) {
        SCOPED_TRACE(a.text);
        EXPECT_EQ(exports::amountText(a.value), a.text);
    }

    // Accepted are four, two and two digits that form a real day, with an optional time after a
    // blank or a T, which is dropped. 1900 is no leap year and 2000 is, so 29 February is refused
    // in the one and kept in the other. Month 0, month 13 and year 0 are refused.
    const struct {
        const char* stored;
        const char* date; // empty: not a date
    } dates[] = {
        { "2023-07-01", "2023-07-01" },
        { "2024-02-29", "2024-02-29" },
        { "2023-02-29", "" },
        { "1900-02-29", "" },
        { "2000-02-29", "2000-02-29" },
        { "2023-12-31 23:59:59", "2023-12-31" },
        { "2023-12-31T08:00", "2023-12-31" },
        { "2023-12-31x", "" },
        { "2023-1-01", "" },
        { "01-07-2023", "" },
        { "2023-13-01", "" },
        { "2023-00-10", "" },
        { "0000-01-01", "" },
        { "", "" },
        { "abc", "" },
    };
    for (const auto& d : dates) {
        SCOPED_TRACE(d.stored);
        const auto date = exports::readDate(d.stored);
        // A refused text gives no date, which is turned into an empty string here so that one
        // column of the table can express both outcomes.
        EXPECT_EQ(date ? exports::dateText(*date) : std::string(), d.date);
    }

    // Reading stops at the first character that is no digit: 2021-03-04 gives 2021, and a leading
    // blank gives 0 at once. A result of 0 can therefore mean a stored zero as well as no number.
    EXPECT_EQ(exports::leadingWholeNumber("2021-03-04"), 2021);
    EXPECT_EQ(exports::leadingWholeNumber("0000-00-00"), 0);
    EXPECT_EQ(exports::leadingWholeNumber(" 12"), 0);
    std::string key;
    // The key is appended and the text before it is kept, as the second call shows. Numbers are
    // padded to six digits, so 1 becomes 000001, but a longer one such as 1234567 is not cut.
    exports::appendGeneratedKey(key, 1);
    exports::appendGeneratedKey(key, 1234567);
    EXPECT_EQ(key, "*000001**1234567*");

    using exports::XmlEncoding;
    // Carriage return and line feed become references because an XML parser turns a literal CR LF
    // into a single LF; a tab stays as it is. Characters outside ISO-8859-1 become one decimal
    // reference per code point, even above FFFF, while UTF-8 output holds them directly. In the
    // case with control characters the literal is split before the b, which is also a hexadecimal
    // digit and would otherwise be read as part of the escape.
    const struct {
        const char* stored;
        const char* latin1;
        const char* utf8;
    } texts[] = {
        { "a&b\"c<d>e'f", "a&amp;b&quot;c&lt;d&gt;e&apos;f", "a&amp;b&quot;c&lt;d&gt;e&apos;f" },
        { "regel\r\nnieuw\tx", "regel&#xD;&#xA;nieuw\tx", "regel&#xD;&#xA;nieuw\tx" },
        { "a\x01\x1A\x1F"
          "b",
            "ab", "ab" }, // controls XML 1.0 forbids
        { "caf\xC3\xA9", "caf\xE9", "caf\xC3\xA9" }, { "\xE2\x82\xAC 5", "&#8364; 5", "\xE2\x82\xAC 5" },
        { "\xF0\x9F\x98\x80", "&#128512;", "\xF0\x9F\x98\x80" }, { "x\xEF\xBF\xBEy", "xy", "xy" }, // U+FFFE
        { "caf\xE9 \x80", "caf\xE9 &#8364;", "caf\xC3\xA9 \xE2\x82\xAC" }, // no UTF-8: read as Windows-1252
    };
    // Each text goes through both encodings from its own empty string, since appendXmlText adds to
    // what is already there.
    for (const auto& t : texts) {
        SCOPED_TRACE(t.stored);
        std::string latin1, utf8;
        exports::appendXmlText(latin1, t.stored, XmlEncoding::Latin1);
        exports::appendXmlText(utf8, t.stored, XmlEncoding::Utf8);
        EXPECT_EQ(latin1, t.latin1);
        EXPECT_EQ(utf8, t.utf8);
    }
}

} // namespace

// A write that fails halfway (the file size limit of the process stands in for
// a full disk): the block names the lines written, the target stays as it was.
TEST_F(Xaf3WriterTest, WriteFailingHalfwayLeavesTheTargetAsItWas)
{
    general();
    // The recursive query yields 6000 transactions of one line each. An average of 44 bytes per
    // line would already pass the limit of 262144 bytes set below, so the write is certain to
    // break off before the end.
    std::string insert = "INSERT INTO Dagboek (jrnID, \"desc\", companyIdent, fiscalYear) VALUES ('M', 'Memo', "
                         "'C1', '2023'); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                         "6000) INSERT INTO Transactieregels (jrnID, Trnr, nr, accID, \"desc\", amnt, amntTp, "
                         "companyIdent, fiscalYear) SELECT 'M', i, '1', '8000', 'Omschrijving van regel ' || i, i, "
                         "'D', 'C1', '2023' FROM n;";
    // The database and the earlier export are written before the limit is lowered, because the
    // limit holds for every file this process writes.
    sql(insert);
    tallyrin::testing::writeFile(m_engine.fAuditfileOUT.string(), "vorige export");

    struct rlimit before { };
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    // By default the signal sent at the size limit ends the process. Ignored, it leaves the write
    // call to fail with EFBIG, which is the error the writer is expected to handle.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = before;
    // Lowers the soft limit and keeps the hard one, so that a process without special rights can
    // raise it again afterwards.
    limited.rlim_cur = 256 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    JobContext job;
    // The status is stored and judged later: an assertion that failed here would return with the
    // limit still in force and affect the tests that run after this one.
    const Status status = reported(exports::WriteXAF3(m_engine, "32", job), "32");
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previousHandler);

    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().kind, ErrorKind::Io);
    EXPECT_EQ(status.error().message,
        "Kan \"" + m_engine.fAuditfileOUT.string()
            + "\" niet opslaan: de schijf is vol of het bestand wordt groter dan toegestaan (File too large)");
    EXPECT_EQ(readFile(m_engine.fAuditfileOUT.string()), "vorige export");
    // Two entries mean that the partly written output is gone and just the database and the
    // earlier export remain.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir.path()), fs::directory_iterator()), 2); // database, target
    const Lines rows = report();
    ASSERT_EQ(rows.size(), 9u);
    // The number comes from the system's own constant, so the row is checked against the real
    // cause without fixing a value here.
    EXPECT_EQ(rows[3].rfind("Foutcode / naam        : " + std::to_string(EFBIG) + "  --->  ", 0), 0u) << rows[3];
    EXPECT_EQ(job.status.get(), "TRAN");
    // How many lines fit below the limit depends on buffering and line length, so the test asks
    // for some but not all 6000. The report must then name exactly the count at which the job
    // stopped.
    EXPECT_GT(job.current.load(), 0);
    EXPECT_LT(job.current.load(), 6000);
    EXPECT_EQ(rows[4], "Regel                             : " + std::to_string(job.current.load()));
    EXPECT_EQ(rows[6], ErrorModule::rows::kWriteFailed);
}

// An export of "31" or "32" as the save flow starts it: through the status job
// and the writer registered for the code.
TEST_F(Xaf3WriterTest, StatusJobRunsTheRegisteredWriterForBothCodes)
{
    general();
    // Must come before the jobs are started, since they find the writer through the code it is
    // registered for.
    exports::registerXaf3Writer();
    for (const char* code : { "31", "32" }) {
        SCOPED_TRACE(code);
        import::StatusJobRequest request;
        request.direction = "WRITE";
        request.outputCode = code;
        request.database = m_engine.fDatabase;
        // A target of its own per code, so the content checked below cannot come from the earlier
        // export.
        request.files = { m_dir.path() / (std::string("job") + code + ".xaf") };
        import::StatusJobProgress progress;
        const import::StatusJobResult result = import::runStatusJob(request, progress);
        EXPECT_EQ(progress.context.outcome(), JobOutcome::Done);
        EXPECT_EQ(result.typeCode, code);
        EXPECT_EQ(progress.context.status.get(), "TRAN");
        // The second character of the code is the minor version: 31 must give XAF/3.1 in the file
        // and 32 must give XAF/3.2. This shows that the code reached the writer, which the job
        // outcome alone would not.
        EXPECT_NE(readFile(request.files.front().string()).find("XAF/3." + std::string(1, code[1])), std::string::npos);
    }
}

namespace {

// The report blocks of the writers: the failure block that ends an export, as
// the job renders it, for each kind of failure, and the header date report.
TEST(ExportReportsTest, BlocksHaveTheirRowsInOrder)
{
    // Shared by the first and third block. With false as its first value the block opens with
    // WRITE; code and software name fill the rest of the first two rows.
    const ErrorModule::BlockHead head { false, "20", "Pakket" };
    // An error of kind Io ends with the row for a failed write. Code and line are printed as
    // given, the minus of -28 included, and the path does not appear in the block.
    Error io = Error::make(ErrorKind::Io, "Schijf vol", "/map/uit.xaf");
    io.code = -28;
    io.line = 12;
    EXPECT_EQ(ErrorModule::failureBlock(io, head),
        (Lines { "WRITE, ADFTYPE : 20", "Software pakket. : Pakket", "",
            "Foutcode / naam        : -28  --->  Schijf vol", "Regel                             : 12", "",
            std::string(ErrorModule::rows::kWriteFailed), "", std::string(78, '-') }));

    // A stored query adds two rows, the statement and its row count, and changes the closing
    // sentence. Code and line are left unset here and print as 0.
    Error missing = Error::make(ErrorKind::Database, "no such column: supplierLimit");
    missing.query = "SELECT * FROM Relaties WHERE custSupID = 'R1'";
    missing.queryLineTotal = 0;
    EXPECT_EQ(ErrorModule::failureBlock(missing, { false, "97", "" }),
        (Lines { "WRITE, ADFTYPE : 97", "Software pakket. : ", "",
            "Foutcode / naam        : 0  --->  no such column: supplierLimit", "Regel                             : 0",
            "Laatste SQL opvraag   : SELECT * FROM Relaties WHERE custSupID = 'R1'", "Aantal regels                : 0",
            "", std::string(ErrorModule::rows::kWriteFailedReport), "", std::string(78, '-') }));

    // A failure of another kind says that the export was not completed.
    const Error other = Error::make(ErrorKind::Database, "De werkdatabase kan niet geopend worden: kapot", "/d.sqlite");
    // The same kind of error without a query has neither of the two extra rows and gets the
    // general sentence, so the kind alone does not decide the ending.
    EXPECT_EQ(ErrorModule::failureBlock(other, head),
        (Lines { "WRITE, ADFTYPE : 20", "Software pakket. : Pakket", "",
            "Foutcode / naam        : 0  --->  De werkdatabase kan niet geopend worden: kapot",
            "Regel                             : 0", "", std::string(ErrorModule::rows::kExportNotCompleted), "",
            std::string(78, '-') }));

    // The report for a header date names the field where other blocks give a line number. It ends
    // with an empty row and has no closing sentence or dashes, because the export goes on after
    // it.
    EXPECT_EQ(exports::headerDateReport("40", "", 1, "Geen datum", "startDate"),
        (Lines { "WRITE, ADFTYPE : 40", "Software pakket. : ", "", "Foutcode / naam        : 1  --->  Geen datum",
            "Regel                             : In header: startDate", "" }));
}

} // namespace

} // namespace xaf3_writer_test
