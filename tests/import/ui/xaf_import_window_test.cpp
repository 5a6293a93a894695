// XAF 2.0, 3.2 (also the tax administration's 3.2.1) and 4.0, SAF-T, FEC XML, cash-register, trip and payroll
// files imported through the real status window with the real reader; a damaged file leaves the previous working
// database in place.

#include "core/error_report.h"
#include "core/shared_state.h"
#include "import/financial_xml_reader.h"
#include "import/ui/status_window.h"
#include "platform/sqlite.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace tallyrin;
using namespace tallyrin::import;
namespace fs = std::filesystem;

namespace {

// The callbacks hold references to the caller's counter and list, so both must outlive the window
// run; the fixture passes its own members. Neither callback opens a dialog: an error report adds
// one to the count, a message lands in the list.
StatusWindowOptions quietOptions(int& reportsShown, QStringList& messages)
{
    StatusWindowOptions options;
    options.tickMs = 20;
    options.doneWaitMs = 10;
    options.notRecognisedWaitMs = 10;
    options.cancelPollMs = 5;
    options.showErrorReport = [&reportsShown](QWidget*) { ++reportsShown; };
    options.showMessage = [&messages](QWidget*, const QString& text) { messages << text; };
    return options;
}

// GoogleTest builds a new fixture object for each test, so a test starts with its own directory,
// no database, a count of zero and no messages. Within one test these carry over from import to
// import.
class XafImportWindow : public ::testing::Test {
protected:
    // Runs before each test, so in one process the readers are registered once per test;
    // registration has to bear being repeated.
    void SetUp() override { registerFinancialXmlReaders(); }

    fs::path database() const { return m_dir.path() / "data.sqlite"; }

    // Copies the fixture into the test's directory under its bare file name: "xas/xas_sample.xas"
    // becomes "xas_sample.xas", the name the payroll test expects in sourceFileName.
    fs::path input(const std::string& fixture)
    {
        const fs::path file = m_dir.path() / fs::path(fixture).filename();
        tallyrin::testing::writeFile(
            file.string(), tallyrin::testing::readFile(std::string(TALLYRIN_FIXTURES_DIR) + "/" + fixture));
        return file;
    }

    // Each call in a test targets the same database path, so a second import meets the database
    // the first one left. Report count and messages add up over the calls unless the test resets
    // them.
    StatusWindowOutcome import(const fs::path& file)
    {
        StatusJobRequest request;
        request.direction = "READ";
        request.files = { file };
        request.database = database();
        request.read.partsOfOne = true;
        return runStatusWindow(nullptr, request, quietOptions(m_reportsShown, m_messages));
    }

    // Gives one string per row, columns joined by '|' and a null written as NULL. A database that
    // does not open or a query that does not prepare comes back as one row in angle brackets, so
    // the comparison in the test fails and prints the cause.
    std::vector<std::string> rows(const std::string& sql) const
    {
        std::vector<std::string> out;
        // The connection belongs to this call alone, so the test holds none while the next import
        // replaces the file.
        auto db = sqlite::Database::openReadOnly(database().string());
        if (!db)
            return { "<geen database>" };
        auto statement = db->prepare(sql);
        if (!statement)
            return { "<" + statement.error().message + ">" };
        while (statement->step()) {
            std::string row;
            for (int i = 0; i < statement->columnCount(); ++i)
                row += (i ? "|" : "") + (statement->isNull(i) ? std::string("NULL") : statement->text(i));
            out.push_back(row);
        }
        return out;
    }

    tallyrin::testing::TempDir m_dir;
    int m_reportsShown = 0;
    QStringList m_messages;
};

// The six cases share one database path, so from the second on each import has to replace the
// database of the case before. The comparison with a single Algemeen row would fail if an earlier
// case's row were still there.
TEST_F(XafImportWindow, ImportsEachVersionIntoTheWorkingDatabase)
{
    struct Case {
        const char* fixture;
        std::string header;
        std::string counts; // ledger accounts, relations, journals, transactions, lines, VAT details
    };
    // The header strings follow the column order of the Algemeen query below. The 3.2.1 file is
    // still expected as 3.2, the 4.0 file as 40, and the FEC case expects no company name, hence
    // its NULL.
    const std::vector<Case> cases = {
        { "xaf/xaf20_sample.xaf", "2.0|ABC|Café Français|2020", "5|3|3|3|7|1" },
        { "xaf/xaf32_sample.xaf", "3.2|12345678|Café De Gouden Leeuw B.V.|2023", "5|2|3|5|8|2" },
        { "xaf/xaf321_sample.xaf", "3.2|24681357|Fietsenmakerij Één|2024", "2|1|1|1|2|0" },
        { "xaf/xaf40_sample.xaf", "40|87654321|Bakkerij Ôost|2024", "2|2|2|3|4|1" },
        { "saft/saft_sample.xml", "2.00SAFT|ONB|Bakkerij Één & Zonen|2023", "2|2|1|2|4|2" },
        { "fec/fec_sample.xml", "FEC|FEC01|NULL|2023", "3|1|2|2|4|0" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        const StatusWindowOutcome outcome = import(input(c.fixture));
        EXPECT_EQ(outcome.outcome, JobOutcome::Done) << outcome.reason.message;
        EXPECT_EQ(outcome.result.databaseReplaced, true);
        EXPECT_EQ(rows("SELECT ADFtype, companyIdent, companyName, fiscalYear FROM Algemeen"),
            (std::vector<std::string> { c.header }));
        // Six scalar subqueries give one row, so "5|3|3|3|7|1" reads as 5 accounts, 3 relations, 3
        // journals, 3 transactions, 7 lines and 1 VAT detail.
        EXPECT_EQ(rows("SELECT (SELECT count(*) FROM Grootboek), (SELECT count(*) FROM Relaties), "
                       "(SELECT count(*) FROM Dagboek), (SELECT count(*) FROM Transacties), "
                       "(SELECT count(*) FROM Transactieregels), (SELECT count(*) FROM BTWdetails)"),
            (std::vector<std::string> { c.counts }));
        EXPECT_EQ(m_messages.isEmpty(), true);
    }
}

TEST_F(XafImportWindow, ADamagedFileFailsAndKeepsThePreviousDatabase)
{
    ASSERT_EQ(import(input("xaf/xaf32_sample.xaf")).outcome, JobOutcome::Done);
    const std::string before = tallyrin::testing::readFile(database().string());
    // The error state is static and shared by the process; clearing it and the count leaves the
    // checks below with the failed import's traces only.
    ErrorModule::ResetERROR();
    m_reportsShown = 0;

    // Half the bytes are enough for type 40 to be recognised, as the report below shows, but the
    // root element is never closed.
    const std::string whole = tallyrin::testing::readFile(std::string(TALLYRIN_FIXTURES_DIR) + "/xaf/xaf40_sample.xaf");
    const fs::path cut = m_dir.path() / "afgebroken.xaf";
    tallyrin::testing::writeFile(cut.string(), whole.substr(0, whole.size() / 2));
    const StatusWindowOutcome outcome = import(cut);

    EXPECT_EQ(outcome.outcome, JobOutcome::Failed);
    EXPECT_EQ(outcome.result.databaseReplaced, false);
    // Compares the whole file byte by byte, which also catches a rewrite that leaves the same
    // rows.
    EXPECT_EQ(tallyrin::testing::readFile(database().string()), before);
    EXPECT_EQ(m_reportsShown, 1);
    std::string report;
    for (const std::string& row : ErrorModule::sErrorData())
        report += row + "\n";
    EXPECT_NE(report.find("READ, ADFTYPE : 40"), std::string::npos) << report;
    EXPECT_NE(report.find("Foutcode / naam        : "), std::string::npos) << report;
    EXPECT_NE(report.find("afgebroken.xaf"), std::string::npos) << report;
    EXPECT_EQ(ErrorModule::bIsError.load(), true);
}

} // namespace

namespace {

TEST_F(XafImportWindow, ImportsACashRegisterFileIntoItsOwnTables)
{
    const fs::path file = input("xaa/xaa_sample.xaa");
    const StatusWindowOutcome outcome = import(file);
    EXPECT_EQ(outcome.outcome, JobOutcome::Done) << outcome.reason.message;
    EXPECT_EQ(outcome.result.family, "POS");
    EXPECT_EQ(rows("SELECT ADFtype, companyIdent, companyName, fiscalYear FROM Algemeen"),
        (std::vector<std::string> { "1.0|12345678|Bakkerij Één|2023" }));
    // Three VAT details for three lines is not one each: the first line of the first transaction
    // has two, its second none, the second transaction's line one.
    EXPECT_EQ(rows("SELECT (SELECT count(*) FROM Grootboek), (SELECT count(*) FROM Relaties), "
                   "(SELECT count(*) FROM Kassatransacties), (SELECT count(*) FROM Kassatransactieregels), "
                   "(SELECT count(*) FROM BTWdetails)"),
        (std::vector<std::string> { "2|2|2|3|3" }));
    // The summary facts of the family.
    EXPECT_NE(rows("SELECT count(*) FROM Generiek"), (std::vector<std::string> { "0" }));
    EXPECT_EQ(m_messages.isEmpty(), true);
    EXPECT_EQ(m_reportsShown, 0);
}

} // namespace

namespace {

TEST_F(XafImportWindow, ImportsATripFileIntoItsOwnTables)
{
    const fs::path file = input("xar/xar_sample.xar");
    const StatusWindowOutcome outcome = import(file);
    EXPECT_EQ(outcome.outcome, JobOutcome::Done) << outcome.reason.message;
    EXPECT_EQ(outcome.result.family, "RIT");
    // The trip family's Algemeen is asked for fileFormat and employerName, not for the company
    // columns used with the other families.
    EXPECT_EQ(rows("SELECT fileFormat, employerName FROM Algemeen"), (std::vector<std::string> { "XAR|Transport BV" }));
    EXPECT_EQ(rows("SELECT (SELECT count(*) FROM Bestuurders), (SELECT count(*) FROM Ritten), "
                   "(SELECT count(*) FROM Ritdetailpunten), (SELECT count(*) FROM Events)"),
        (std::vector<std::string> { "2|2|4|2" }));
    EXPECT_NE(rows("SELECT count(*) FROM Generiek"), (std::vector<std::string> { "0" }));
    EXPECT_EQ(m_messages.isEmpty(), true);
    EXPECT_EQ(m_reportsShown, 0);
}

} // namespace

namespace {

TEST_F(XafImportWindow, ImportsAPayrollFileIntoItsOwnTables)
{
    const fs::path file = input("xas/xas_sample.xas");
    const StatusWindowOutcome outcome = import(file);
    EXPECT_EQ(outcome.outcome, JobOutcome::Done) << outcome.reason.message;
    EXPECT_EQ(outcome.result.family, "SAL");
    EXPECT_EQ(rows("SELECT ADFtype, Bljr, sourceFileName FROM Algemeen"),
        (std::vector<std::string> { "2.0|2023|xas_sample.xas" }));
    EXPECT_EQ(rows("SELECT (SELECT count(*) FROM werknemer), (SELECT count(*) FROM loontijdvak), "
                   "(SELECT count(*) FROM wknrLooncomponent), (SELECT count(*) FROM VariabelDetailElement)"),
        (std::vector<std::string> { "2|4|4|3" }));
    EXPECT_NE(rows("SELECT count(*) FROM Generiek"), (std::vector<std::string> { "0" }));
    EXPECT_EQ(m_messages.isEmpty(), true);
    EXPECT_EQ(m_reportsShown, 0);
}

} // namespace
