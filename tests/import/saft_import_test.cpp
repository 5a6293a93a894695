// SAF-T files read into a working database and compared table by table with
// the rows worked out by hand: an OECD-style sample at several chunk sizes (so
// accented letters, tags and texts fall across chunk borders), then small files
// for the header rules, and failing files that must leave nothing.

#include "core/error_report.h"
#include "database/conversion_engine.h"
#include "import/financial_xml_reader.h"
#include "import/status_job.h"
#include "support/financial_import.h"
#include "support/previous_database.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

// This file's names, apart from those of the files built with it.
namespace saft_import_test {

using namespace tallyrin;
using tallyrin::testing::FinancialImport;
using tallyrin::testing::ReadMode;
using tallyrin::testing::TableCase;

namespace {

// Each case is a description, a query and the rows it must give. A row is its columns joined by
// "|", where NULL is spelled out and an empty text leaves nothing between the bars, so "IMP||1"
// and "IMP|NULL|1" are different results. The queries order by rowid where the order of storing is
// part of the expectation.
const std::vector<TableCase>& sampleTables()
{
    // Built on the first call and kept for the whole run, so the returned reference stays valid
    // and the five read modes compare against the same rows.
    static const std::vector<TableCase> cases = {
        { "header: alternative names, the last one wins, the sender's values left out; no CompanyID gives the "
          "fallback ident; the year from the selection's start",
            "SELECT ADFtype, sourceFileName, fiscalYear, startDate, endDate, curCode, dateCreated, softwareDesc, "
            "softwareVersion, companyIdent, companyName, taxRegIdent FROM Algemeen",
            { "2.00SAFT|sample.xml|2023|2023-01-01|2023-12-31|EUR|2024-02-01|Boekhouding|5.2|ONB|"
              "Bakkerij Één & Zonen|NL001122334B01" } },
        { "the company's address with the fallback ident; a customer's street and postal address before its id, "
          "a supplier's right after it, each under its own id",
            "SELECT custSupID, ADRESsoort, ADRESstatus, streetname, number, city, postalCode, country, companyIdent, "
            "fiscalYear FROM Adressen ORDER BY rowid",
            { "****|S|C|Dorpsstraat|1|Ede|6711 AA|NL|ONB|NULL", "CK100|S|C|Markt|3|Zwolle|NULL|NULL|ONB|2023",
                "CK100|P|C|Postbus|77|Zwolle|NULL|NULL|ONB|2023",
                "SL200|S|C|Molenweg|NULL|Elburg|NULL|NULL|ONB|2023" } },
        { "relations: trimmed ids with their kind letter, contact from the names",
            "SELECT custSupID, CUSTstatus, custSupName, contact, telephone, custSupTp, companyIdent, fiscalYear "
            "FROM Relaties ORDER BY rowid",
            { "CK100|C|Café Noord|Anna Visser|038-1234567|C|ONB|2023", "SL200|C|Molen De Hoop|Bos|NULL|S|ONB|2023" } },
        { "a bank account before the relation's id is stored under it",
            "SELECT custSupID, BANKstatus, bankAccNr, bankIdCd, companyIdent, fiscalYear FROM Bankrekeningen",
            { "CK100|C|NL91ABNA0417164300|ABNANL2A|ONB|2023" } },
        { "ledger accounts: the kind trimmed and translated, or kept",
            "SELECT accID, accDesc, accTp, companyIdent, fiscalYear FROM Grootboek ORDER BY accID",
            { "1300|Debiteuren|B|ONB|2023", "8000|Omzet crème|GL|ONB|2023" } },
        { "tax codes, a repeated code twice", "SELECT vatID, vatDesc, companyIdent, fiscalYear FROM BTWcodes",
            { "H|Hoog tarief|ONB|2023", "H|Hoog tarief oud|ONB|2023" } },
        { "journals", "SELECT jrnID, desc, jrnTp, companyIdent, fiscalYear FROM Dagboek",
            { "VK|Verkoopboek|S|ONB|2023" } },
        { "transactions: nothing carried from the one before",
            "SELECT nr, jrnID, desc, periodNumber, trDt, sourceID, companyIdent, fiscalYear FROM Transacties "
            "ORDER BY rowid",
            { "2023-001|VK|Levering brood en gebak|3|2023-03-05|IMP|ONB|2023",
                "2023-002|VK|NULL|NULL|NULL|NULL|ONB|2023" } },
        { "lines: a zero credit after a debit keeps the debit, a wrapped amount, the last of two tax details on the "
          "line, a zero credit alone sets nothing",
            "SELECT Trnr, jrnID, periodNumber, trDt, Trdesc, sourceID, userID, nr, accID, docRef, effDate, desc, amnt, "
            "amntTp, custSupID, curCode, curAmnt, vatID, vatPerc, vatAmnt, vatAmntTp, companyIdent, fiscalYear "
            "FROM Transactieregels ORDER BY rowid",
            { "2023-001|VK|3|2023-03-05|Levering brood en gebak|IMP||1|1300|F-1|2023-03-06|Factuur F-1|121.0|D|CK100|"
              "NULL|NULL|NULL|NULL|NULL|NULL|ONB|2023",
                "2023-001|VK|3|2023-03-05|Levering brood en gebak|IMP||2|8000|NULL|NULL|Omzet crème "
                "brûlée|100.0|C|NULL|USD|110.0|L|9.0|6.0|C|ONB|2023",
                "2023-002|VK||||||1|1300|NULL|NULL|NULL|12.5|D|SL200|NULL|NULL|NULL|NULL|NULL|NULL|ONB|2023",
                "2023-002|VK||||||NULL|8000|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|ONB|2023" } },
        { "one tax detail per tax information",
            "SELECT Trnr, jrnID, nr, Soort, vatID, vatPerc, vatAmnt, vatAmntTp, companyIdent, fiscalYear FROM "
            "BTWdetails ORDER BY rowid",
            { "2023-001|VK|2|BTW|H|21|15.0|C|ONB|2023", "2023-001|VK|2|T|L|9|6.0|C|ONB|2023" } },
    };
    return cases;
}

// The parameter changes how the file is read, not what it holds: the expected tables are the same
// for each ReadMode, so a difference between modes shows up as a failing row.
class SaftSample : public ::testing::TestWithParam<ReadMode> { };

TEST_P(SaftSample, FillsEveryTableAsWorkedOutByHand)
{
    FinancialImport import;
    const std::string file = import.writeInput("sample.xml", tallyrin::testing::fixtureText("saft/saft_sample.xml"));
    import::XmlImportOptions options;
    // The chunk size and the writer thread must be set before the read; they are the two settings
    // that this test varies.
    options.chunkSize = GetParam().chunkSize;
    options.writerThread = GetParam().writerThread;
    const Status read = import.read({ file }, "saft", options);
    // An ASSERT ends the test here, so a failed read is reported by its own message and not by a
    // series of differing tables.
    ASSERT_TRUE(read.ok()) << read.error().message;
    tallyrin::testing::expectTables(import, sampleTables());
    // The total comes from the file's own announcement, 12.7 entries cut to 12, while the current
    // count is that of the lines read: two transactions with two lines each make 4. The two
    // numbers therefore need not meet at the end of a good import.
    EXPECT_EQ(import.job().total.load(), 12);
    EXPECT_EQ(import.job().current.load(), 4);
    // The status keeps the last stage reached; a file that ends after its relations stays at "REL"
    // instead.
    EXPECT_EQ(import.job().status.get(), "TRAN");
    // The sample announces 12.7 entries and a debit total of 221.00; it holds
    // two transactions whose debit lines sum to 133.50.
    EXPECT_EQ(import.report(),
        (std::vector<std::string> { "READ, ADFTYPE : saft", "Software pakket. : ", "",
            "Het bestand kondigt in GeneralLedgerEntries andere regels aan dan er zijn ingelezen:",
            "  Boekingen (NumberOfEntries) : aangekondigd 12, ingelezen 2",
            "  Debet (TotalDebit) : aangekondigd 221.00, ingelezen 133.50", "", "Bestand               : sample.xml",
            std::string(ErrorModule::rows::kDashes) }));
}

// A chunk of 1 splits each two-byte letter such as "É" and each tag; 7 and 64 move the borders to
// other places, and 5'000'000 stands for reading in large pieces. The writer thread is on for
// three of the sizes and off for 1 and 64, so both ways of writing meet small chunks.
INSTANTIATE_TEST_SUITE_P(ChunkSizes, SaftSample,
    ::testing::Values(ReadMode { 5'000'000, true }, ReadMode { 1, false }, ReadMode { 7, true }, ReadMode { 64, false },
        ReadMode { 1000, true }));

// A small file around one header; `header` holds the header's elements.
std::string saftWithHeader(const std::string& header, const std::string& root = "AuditFile")
{
    return "<?xml version=\"1.0\"?>\n<" + root + "><Header>" + header + "</Header><MasterFiles><Customers><Customer>"
        + "<CustomerID>K1</CustomerID></Customer></Customers></MasterFiles></" + root + ">";
}

// One header with the rows it must lead to. The content is a whole file and not just a header,
// because one case needs a header element whose own name is unusual.
struct HeaderCase {
    const char* what;
    std::string content;
    // When set, the company gets a number of its own, "0001" in a fresh database, in place of the
    // CompanyID or the fallback ident.
    bool uniqueCompanyIdent;
    // Algemeen's companyIdent, fiscalYear and companyName, the company address's
    // and the relation's companyIdent.
    std::vector<std::string> rows;
};

// GoogleTest finds this overload through the namespace of its argument, so it must stay in the
// namespace of HeaderCase. With it a failing case is shown by its description; without it the
// parameter would be printed as raw bytes.
void PrintTo(const HeaderCase& c, std::ostream* out)
{
    *out << c.what;
}

// Holds no state of its own; each case builds its FinancialImport inside the test body, so no rows
// pass from one case to the next.
class SaftHeader : public ::testing::TestWithParam<HeaderCase> { };

// The read must succeed in each case, also in the one that expects no rows at all: a header that
// is not recognised is not an error, it just stores nothing.
TEST_P(SaftHeader, SetsTheCompanyAndYearOfEveryRow)
{
    const HeaderCase& c = GetParam();
    FinancialImport import;
    const std::string file = import.writeInput("kop.xml", c.content);
    import::XmlImportOptions options;
    options.uniqueCompanyIdent = c.uniqueCompanyIdent;
    const Status read = import.read({ file }, "saft", options);
    ASSERT_TRUE(read.ok()) << read.error().message;
    // The letter in front tells which table a row came from: A for Algemeen, D for Adressen, R for
    // Relaties. A table without rows adds nothing to the union, so a missing "D" row in the
    // expectation also states that no address was stored.
    EXPECT_EQ(import.rows("SELECT 'A', companyIdent, fiscalYear, companyName FROM Algemeen UNION ALL "
                          "SELECT 'D', companyIdent, fiscalYear, custSupID FROM Adressen UNION ALL "
                          "SELECT 'R', companyIdent, fiscalYear, custSupID FROM Relaties"),
        c.rows);
}

// The rows also fix how a missing year looks: in the last case Algemeen gives NULL and the
// relation an empty text ("R|C1||CK1"). The company address has NULL as its year even where the
// header names one. A start date of 2022-07-01 gives the year 2022, and a CompanyID that follows
// the address still ends up on the address row.
INSTANTIATE_TEST_SUITE_P(Cases, SaftHeader,
    ::testing::Values(HeaderCase { "prefixed, plain and lower-case names; two years, the last wins",
                          saftWithHeader("<s:CompanyID>C1</s:CompanyID><FiscalYear>2023</FiscalYear>"
                                         "<periodstartyear>2024</periodstartyear><s:CompanyName>Één</s:CompanyName>"),
                          false, { "A|C1|2024|Één", "R|C1|2024|CK1" } },
        HeaderCase { "a name with two prefixes opens nothing",
            "<AuditFile><a:b:Header><CompanyID>C1</CompanyID></a:b:Header></AuditFile>", false, {} },
        HeaderCase { "a CompanyID of white space takes the fallback ident",
            saftWithHeader("<CompanyID>  </CompanyID><FiscalYear>2023</FiscalYear>"), false,
            { "A|ONB|2023|NULL", "R|ONB|2023|CK1" } },
        HeaderCase { "with an own number per company, whatever the CompanyID",
            saftWithHeader("<CompanyID>C1</CompanyID><FiscalYear>2023</FiscalYear>"), true,
            { "A|0001|2023|NULL", "R|0001|2023|CK1" } },
        HeaderCase { "no CompanyID with an own number per company",
            saftWithHeader("<FiscalYear>2023</FiscalYear><Address><City>Ede</City></Address>"), true,
            { "A|0001|2023|NULL", "D|0001|NULL|****", "R|0001|2023|CK1" } },
        HeaderCase { "a CompanyID after the company's address names the address too",
            saftWithHeader("<Company><Address><City>Ede</City></Address></Company><CompanyID>C1</CompanyID>"
                           "<StartDate>2022-07-01</StartDate>"),
            false, { "A|C1|2022|NULL", "D|C1|NULL|****", "R|C1|2022|CK1" } },
        HeaderCase { "a software company's name is replaced by the company's, not by the sender's",
            saftWithHeader("<CompanyID>C1</CompanyID><SoftwareCompanyName>Soft</SoftwareCompanyName>"
                           "<Company><Name>Eigen</Name></Company><AuditFileSender><Name>Ander</Name>"
                           "<TaxRegistrationNumber>X</TaxRegistrationNumber></AuditFileSender>"),
            false, { "A|C1|NULL|Eigen", "R|C1||CK1" } }));

// The root is compared without its prefix and without regard to case, but as a whole name:
// "n1:AuditFile" and "auditfile" are read, while "StandardAuditFile", which merely ends in the
// right name, is refused.
TEST(Saft, AWrongRootFailsTheFileNamingBothRoots)
{
    const struct {
        const char* root;
        bool fails;
    } cases[] = { { "Audit", true }, { "n1:Audit", true }, { "StandardAuditFile", true }, { "n1:AuditFile", false },
        { "auditfile", false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.root);
        // A new import for each root, so the count of relations below belongs to this file alone.
        FinancialImport import;
        const std::string file = import.writeInput("wortel.xml", saftWithHeader("<CompanyID>C1</CompanyID>", c.root));
        const Status read = import.read({ file }, "saft", {});
        // The file holds customer K1 whatever its root, so 0 shows that a refused file stored
        // nothing and 1 that an accepted one was really read.
        EXPECT_EQ(import.rows("SELECT count(*) FROM Relaties"), (std::vector<std::string> { c.fails ? "0" : "1" }));
        if (!c.fails) {
            EXPECT_TRUE(read.ok()) << read.error().message;
            continue;
        }
        // From here on the root is one that must fail. The error object is read below, so the test
        // stops if the read succeeded after all.
        ASSERT_FALSE(read.ok());
        // Format, not Parse: the XML itself is well-formed, it is the kind of document that is
        // refused. The truncated and broken files further down expect Parse.
        EXPECT_EQ(read.error().kind, ErrorKind::Format);
        // The message repeats the root as it is written in the file, prefix included, so
        // "n1:Audit" must not be shortened to "Audit".
        EXPECT_EQ(read.error().message,
            "Het hoofdelement van het bestand is <" + std::string(c.root)
                + ">; een SAF-T auditfile heeft als hoofdelement <AuditFile>.");
        EXPECT_EQ(read.error().file, file);
        EXPECT_EQ(read.error().line, 2);
        std::string report;
        for (const std::string& row : import.report())
            report += row + "\n";
        // None of the refused files contains this closing tag, so finding it in the report would
        // mean that the reader had put in text of its own.
        EXPECT_EQ(report.find("</auditfile>"), std::string::npos) << report;
    }
}

// Through the job: the file fails and the previous working database stays.
class SaftJob : public tallyrin::testing::PreviousDatabaseFixture {
protected:
    // GoogleTest calls just the most derived SetUp, so the base version has to be called from
    // here.
    void SetUp() override
    {
        // Connects the type code "saft" to the XML reader, so that a job can reach it. The import
        // options are derived from the request's options at each call, and the lambda captures
        // nothing, so it does not depend on the life of the fixture that registered it.
        ROZazude::registerReader("saft", [](ROZazude& engine, const ROZazude::ReadRequest& request, JobContext& job) {
            return import::ReadXAF3bf(engine, request, job, import::XmlImportOptions::of(request.options));
        });
        // Without this call the previous working database would not be prepared, and the checks
        // that it is untouched would have nothing to compare.
        PreviousDatabaseFixture::SetUp();
    }
};

// The same refusal as above, now seen from the outside: what the job reports, what becomes of the
// database and which rows reach the error report.
TEST_F(SaftJob, AWrongRootKeepsThePreviousWorkingDatabase)
{
    const std::filesystem::path file = m_dir.path() / "wortel.xml";
    tallyrin::testing::writeFile(file.string(),
        "<?xml version=\"1.0\"?>\n<Audit xmlns=\"urn:OECD:StandardAuditFile-Tax:NL_1.0\"><Header><CompanyID>C1"
        "</CompanyID></Header></Audit>");
    import::StatusJobProgress progress;
    const import::StatusJobResult result = import::runStatusJob(importOf({ file }), progress);
    // The job still takes the file for SAF-T although its root is wrong, so the refusal has to
    // come from the SAF-T reader.
    EXPECT_EQ(result.typeCode, "saft");
    EXPECT_EQ(progress.context.outcome(), JobOutcome::Failed);
    // Two separate checks: the job must say that it replaced nothing, and the old database must
    // really be as it was.
    EXPECT_EQ(result.databaseReplaced, false);
    EXPECT_EQ(oldDatabaseUntouched(), true);
    // The job hands its error rows back in the result; they have to be added to the error module
    // before sErrorData can show them.
    ErrorModule::AddERRORblock(result.errorRows);
    std::string report;
    for (const std::string& row : ErrorModule::sErrorData())
        report += row + "\n";
    EXPECT_NE(report.find("<Audit>; een SAF-T auditfile heeft als hoofdelement <AuditFile>."), std::string::npos)
        << report;
    EXPECT_NE(report.find("Regel / kolom              : 2    /   "), std::string::npos) << report;
    EXPECT_NE(report.find("Bestand               : wortel.xml"), std::string::npos) << report;
    EXPECT_NE(report.find("De import is niet voltooid."), std::string::npos) << report;
}

// A Norwegian cash-register SAF-T file: the company and its cash registers
// beside the header, no general ledger entries.
std::string cashRegisterSaft(const std::string& rootAttributes)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<auditfile" + rootAttributes
        + ">\n<header><fiscalYear>2023</fiscalYear><startDate>2023-01-01</startDate><endDate>2023-12-31</endDate>"
          "<curCode>NOK</curCode><softwareDesc>Kasse</softwareDesc><softwareVersion>1.0</softwareVersion>"
          "<softwareCompanyName>Kasseleverandør AS</softwareCompanyName><auditfileVersion>1.0</auditfileVersion>"
          "</header>\n<company><companyIdent>999999999</companyIdent><companyName>Butikk AS</companyName>"
          "<location><name>Butikk</name><cashregister><registerID>1</registerID></cashregister></location>"
          "</company></auditfile>";
}

// The kinds of SAF-T the reader does not read fail the file with a message that
// names the kind, and store nothing.
TEST(Saft, KindsThatAreNotReadFailTheFileNamingTheKind)
{
    const struct {
        const char* what;
        std::string text;
        const char* message;
        int line;
    } cases[] = {
        { "cash register by its namespace",
            cashRegisterSaft(" xmlns=\"urn:StandardAuditFile-Taxation-CashRegister:NO\""),
            "Het bestand is een SAF-T kassabestand (SAF-T Cash Register, namespace "
            "urn:StandardAuditFile-Taxation-CashRegister:NO); alleen de financiële SAF-T auditfile (met grootboek en "
            "journaalposten) wordt ingelezen.",
            2 },
        { "cash register by its layout", cashRegisterSaft(" xmlns=\"urn:StandardAuditFile-Taxation:X\""),
            "Het bestand is een SAF-T kassabestand (SAF-T Cash Register, element <company> in <AuditFile>); alleen de "
            "financiële SAF-T auditfile (met grootboek en journaalposten) wordt ingelezen.",
            4 },
        { "invoicing only",
            "<?xml version=\"1.0\"?>\n<AuditFile xmlns=\"urn:OECD:StandardAuditFile-Tax:PT_1.04_01\"><Header>"
            "<AuditFileVersion>1.04_01</AuditFileVersion><CompanyID>C1</CompanyID>\n<TaxAccountingBasis>F"
            "</TaxAccountingBasis></Header><SourceDocuments/></AuditFile>",
            "Het bestand is een SAF-T facturatiebestand (SAF-T PT met TaxAccountingBasis \"F\": facturen, "
            "ontvangstbewijzen of vervoersdocumenten zonder grootboek); alleen de financiële SAF-T auditfile (met "
            "grootboek en journaalposten) wordt ingelezen.",
            3 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FinancialImport import;
        const std::string file = import.writeInput("soort.xml", c.text);
        const Status read = import.read({ file }, "saft", {});
        // Guards the reads of the error below and ends the whole test, so the kinds after a
        // wrongly accepted file are not tried in that run.
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error().kind, ErrorKind::Format);
        EXPECT_EQ(read.error().message, c.message);
        EXPECT_EQ(read.error().line, c.line);
        EXPECT_EQ(import.rows("SELECT (SELECT count(*) FROM Algemeen) + (SELECT count(*) FROM Adressen)"),
            (std::vector<std::string> { "0" }));
    }
    // Accounting and accounting with invoicing are read; so is a basis "F" in
    // another country's SAF-T, where the element means something else.
    const struct {
        // Basis and namespace are tested as a pair, because "F" is refused with the Portuguese
        // namespace and accepted with the general one.
        const char* basis;
        const char* ns;
    } read[] = { { "C", "urn:OECD:StandardAuditFile-Tax:PT_1.04_01" },
        { "I", "urn:OECD:StandardAuditFile-Tax:PT_1.04_01" }, { "F", "urn:OECD:StandardAuditFile-Tax:1.00" } };
    for (const auto& [basis, ns] : read) {
        FinancialImport import;
        std::string text = saftWithHeader(
            std::string("<CompanyID>C1</CompanyID><TaxAccountingBasis>") + basis + "</TaxAccountingBasis>");
        // 11 is the length of "<AuditFile>". The closing tag has a slash after its bracket and
        // does not match, so just the opening tag gets the namespace.
        text.replace(text.find("<AuditFile>"), 11, std::string("<AuditFile xmlns=\"") + ns + "\">");
        const std::string file = import.writeInput("soort.xml", text);
        const Status status = import.read({ file }, "saft", {});
        EXPECT_TRUE(status.ok()) << basis << ": " << status.error().message;
        // Customer K1 from saftWithHeader must be stored, which shows that the file was read and
        // not just let through.
        EXPECT_EQ(import.rows("SELECT count(*) FROM Relaties"), (std::vector<std::string> { "1" }));
    }
}

// Here the root name is accepted and the namespace leads to the refusal, so this covers a file
// that fails at a later check than the wrong root does.
TEST_F(SaftJob, ACashRegisterFileKeepsThePreviousWorkingDatabase)
{
    const std::filesystem::path file = m_dir.path() / "kasse.xml";
    tallyrin::testing::writeFile(
        file.string(), cashRegisterSaft(" xmlns=\"urn:StandardAuditFile-Taxation-CashRegister:NO\""));
    import::StatusJobProgress progress;
    const import::StatusJobResult result = import::runStatusJob(importOf({ file }), progress);
    EXPECT_EQ(result.typeCode, "saft");
    EXPECT_EQ(progress.context.outcome(), JobOutcome::Failed);
    EXPECT_EQ(result.databaseReplaced, false);
    EXPECT_EQ(oldDatabaseUntouched(), true);
    ErrorModule::AddERRORblock(result.errorRows);
    std::string report;
    for (const std::string& row : ErrorModule::sErrorData())
        report += row + "\n";
    // Matches just the start of the message, up to the namespace; the complete text is compared in
    // the test that reads the file directly.
    EXPECT_NE(report.find("Het bestand is een SAF-T kassabestand (SAF-T Cash Register, namespace "
                          "urn:StandardAuditFile-Taxation-CashRegister:NO)"),
        std::string::npos)
        << report;
    EXPECT_NE(report.find("De import is niet voltooid."), std::string::npos) << report;
}

// Master-file rules on small files: each case gives the master files' body
// and the rows of one query.
struct MasterCase {
    // Shown by PrintTo when the case fails, so it should state the rule and not the data.
    const char* what;
    // Placed directly inside MasterFiles, without the Customers or Suppliers element around it;
    // the reader takes the relations there as well.
    std::string body;
    const char* sql;
    std::vector<std::string> rows;
    // Last and with a default, so that the cases that do not use the option can leave it out.
    bool deleteSpecial = false;
};

void PrintTo(const MasterCase& c, std::ostream* out)
{
    *out << c.what;
}

class SaftMasterFiles : public ::testing::TestWithParam<MasterCase> { };

// The header is the same for each case, so the rows differ through the body and the option alone.
// The read must succeed also where a relation is refused.
TEST_P(SaftMasterFiles, StoreTheRowsOfTheRules)
{
    const MasterCase& c = GetParam();
    FinancialImport import;
    const std::string file = import.writeInput("stam.xml",
        "<AuditFile><Header><CompanyID>C1</CompanyID><FiscalYear>2023</FiscalYear></Header><MasterFiles>" + c.body
            + "</MasterFiles></AuditFile>");
    import::XmlImportOptions options;
    options.deleteSpecial = c.deleteSpecial;
    const Status read = import.read({ file }, "saft", options);
    ASSERT_TRUE(read.ok()) << read.error().message;
    EXPECT_EQ(import.rows(c.sql), c.rows);
}

// The letter before an id comes from the enclosing element and not from the id's own tag:
// SupplierID " 9 " inside a Customer becomes "C9". It also keeps customer 1 and supplier 1 apart,
// so three relations with one repeat leave two rows, C1 and S1. A relation without any id gets an
// empty text and not a lone "C".
INSTANTIATE_TEST_SUITE_P(Cases, SaftMasterFiles,
    ::testing::Values(
        MasterCase { "address types; an address without type is a street address",
            "<Customer><CustomerID>1</CustomerID><Address><AddressType>streetaddress</AddressType></Address>"
            "<BillingAddress><AddressType>Billing</AddressType></BillingAddress></Customer>"
            "<Supplier><SupplierID>2</SupplierID><Address><City>X</City></Address></Supplier>",
            "SELECT custSupID, ADRESsoort FROM Adressen ORDER BY rowid", { "C1|S", "C1|P", "S2|S" } },
        MasterCase { "a SupplierID inside a Customer gives a customer's id; two waiting bank accounts",
            "<Customer><BankAccount><IBANNumber>A</IBANNumber></BankAccount><BankAccount><BankAccountNumber>B"
            "</BankAccountNumber></BankAccount><SupplierID> 9 </SupplierID></Customer>",
            "SELECT custSupID, bankAccNr FROM Bankrekeningen ORDER BY rowid", { "C9|A", "C9|B" } },
        MasterCase { "a relation without id stores its waiting address with an empty id",
            "<Customer><Name>N</Name><Address><City>X</City></Address></Customer>",
            "SELECT custSupID, city FROM Adressen", { "|X" } },
        MasterCase { "a first name alone is the contact; a Contact text wins over the names",
            "<Customer><CustomerID>1</CustomerID><FirstName>Jan</FirstName></Customer>"
            "<Customer><CustomerID>2</CustomerID><Contact>Balie</Contact><LastName>Bos</LastName></Customer>",
            "SELECT custSupID, contact FROM Relaties ORDER BY rowid", { "C1|Jan", "C2|Balie" } },
        MasterCase { "a repeated customer id is refused",
            "<Customer><CustomerID>1</CustomerID></Customer><Customer><CustomerID>1</CustomerID></Customer>"
            "<Supplier><SupplierID>1</SupplierID></Supplier>",
            "SELECT count(*) FROM Relaties", { "2" } },
        MasterCase { "the option to delete special characters leaves the texts as they are",
            "<Customer><CustomerID>K/1</CustomerID><Name>A?B#C\\D*E</Name></Customer>",
            "SELECT custSupID, custSupName FROM Relaties", { "CK/1|A?B#C\\D*E" }, true }));

// Ten customers with ids i % 7 give 0 to 6 and then 0, 1 and 2 again: 7 are stored and 3 refused.
// The five suppliers are all new, because their ids carry another letter. That makes 15 relations
// counted and 7 + 5 = 12 rows stored.
TEST(Saft, ProgressCountsEveryRelationStoredOrRefused)
{
    FinancialImport import;
    std::string body;
    for (int i = 0; i < 10; ++i)
        body += "<Customer><CustomerID>" + std::to_string(i % 7) + "</CustomerID></Customer>";
    for (int i = 0; i < 5; ++i)
        body += "<Supplier><SupplierID>" + std::to_string(i) + "</SupplierID></Supplier>";
    const std::string file
        = import.writeInput("stam.xml", "<AuditFile><MasterFiles>" + body + "</MasterFiles></AuditFile>");
    ASSERT_TRUE(import.read({ file }, "saft", {}).ok());
    EXPECT_EQ(import.job().current.load(), 15);
    // The file has no transactions, so the relations are the last stage that sets the status.
    EXPECT_EQ(import.job().status.get(), "REL");
    EXPECT_EQ(import.rows("SELECT count(*) FROM Relaties"), (std::vector<std::string> { "12" }));
}

// Line rules on small files: each case gives one transaction's body.
struct LineCase {
    const char* what;
    // One or more whole Transaction elements, placed in a single journal J.
    std::string transactions;
    // amnt, amntTp, custSupID and vatAmntTp of each line; the tax details' nr.
    std::vector<std::string> lines;
    // One row per tax detail, as transaction number and line number; "T1|" is a detail of T1 whose
    // line number was not yet known.
    std::vector<std::string> taxDetails;
};

void PrintTo(const LineCase& c, std::ostream* out)
{
    *out << c.what;
}

class SaftLines : public ::testing::TestWithParam<LineCase> { };

// The file has no header and no master files, so this also shows that the entries can be read
// without them.
TEST_P(SaftLines, TakeAmountSideAndRelation)
{
    const LineCase& c = GetParam();
    FinancialImport import;
    const std::string file = import.writeInput("regels.xml",
        "<AuditFile><GeneralLedgerEntries><NumberOfEntries>x</NumberOfEntries><Journal><JournalID>J</JournalID>"
            + c.transactions + "</Journal></GeneralLedgerEntries></AuditFile>");
    const Status read = import.read({ file }, "saft", {});
    ASSERT_TRUE(read.ok()) << read.error().message;
    EXPECT_EQ(import.rows("SELECT amnt, amntTp, custSupID, vatAmntTp FROM Transactieregels ORDER BY rowid"), c.lines);
    EXPECT_EQ(import.rows("SELECT Trnr, nr FROM BTWdetails ORDER BY rowid"), c.taxDetails);
    // The announced number of entries is "x", which is no number; the total then stays 0 and the
    // import goes on.
    EXPECT_EQ(import.job().total.load(), 0);
}

// The order of elements inside a line counts. In the second case the tax comes before both the
// RecordID and the credit, so the detail has no line number and vatAmntTp is an empty text, while
// the line without tax has NULL. In the third, SupplierID follows CustomerID and gives "S5", and
// the tax amount inside currency takes the side D of the debit before it, without adding a tax
// detail.
INSTANTIATE_TEST_SUITE_P(Cases, SaftLines,
    ::testing::Values(
        LineCase { "a credit of 0 or 0.0 is a credit of that text; of nothing keeps the side",
            "<Transaction><Line><CreditAmount>0</CreditAmount></Line><Line><CreditAmount>0.0</CreditAmount></Line>"
            "<Line><DebitAmount>5</DebitAmount><CreditAmount></CreditAmount></Line></Transaction>",
            { "0.0|C|NULL|NULL", "0.0|C|NULL|NULL", "5.0|D|NULL|NULL" }, {} },
        LineCase { "a credit line's tax is a credit; a tax detail before the line's RecordID has no record id",
            "<Transaction><TransactionID>T1</TransactionID><Line><RecordID>1</RecordID><CreditAmount>10"
            "</CreditAmount></Line><Line><TaxInformation><Amount>2</Amount></TaxInformation><RecordID>2</RecordID>"
            "<CreditAmount>8</CreditAmount></Line></Transaction>",
            { "10.0|C|NULL|NULL", "8.0|C|NULL|" }, { "T1|" } },
        LineCase { "a customer id and a supplier id: the last one wins, trimmed",
            "<Transaction><Line><CustomerID> 4 </CustomerID><SupplierID>\t5 </SupplierID><DebitAmount>"
            "<Amount>1</Amount></DebitAmount><currency><TaxCode>H</TaxCode><Amount>3</Amount></currency></Line>"
            "</Transaction>",
            { "1.0|D|S5|D" }, {} },
        LineCase { "the tax detail of a transaction without number",
            "<Transaction><Line><DebitAmount>1</DebitAmount><TaxInformation><TaxCode>H</TaxCode></TaxInformation>"
            "</Line></Transaction>",
            { "1.0|D|NULL|NULL" }, { "|" } }));

// The customer fills an id and two names just before a transaction that has no number, period or
// date. The expected "||" is three empty texts, so a value left over from the customer would show
// up between the bars.
TEST(Saft, NothingCarriesFromTheMasterFilesIntoTheFirstTransaction)
{
    FinancialImport import;
    const std::string file = import.writeInput("a.xml",
        "<AuditFile><MasterFiles><Customer><CustomerID>K1</CustomerID><FirstName>A</FirstName><LastName>B"
        "</LastName></Customer></MasterFiles><GeneralLedgerEntries><Journal><JournalID>J</JournalID><Transaction>"
        "<Line><AccountID>1</AccountID></Line></Transaction></Journal></GeneralLedgerEntries></AuditFile>");
    ASSERT_TRUE(import.read({ file }, "saft", {}).ok());
    EXPECT_EQ(
        import.rows("SELECT Trnr, periodNumber, trDt FROM Transactieregels"), (std::vector<std::string> { "||" }));
}

// Files that fail leave nothing of themselves.
struct FailureCase {
    // Each case is a file that breaks off or turns invalid after a good beginning, so that there
    // is something to roll back.
    const char* what;
    std::string content;
    // Chosen together with the content: it decides how much of the file has been handled before
    // the error is met.
    std::size_t chunkSize;
};

void PrintTo(const FailureCase& c, std::ostream* out)
{
    *out << c.what;
}

class SaftFailures : public ::testing::TestWithParam<FailureCase> { };

// The error must name the file and the report must not be empty, so the user is told about the
// failure even though no rows are left to show it.
TEST_P(SaftFailures, RollTheFileBackAndReport)
{
    const FailureCase& c = GetParam();
    FinancialImport import;
    const std::string file = import.writeInput("fout.xml", c.content);
    import::XmlImportOptions options;
    options.chunkSize = c.chunkSize;
    const Status read = import.read({ file }, "saft", options);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().kind, ErrorKind::Parse);
    EXPECT_EQ(read.error().file, file);
    EXPECT_FALSE(import.report().empty());
    // The tables cover header, master files and lines, so a roll-back that missed one part of the
    // file is seen; the table's name is added to the failure text.
    for (const char* table : { "Algemeen", "Adressen", "Relaties", "Grootboek", "Dagboek", "Transactieregels" })
        EXPECT_EQ(import.rows(std::string("SELECT count(*) FROM ") + table), (std::vector<std::string> { "0" }))
            << table;
}

// Reads the fixture anew at each call. It is used while the parameters are built, before any test
// body runs, so it cannot depend on a fixture class.
std::string sample()
{
    return tallyrin::testing::fixtureText("saft/saft_sample.xml");
}

// With chunks of 2048 the second chunk covers offsets 2048 to 4095, so the bad tag at offset 3000
// is met when a whole chunk has already gone through. An attribute without a value is not
// well-formed XML. The second file stops just before the journal's closing tag, leaving elements
// open. The sample must keep the n1 prefix: if the tag were not found, substr would return the
// whole file and the read would succeed.
INSTANTIATE_TEST_SUITE_P(Files, SaftFailures,
    ::testing::Values(FailureCase { "a bad tag in the second chunk",
                          sample().substr(0, 3000) + "<bad tag>" + sample().substr(3000), 2048 },
        FailureCase { "a truncated file", sample().substr(0, sample().find("</n1:Journal>")), 4096 }));

} // namespace

} // namespace saft_import_test
