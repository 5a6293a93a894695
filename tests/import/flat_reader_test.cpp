/*
 * Reads fixed-width audit files through ReadADF into a new SQLite database and compares the stored
 * rows, job counters and error report with expected values. FlatReaderTest holds the engine,
 * options and job; a test writes a file from flatHeader() and flatTransaction() lines, passes it
 * to read() and queries the result with rows(). Afterwards read() also adds the report blocks,
 * which ReadADF leaves to its caller. Options, job and database carry over between reads in one
 * test, so freshDatabase() is called where earlier rows would disturb the next check. The last
 * test goes through runStatusJob instead.
 */
#include "import/flat_reader.h"

#include "core/error_report.h"
#include "core/flat_values.h"
#include "core/job_context.h"
#include "database/conversion_engine.h"
#include "import/status_job.h"
#include "platform/sqlite.h"
#include "support/flat_lines.h"
#include "support/temp_dir.h"
#include "support/writable_database.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace tallyrin;
using namespace tallyrin::import;
using tallyrin::testing::FlatHeader;
using tallyrin::testing::flatHeader;
using tallyrin::testing::FlatTransaction;
using tallyrin::testing::flatTransaction;
namespace fs = std::filesystem;

namespace {

using Rows = std::vector<std::vector<std::string>>;

// A complete header that tests copy and change where needed. The year 2023 gives the stored start
// and end dates 2023-01-01 and 2023-12-31. The count of 3 becomes the job's total and need not
// match the number of lines in the file.
FlatHeader standardHeader()
{
    FlatHeader h;
    h.software = "Boekhoud 5.2";
    h.company = "ACME";
    h.year = "2023";
    h.taxId = "NL001234567B01";
    h.name = "Acme Handel B.V.";
    h.street = "Dorpsstraat 12";
    h.city = "Utrecht";
    h.count = "3";
    h.created = "01-07-2023";
    return h;
}

// A complete transaction line with both amounts filled, so it stores 100,00 - 25,50 = 74.5 on side
// D. The kind "cred" gives relation type S and, with addRelationType, the id S1001. The account
// kind "w&v" is stored as P, the tax number "NL 123.456" as NL123456 and "Nederland" as NL. Many
// expected rows below rest on these values, so a change here means changing those too.
FlatTransaction standardLine()
{
    FlatTransaction t;
    t.jrnID = "MEM";
    t.jrnDesc = "Memoriaal";
    t.period = "3";
    t.trnr = "1001";
    t.nr = "1";
    t.trDt = "15-03-2023";
    t.accID = "8000";
    t.accKind = "w&v";
    t.leadCode = "WOmz";
    t.accDesc = "Omzet";
    t.effDate = "16-03-2023";
    t.docRef = "F-17";
    t.costID = "KP1";
    t.projID = "PR1";
    t.prodID = "ART9";
    t.desc = "Verkoop";
    t.debit = "100,00";
    t.credit = "25,50";
    t.vatID = "H";
    t.curCode = "EUR";
    t.rate = "1,000000";
    t.custSupID = "1001";
    t.relKind = "cred";
    t.taxId = "NL 123.456";
    t.relName = "Leverancier";
    t.street = "Kade 1";
    t.postalCode = "1234 AB";
    t.city = "Gouda";
    t.country = "Nederland";
    return t;
}

class FlatReaderTest : public ::testing::Test {
protected:
    // ErrorModule keeps its rows and bIsError in static state that outlives a test, so they are
    // cleared first. The software name set here returns in the head of the report blocks that
    // tests compare.
    void SetUp() override
    {
        ErrorModule::ResetERROR();
        m_engine.software = "Boekhoud";
        freshDatabase();
    }

    // Points the engine at a new numbered file, data1.sqlite first, and leaves earlier databases
    // in the directory. A failed ASSERT_TRUE leaves only this function, not the test that called
    // it.
    void freshDatabase()
    {
        ++m_databases;
        m_engine.fDatabase = m_dir.path() / ("data" + std::to_string(m_databases) + ".sqlite");
        ASSERT_TRUE(m_engine.CreateDatabase(false).ok());
    }

    fs::path file(const std::string& name, const std::vector<std::string>& lines, const std::string& end = "\r\n")
    {
        std::string content;
        for (const std::string& line : lines)
            content += line + end;
        const fs::path path = m_dir.path() / name;
        tallyrin::testing::writeFile(path.string(), content);
        return path;
    }

    // Reads the files in one call, after clearing the warnings and error rows of an earlier read
    // so that they are not reported twice. Rows already in ErrorModule stay, and so do m_job and
    // the options, except addRelationType, which every call sets. A test that reads twice builds
    // on what is left unless it resets it.
    Status read(const std::vector<fs::path>& files, bool addRelationType = false)
    {
        m_engine.fAuditfileIN = files;
        m_options.addRelationType = addRelationType;
        m_engine.valueWarnings.clear();
        m_engine.errorRows.clear();
        const Status status = ReadADF(m_engine, m_options, m_job);
        // What the job adds when the reader returns.
        const ErrorModule::BlockHead head { true, "10", m_engine.software };
        // Order matters to the tests that compare the end of the report: the reader's own rows
        // come first, then either the failure block or one warning block for each file with
        // warnings. A cancelled read gets neither. head supplies the opening rows of such a block,
        // "READ, ADFTYPE : 10" and the software name.
        ErrorModule::AddERRORblock(m_engine.errorRows);
        if (!status.ok() && status.error().kind != ErrorKind::Cancelled)
            ErrorModule::AddERRORblock(ErrorModule::failureBlock(status.error(), head));
        if (status.ok()) {
            for (const ValueWarnings::File& warned : m_engine.valueWarnings.files())
                ErrorModule::AddERRORblock(ErrorModule::warningBlock(warned, head));
        }
        return status;
    }

    // Opens the database anew for each query, so it sees what the reader has committed and not the
    // rows of an open transaction. NULL becomes "<NULL>" to keep it apart from an empty string, as
    // both occur in expected rows. SQL that does not prepare fails the test and gives no rows.
    Rows rows(const std::string& sql) const
    {
        auto db = sqlite::Database::openReadOnly(m_engine.fDatabase.string());
        EXPECT_TRUE(db.ok());
        Rows result;
        auto statement = db->prepare(sql);
        EXPECT_TRUE(statement.ok()) << sql;
        if (!statement)
            return result;
        while (statement->step()) {
            std::vector<std::string> row;
            for (int i = 0; i < statement->columnCount(); ++i)
                row.push_back(statement->isNull(i) ? "<NULL>" : statement->text(i));
            result.push_back(row);
        }
        return result;
    }

    std::string count(const std::string& table) const { return rows("SELECT count(*) FROM " + table)[0][0]; }

    static std::string report()
    {
        std::string text;
        for (const std::string& row : ErrorModule::sErrorData())
            text += row + "\n";
        return text;
    }

    tallyrin::testing::TempDir m_dir;
    ROZazude m_engine;
    ROZazude::ReadOptions m_options;
    JobContext m_job;
    int m_databases = 0;
};

} // namespace

TEST_F(FlatReaderTest, HeaderBecomesGeneralDataAndOwnAddress)
{
    ASSERT_TRUE(read({ file("admin.adf", { flatHeader(standardHeader()) }) }).ok());

    EXPECT_EQ(rows("SELECT ADFtype, sourceFileName, softwareDesc, companyIdent, fiscalYear, startDate, endDate, "
                   "taxRegIdent, companyName, dateCreated, curCode, softwareVersion FROM Algemeen"),
        (Rows { { "1.0", "admin.adf", "Boekhoud 5.2", "ACME", "2023", "2023-01-01", "2023-12-31", "NL001234567B01",
            "Acme Handel B.V.", "2023-07-01", "EUR", "<NULL>" } }));
    // The administration's own address is stored under the id **** with fiscalYear NULL, whereas
    // an address from a transaction line gets the year of the file.
    EXPECT_EQ(
        rows("SELECT custSupID, ADRESsoort, ADRESstatus, streetname, city, companyIdent, fiscalYear FROM Adressen"),
        (Rows { { "****", "S", "C", "Dorpsstraat 12", "Utrecht", "ACME", "<NULL>" } }));
    // The 3 comes from the header's count field, as this file has no transaction line at all.
    EXPECT_EQ(m_job.total.load(), 3);
    EXPECT_EQ(m_job.status.get(), "REL");
    // A header alone stores no lines and no master data.
    for (const char* table : { "Transactieregels", "Grootboek", "Dagboek", "Relaties" })
        EXPECT_EQ(count(table), "0") << table;
    EXPECT_EQ(ErrorModule::bIsError.load(), false);
    // The reader leaves the job's outcome to its worker.
    EXPECT_EQ(m_job.finished(), false);
}

// A blank company is stored as ONB, and "2023-2024" counts as 2023. For "23/24" the general data
// get NULL for the year and both dates, but transaction and account rows get an empty string,
// which is why lineYear is kept apart from general. An address row needs a street or a city: with
// only a city the street is stored empty, with neither there is no row.
TEST_F(FlatReaderTest, HeaderVariants)
{
    const struct {
        const char* name;
        FlatHeader header;
        Rows general; // companyIdent, fiscalYear, startDate, endDate
        Rows address; // streetname, city
        std::string lineYear;
    } cases[] = {
        { "lower-case identification and blank company",
            [] {
                auto h = standardHeader();
                h.identification = "clair1.00.00";
                h.company = "";
                return h;
            }(),
            { { "ONB", "2023", "2023-01-01", "2023-12-31" } }, { { "Dorpsstraat 12", "Utrecht" } }, "2023" },
        { "year over two years",
            [] {
                auto h = standardHeader();
                h.year = "2023-2024";
                return h;
            }(),
            { { "ACME", "2023", "2023-01-01", "2023-12-31" } }, { { "Dorpsstraat 12", "Utrecht" } }, "2023" },
        { "year that is no number",
            [] {
                auto h = standardHeader();
                h.year = "23/24";
                return h;
            }(),
            { { "ACME", "<NULL>", "<NULL>", "<NULL>" } }, { { "Dorpsstraat 12", "Utrecht" } }, "" },
        { "city without street",
            [] {
                auto h = standardHeader();
                h.street = "";
                return h;
            }(),
            { { "ACME", "2023", "2023-01-01", "2023-12-31" } }, { { "", "Utrecht" } }, "2023" },
        { "no address",
            [] {
                auto h = standardHeader();
                h.street = "";
                h.city = "";
                return h;
            }(),
            { { "ACME", "2023", "2023-01-01", "2023-12-31" } }, {}, "2023" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshDatabase();
        ASSERT_TRUE(read({ file("v.adf", { flatHeader(c.header), flatTransaction(standardLine()) }) }).ok());
        EXPECT_EQ(rows("SELECT companyIdent, fiscalYear, startDate, endDate FROM Algemeen"), c.general);
        EXPECT_EQ(rows("SELECT streetname, city FROM Adressen WHERE custSupID = '****'"), c.address);
        EXPECT_EQ(rows("SELECT fiscalYear FROM Transactieregels"), (Rows { { c.lineYear } }));
        EXPECT_EQ(rows("SELECT fiscalYear FROM Grootboek"), (Rows { { c.lineYear } }));
    }
}

// The first text is one character shorter than an identification such as clair1.00.00, the second
// differs in its first letter. Either must leave nothing stored, though a valid transaction line
// follows. Both cases use the same database, so the counts of the second would also show anything
// left by the first.
TEST_F(FlatReaderTest, FileWithoutIdentificationStoresNothing)
{
    for (const std::string& first : { std::string("CLAIR1.00.0"), std::string("XLAIR1.00.00 Boekhoud") }) {
        SCOPED_TRACE(first);
        const Status status = read({ file("x.adf", { first, flatTransaction(standardLine()) }) });
        ASSERT_EQ(status.ok(), false);
        EXPECT_EQ(status.error().kind, ErrorKind::Format);
        EXPECT_EQ(status.error().file, (m_dir.path() / "x.adf").string());
        EXPECT_EQ(count("Algemeen"), "0");
        EXPECT_EQ(count("Transactieregels"), "0");
    }
}

// By default period 3 gets a leading zero; dates turn into year-month-day and the amount is stored
// as a real, not as text. projID is expected to be NULL although the line has PR1, while prodID
// keeps ART9. custSupID has no letter in front because read() leaves addRelationType off by
// default.
TEST_F(FlatReaderTest, TransactionLineBecomesOneRow)
{
    ASSERT_TRUE(read({ file("a.adf", { flatHeader(standardHeader()), flatTransaction(standardLine()) }) }).ok());
    EXPECT_EQ(rows("SELECT jrnID, Trnr, periodNumber, trDt, sourceID, userID, nr, accID, effDate, docRef, costID, "
                   "prodID, projID, \"desc\", curCode, vatID, custSupID, amnt, amntTp, amntOriginalSign, "
                   "companyIdent, fiscalYear, typeof(amnt) FROM Transactieregels"),
        (Rows { { "MEM", "1001", "03", "2023-03-15", "", "", "1", "8000", "2023-03-16", "F-17", "KP1", "ART9", "<NULL>",
            "Verkoop", "EUR", "H", "1001", "74.5", "D", "P", "ACME", "2023", "real" } }));
    EXPECT_EQ(m_job.current.load(), 1);

    // Without the period option the period is taken as it stands.
    freshDatabase();
    m_options.periodPrefix = false;
    ASSERT_TRUE(read({ file("b.adf", { flatHeader(standardHeader()), flatTransaction(standardLine()) }) }).ok());
    EXPECT_EQ(rows("SELECT periodNumber FROM Transactieregels"), (Rows { { "3" } }));
}

// A single separator is the decimal sign whatever the number of digits after it, so 12,345 becomes
// 12.345. With two kinds the last one is, so 1.234,56 and 1,234.56 both become 1234.56. Digits
// without a separator end in two decimals: 123456 becomes 1234.56. The stored amount has no sign:
// a negative difference goes to side C, zero to side D, so 0,10 - 0,30 gives 0.2 and C.
TEST_F(FlatReaderTest, AmountIsDebitMinusCredit)
{
    const struct {
        std::string debit, credit, amount, side;
    } cases[] = {
        { "100,00", "25,50", "74.5", "D" },
        { "", "1.234,56", "1234.56", "C" },
        { "12,50", "12,50", "0.0", "D" },
        { "123456", "", "1234.56", "D" },
        { "-250,00", "", "250.0", "C" },
        { "1,234.56", "", "1234.56", "D" },
        { "1.2345", "", "1.2345", "D" },
        { "", "", "0.0", "D" },
        { "0,10", "0,30", "0.2", "C" },
        { "99.99", "100,00", "0.01", "C" },
        { "0012,30", "", "12.3", "D" },
        { "1234567890,12", "", "1234567890.12", "D" },
        { "12345678901,23", "0,01", "12345678901.22", "D" },
        { "12,5", "", "12.5", "D" },
        { "12,345", "", "12.345", "D" },
    };
    std::vector<std::string> lines { flatHeader(standardHeader()) };
    for (const auto& c : cases) {
        FlatTransaction t = standardLine();
        t.debit = c.debit;
        t.credit = c.credit;
        lines.push_back(flatTransaction(t));
    }
    ASSERT_TRUE(read({ file("amounts.adf", lines) }).ok());
    const Rows stored = rows("SELECT amnt, amntTp FROM Transactieregels ORDER BY rowid");
    ASSERT_EQ(stored.size(), std::size(cases));
    for (std::size_t i = 0; i < stored.size(); ++i) {
        SCOPED_TRACE(cases[i].debit + " / " + cases[i].credit);
        // The text must match exactly. Plain subtraction of doubles would make 99.99 - 100,00
        // about -0.010000000000005, so the stored difference has to be free of such remains.
        EXPECT_EQ(stored[i], (std::vector<std::string> { cases[i].amount, cases[i].side }));
    }
}

TEST_F(FlatReaderTest, ManyAccountsAndRelationsAreStoredOnceInTheOrderFirstNamed)
{
    std::vector<std::string> lines { flatHeader(standardHeader()) };
    std::vector<std::string> accounts;
    std::vector<std::string> relations;
    // The multipliers share no factor with 250 and 400, so the ids run through all 250 accounts
    // and 400 relations in a scattered order: accounts 1000, 1169, 1088 and relations 5000, 5329,
    // 5258 come first. In 600 lines every account returns at least once and 200 relations return,
    // which tests both the order of first use and the removal of duplicates.
    for (int i = 0; i < 600; ++i) {
        FlatTransaction t = standardLine();
        t.accID = std::to_string(1000 + (i * 7919) % 250);
        t.custSupID = std::to_string(5000 + (i * 104729) % 400);
        if (std::find(accounts.begin(), accounts.end(), t.accID) == accounts.end())
            accounts.push_back(t.accID);
        if (std::find(relations.begin(), relations.end(), "S" + t.custSupID) == relations.end())
            relations.push_back("S" + t.custSupID);
        lines.push_back(flatTransaction(t));
    }
    ASSERT_TRUE(read({ file("many.adf", lines) }, true).ok());
    Rows expectedAccounts;
    for (const std::string& a : accounts)
        expectedAccounts.push_back({ a });
    Rows expectedRelations;
    for (const std::string& r : relations)
        expectedRelations.push_back({ r });
    EXPECT_EQ(rows("SELECT accID FROM Grootboek ORDER BY rowid"), expectedAccounts);
    EXPECT_EQ(rows("SELECT custSupID FROM Relaties ORDER BY rowid"), expectedRelations);
    EXPECT_EQ(rows("SELECT count(*) FROM Transactieregels"), (Rows { { "600" } }));
}

// Accounts, journals and relations get one row each, with the texts of the first line that names
// them, so "Andere omschrijving" and "Andere naam" are not stored. A relation is recognised by its
// id in the file, before the letter is added: C1001 on the second line adds no row next to S1001.
// Known account kinds become B, P or M, and an unknown one such as "vreem" is stored as it stands.
TEST_F(FlatReaderTest, MasterDataComesFromTheFirstLineThatNamesIt)
{
    FlatTransaction first = standardLine();
    FlatTransaction second = standardLine();
    second.accDesc = "Andere omschrijving";
    second.relName = "Andere naam";
    second.relKind = "deb"; // the line keeps its own letter, the relation that of its first line
    FlatTransaction blankJournal = standardLine();
    blankJournal.jrnID = "";
    blankJournal.jrnDesc = "";
    blankJournal.accID = "1000";
    blankJournal.accKind = "balan";
    blankJournal.custSupID = "";
    blankJournal.relKind = "deb";
    // Both lines without a journal id fall under UNKNOWN, which has one row and a fixed
    // description, so "Iets anders" is not stored. Account 0400 shows that ids are kept as text,
    // with their leading zero.
    FlatTransaction blankAgain = blankJournal;
    blankAgain.jrnDesc = "Iets anders";
    blankAgain.accID = "0400";
    blankAgain.accKind = "m";
    FlatTransaction odd = standardLine();
    odd.jrnID = "BNK";
    odd.jrnDesc = "ING zakelijk";
    odd.accID = "9999";
    odd.accKind = "vreem";
    odd.custSupID = "2002";
    odd.relKind = "deb";
    odd.taxId = "";
    odd.country = "";

    ASSERT_TRUE(read({ file("m.adf",
                         { flatHeader(standardHeader()), flatTransaction(first), flatTransaction(second),
                             flatTransaction(blankJournal), flatTransaction(blankAgain), flatTransaction(odd) }) },
        true)
                    .ok());

    EXPECT_EQ(rows("SELECT jrnID, custSupID FROM Transactieregels ORDER BY rowid"),
        (Rows { { "MEM", "S1001" }, { "MEM", "C1001" }, { "UNKNOWN", "" }, { "UNKNOWN", "" }, { "BNK", "C2002" } }));
    EXPECT_EQ(rows("SELECT accID, accDesc, accTp, leadCode, companyIdent, fiscalYear FROM Grootboek ORDER BY rowid"),
        (Rows { { "8000", "Omzet", "P", "WOmz", "ACME", "2023" }, { "1000", "Omzet", "B", "WOmz", "ACME", "2023" },
            { "0400", "Omzet", "M", "WOmz", "ACME", "2023" }, { "9999", "Omzet", "vreem", "WOmz", "ACME", "2023" } }));
    EXPECT_EQ(rows("SELECT jrnID, \"desc\", jrnTp FROM Dagboek ORDER BY rowid"),
        (Rows { { "MEM", "Memoriaal", "M" }, { "UNKNOWN", "Onbekend / geen dagboek omschrijving", "Z" },
            { "BNK", "ING zakelijk", "B" } }));
    EXPECT_EQ(rows("SELECT custSupID, CUSTstatus, custSupName, taxRegIdent, custSupTp, companyIdent, fiscalYear "
                   "FROM Relaties ORDER BY rowid"),
        (Rows { { "S1001", "C", "Leverancier", "NL123456", "S", "ACME", "2023" },
            { "C2002", "C", "Leverancier", "", "C", "ACME", "2023" } }));
    EXPECT_EQ(rows("SELECT custSupID, ADRESsoort, ADRESstatus, streetname, city, postalCode, country, fiscalYear "
                   "FROM Adressen WHERE custSupID <> '****' ORDER BY rowid"),
        (Rows { { "S1001", "S", "C", "Kade 1", "Gouda", "1234 AB", "NL", "2023" },
            { "C2002", "S", "C", "Kade 1", "Gouda", "1234 AB", "", "2023" } }));

    // Without the option the ids stay as in the file; the kind still decides the type.
    freshDatabase();
    ASSERT_TRUE(read({ file("n.adf", { flatHeader(standardHeader()), flatTransaction(first) }) }, false).ok());
    EXPECT_EQ(rows("SELECT custSupID FROM Transactieregels"), (Rows { { "1001" } }));
    EXPECT_EQ(rows("SELECT custSupID, custSupTp FROM Relaties"), (Rows { { "1001", "S" } }));
}

TEST_F(FlatReaderTest, ShortLinesAreStoredAndReported)
{
    const std::string full = flatTransaction(standardLine());
    std::string exact = full.substr(0, 316);
    std::string shortLine = full.substr(0, 315);
    ASSERT_TRUE(
        read({ file("s.adf", { flatHeader(standardHeader()), shortLine, exact, "", std::string("M\0X", 3) }) }).ok());

    EXPECT_EQ(count("Transactieregels"), "4");
    // The empty line: unknown journal, empty account, no relation, nothing on the debit side.
    EXPECT_EQ(rows("SELECT jrnID, accID, custSupID, amnt, amntTp, trDt, effDate FROM Transactieregels "
                   "WHERE rowid = 3"),
        (Rows { { "UNKNOWN", "", "", "0.0", "D", "", "" } }));
    EXPECT_EQ(rows("SELECT \"desc\" FROM Dagboek WHERE jrnID = 'UNKNOWN'"),
        (Rows { { "Onbekend / geen dagboek omschrijving" } }));
    EXPECT_EQ(rows("SELECT count(*) FROM Grootboek WHERE accID = ''"), (Rows { { "1" } }));
    // A NUL inside a field reads as a blank.
    EXPECT_EQ(rows("SELECT jrnID FROM Transactieregels WHERE rowid = 4"), (Rows { { "M X" } }));

    EXPECT_EQ(ErrorModule::bIsError.load(), true);
    const std::vector<std::string> all = ErrorModule::sErrorData();
    const std::vector<std::string> tail(all.end() - 10, all.end());
    EXPECT_EQ(tail,
        (std::vector<std::string> { "READ, ADFTYPE : 10", "Software pakket. : Boekhoud", "",
            "Er zijn regels in de auditfile die minder lang zijn dan. verwacht. "
            "Mogelijk",
            "kunnen er fouten in de auditfile zitten.", "",
            "De volgende regel(s) zijn mogelijk onjuist      : ", "2 | 4 | 5 | ", "", std::string(78, '-') }));
}

// Whether the day or the month comes first is decided per file. 03152023 must have the month
// first, as there is no month 15, and that also makes 02012023 in the same file 1 February instead
// of 2 January. The file read before it keeps 03-02-2023 as 3 February.
TEST_F(FlatReaderTest, MonthFirstDatesAreSwappedInTheirOwnFileOnly)
{
    FlatTransaction dayFirst = standardLine();
    dayFirst.trDt = "03-02-2023";
    dayFirst.effDate = "04-02-2023";
    FlatTransaction monthFirst = standardLine();
    monthFirst.trDt = "03152023";
    monthFirst.effDate = "";
    FlatTransaction other = standardLine();
    other.trDt = "02012023";
    other.effDate = "02022023";
    const fs::path normal = file("1.adf", { flatHeader(standardHeader()), flatTransaction(dayFirst) });
    const fs::path american
        = file("2.adf", { flatHeader(standardHeader()), flatTransaction(monthFirst), flatTransaction(other) });
    ASSERT_TRUE(read({ normal, american }).ok());
    EXPECT_EQ(rows("SELECT trDt, effDate FROM Transactieregels ORDER BY rowid"),
        (Rows { { "2023-02-03", "2023-02-04" }, { "2023-03-15", "" }, { "2023-02-01", "2023-02-02" } }));
    EXPECT_EQ(m_engine.bUSAdateADF, true);

    // A month-first creation date alone turns the file's dates as well; the
    // creation date itself stays as converted.
    freshDatabase();
    FlatHeader header = standardHeader();
    header.created = "07312023";
    ASSERT_TRUE(read({ file("3.adf", { flatHeader(header), flatTransaction(dayFirst) }) }).ok());
    EXPECT_EQ(rows("SELECT trDt, effDate FROM Transactieregels"), (Rows { { "2023-03-02", "2023-04-02" } }));
    EXPECT_EQ(rows("SELECT dateCreated FROM Algemeen"), (Rows { { "2023-31-07" } }));
}

TEST_F(FlatReaderTest, FailureRollsTheFileBackAndReportsTheLine)
{
    {
        // The block ends this second connection before the reader starts. The trigger is part of
        // the database file, so the reader's own inserts run into it.
        auto db = tallyrin::testing::openWritable(m_engine.fDatabase.string());
        ASSERT_TRUE(db->exec("CREATE TRIGGER refuse BEFORE INSERT ON Transactieregels WHEN NEW.Trnr = 'BOOM' "
                             "BEGIN SELECT RAISE(ABORT, 'geweigerd'); END")
                        .ok());
    }
    FlatTransaction boom = standardLine();
    boom.trnr = "BOOM";
    boom.relName = "Caf\xC3\xA9";
    const std::string boomLine = flatTransaction(boom);
    const fs::path good = file("good.adf", { flatHeader(standardHeader()), flatTransaction(standardLine()) });
    const fs::path bad = file("bad.adf",
        { flatHeader(standardHeader()), flatTransaction(standardLine()), flatTransaction(standardLine()), boomLine,
            flatTransaction(standardLine()) });
    const Status status = read({ good, bad });
    ASSERT_EQ(status.ok(), false);
    EXPECT_EQ(status.error().line, 4);
    EXPECT_EQ(status.error().file, bad.string());
    EXPECT_NE(status.error().message.find("geweigerd"), std::string::npos);
    // The earlier file stays; nothing of the failed one.
    EXPECT_EQ(count("Transactieregels"), "1");
    EXPECT_EQ(count("Algemeen"), "1");
    EXPECT_EQ(count("Grootboek"), "1");

    EXPECT_EQ(ErrorModule::bIsError.load(), true);
    const std::vector<std::string> all = ErrorModule::sErrorData();
    ASSERT_EQ(all.size(), 6u + 15u);
    const std::vector<std::string> tail(all.end() - 15, all.end());
    EXPECT_EQ(tail[0], "READ, ADFTYPE : 10");
    EXPECT_EQ(tail[1], "Software pakket. : Boekhoud");
    // SQLite's own code: SQLITE_CONSTRAINT_TRIGGER.
    EXPECT_EQ(tail[3].rfind("Foutcode / naam        : 1811  --->  geweigerd", 0), 0u) << tail[3];
    EXPECT_EQ(tail[4], "Regel                             : 4");
    EXPECT_EQ(tail[5], "Bestand               : bad.adf");
    EXPECT_EQ(tail[7], "Regel met fout leesbaar en als base64:");
    std::string cleaned = boomLine;
    // The readable row drops both UTF-8 bytes of the accented letter without putting anything in
    // their place. The base64 row still holds the line byte for byte.
    cleaned.erase(cleaned.find("\xC3\xA9"), 2);
    EXPECT_EQ(tail[8], cleaned);
    EXPECT_EQ(tail[10], flat::base64(boomLine));
    EXPECT_EQ(tail[12], "De import is niet voltooid.");
    EXPECT_EQ(tail[14], std::string(78, '-'));
}

// Lines are stored several at a time: every line is stored in its order, and
// a line that cannot be stored is named by its own number and text wherever
// it falls among the others.
TEST_F(FlatReaderTest, LinesStoredTogetherKeepTheirOrderAndAFailureNamesItsLine)
{
    constexpr int kLines = 37;
    std::vector<std::string> lines { flatHeader(standardHeader()) };
    Rows expected;
    for (int i = 0; i < kLines; ++i) {
        // Number and amount differ per line, so a lost or swapped line shows. Lines with and
        // without a relation are mixed, which also reveals a value left over from a neighbour: i =
        // 5 gives T5, 5.25 and no relation, i = 6 gives T6, 6.25 and R6.
        FlatTransaction t = standardLine();
        t.trnr = "T" + std::to_string(i);
        t.debit = std::to_string(i) + ",25";
        t.credit = "";
        t.custSupID = i % 3 ? "" : "R" + std::to_string(i);
        lines.push_back(flatTransaction(t));
        expected.push_back({ t.trnr, std::to_string(i) + ".25", i % 3 ? "" : "R" + std::to_string(i) });
    }
    ASSERT_TRUE(read({ file("lines.adf", lines) }).ok());
    EXPECT_EQ(rows("SELECT Trnr, amnt, custSupID FROM Transactieregels ORDER BY rowid"), expected);

    {
        auto db = tallyrin::testing::openWritable(m_engine.fDatabase.string());
        ASSERT_TRUE(db->exec("CREATE TRIGGER refuse BEFORE INSERT ON Transactieregels WHEN NEW.Trnr = 'BOOM' "
                             "BEGIN SELECT RAISE(ABORT, 'geweigerd'); END")
                        .ok());
    }
    // In the first and second group of lines stored together, and among the last ones.
    for (const int boom : { 0, 5, 15, 20, 31, 36 }) {
        SCOPED_TRACE(boom);
        std::vector<std::string> withBoom = lines;
        FlatTransaction t = standardLine();
        t.trnr = "BOOM";
        t.desc = "Regel " + std::to_string(boom);
        withBoom[static_cast<std::size_t>(boom) + 1] = flatTransaction(t);
        const Status status = read({ file("boom.adf", withBoom) });
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error().line, boom + 2);
        EXPECT_EQ(status.error().excerpt, withBoom[static_cast<std::size_t>(boom) + 1]);
        // The 37 rows of the first read remain and the failed file adds none, even when 36 good
        // lines came before the bad one. The database is not renewed between rounds, because the
        // trigger would be gone with it.
        EXPECT_EQ(count("Transactieregels"), std::to_string(kLines));
    }
}

TEST_F(FlatReaderTest, EncodingsAreDecodedAndPositionsCountCharacters)
{
    // Windows-1252 bytes, and the same text as UTF-8.
    FlatTransaction t = standardLine();
    t.accDesc = "Caf\xC3\xA9 "
                "\xE2\x82\xAC";
    t.relName = "M\xC3\xBCller";
    std::string utf8 = flatTransaction(t);
    std::string windows;
    // Rewrites each multi-byte character as its single Windows-1252 byte. The loop's own ++i
    // covers the first byte, so the branches skip one more for the two-byte letters and two more
    // for the three-byte euro sign.
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if (utf8.compare(i, 2, "\xC3\xA9") == 0) {
            windows += '\xE9';
            ++i;
        } else if (utf8.compare(i, 2, "\xC3\xBC") == 0) {
            windows += '\xFC';
            ++i;
        } else if (utf8.compare(i, 3, "\xE2\x82\xAC") == 0) {
            windows += '\x80';
            i += 2;
        } else {
            windows += utf8[i];
        }
    }
    // Here every character is one byte, so the line has 496 bytes; its UTF-8 form has 500 for the
    // same 496 characters. Counting bytes would shift fields that follow a multi-byte character,
    // which is why plain fields are checked beside the accented ones.
    ASSERT_EQ(windows.size(), 496u);
    const fs::path withBom = file("utf8.adf", { "\xEF\xBB\xBF" + flatHeader(standardHeader()), utf8 });
    const fs::path cp1252 = file("cp1252.adf", { flatHeader(standardHeader()), windows }, "\n");
    for (const fs::path& f : { withBom, cp1252 }) {
        SCOPED_TRACE(f.filename().string());
        freshDatabase();
        ASSERT_TRUE(read({ f }).ok());
        EXPECT_EQ(rows("SELECT accDesc, leadCode FROM Grootboek"), (Rows { { "Caf\xC3\xA9 \xE2\x82\xAC", "WOmz" } }));
        EXPECT_EQ(rows("SELECT custSupName, streetname FROM Relaties JOIN Adressen USING (custSupID)"),
            (Rows { { "M\xC3\xBCller", "Kade 1" } }));
        EXPECT_EQ(rows("SELECT effDate, amnt FROM Transactieregels"), (Rows { { "2023-03-16", "74.5" } }));
        EXPECT_EQ(ErrorModule::bIsError.load(), false);
    }
}

TEST_F(FlatReaderTest, CompanyIdentsOfSeveralFiles)
{
    FlatHeader blank = standardHeader();
    blank.company = "";
    const fs::path a = file("a.adf", { flatHeader(standardHeader()), flatTransaction(standardLine()) });
    const fs::path b = file("b.adf", { flatHeader(blank), flatTransaction(standardLine()) });

    // Numbered per file, whatever the header says.
    m_options.uniqueCompanyIdent = true;
    ASSERT_TRUE(read({ a, b }).ok());
    EXPECT_EQ(rows("SELECT companyIdent FROM Algemeen ORDER BY rowid"), (Rows { { "0001" }, { "0002" } }));
    EXPECT_EQ(rows("SELECT DISTINCT companyIdent FROM Transactieregels ORDER BY 1"), (Rows { { "0001" }, { "0002" } }));

    // Separate administrations: a file without company gets its file number.
    freshDatabase();
    m_options.uniqueCompanyIdent = false;
    m_options.multipleFiles = true;
    m_options.partsOfOne = false;
    // The read below gets a single file, so the 002 in TLR002 follows this value and not the
    // file's place in the list.
    m_job.fileCurrent = 2;
    ASSERT_TRUE(read({ b }).ok());
    EXPECT_EQ(rows("SELECT companyIdent FROM Algemeen"), (Rows { { "TLR002" } }));

    // Parts of one administration with the same keys: the master rows once, every line.
    freshDatabase();
    m_options.multipleFiles = false;
    // The same file twice gives equal company, year and ids, so the second pass adds no account or
    // relation. Transaction lines are not compared with earlier ones and are stored again.
    ASSERT_TRUE(read({ a, a }).ok());
    EXPECT_EQ(count("Transactieregels"), "2");
    EXPECT_EQ(count("Grootboek"), "1");
    EXPECT_EQ(count("Relaties"), "1");
    EXPECT_EQ(m_job.fileCount.load(), 2);
}

TEST_F(FlatReaderTest, EmptyMissingAndCancelled)
{
    // An empty file stores nothing and ends normally.
    ASSERT_TRUE(read({ file("empty.adf", {}) }).ok());
    EXPECT_EQ(count("Algemeen"), "0");

    const Status missing = read({ m_dir.path() / "nope.adf" });
    ASSERT_EQ(missing.ok(), false);
    EXPECT_EQ(missing.error().kind, ErrorKind::Io);
    EXPECT_EQ(missing.error().file, (m_dir.path() / "nope.adf").string());

    // A cancel reports nothing.
    ErrorModule::ResetERROR();
    m_job.requestCancel();
    const Status cancelled = read({ file("c.adf", { flatHeader(standardHeader()), flatTransaction(standardLine()) }) });
    ASSERT_EQ(cancelled.ok(), false);
    EXPECT_EQ(cancelled.error().kind, ErrorKind::Cancelled);
    EXPECT_EQ(count("Algemeen"), "0");
    EXPECT_EQ(count("Transactieregels"), "0");
    EXPECT_EQ(ErrorModule::bIsError.load(), false);
}

TEST_F(FlatReaderTest, SeparateFilesImportThroughTheStatusJob)
{
    // The reader is registered before runStatusJob is called, as the request names only a
    // direction and files, not the reader to use.
    registerFlatAuditfileReader();
    FlatHeader second = standardHeader();
    second.company = "BETA";
    StatusJobRequest request;
    request.direction = "READ";
    request.files = { file("a.adf", { flatHeader(standardHeader()), flatTransaction(standardLine()) }),
        file("b.adf", { flatHeader(second), flatTransaction(standardLine()), flatTransaction(standardLine()) }) };
    // The name without a number keeps the job's database apart from data1.sqlite, which SetUp has
    // already created.
    request.database = m_dir.path() / "data.sqlite";
    request.read.partsOfOne = false;
    StatusJobProgress progress;
    const StatusJobResult result = runStatusJob(request, progress);

    // Done once, after both files and the summary facts.
    EXPECT_EQ(progress.context.outcome(), JobOutcome::Done);
    EXPECT_EQ(result.filesRead, 2);
    EXPECT_EQ(result.family, "FIN");
    // rows() queries the database the engine points at, so the engine is turned to the one the job
    // has filled.
    m_engine.fDatabase = request.database;
    EXPECT_EQ(rows("SELECT companyIdent, count(*) FROM Transactieregels GROUP BY 1 ORDER BY 1"),
        (Rows { { "ACME", "1" }, { "BETA", "2" } }));
    EXPECT_EQ(rows("SELECT info FROM Generiek WHERE veld = 'filecount'"), (Rows { { "2" } }));
}
