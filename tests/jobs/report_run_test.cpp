/*
 * Runs the report export on a small ledger and checks the files, the summary, the stored choices
 * and the progress it leaves. The fixture makes a working database, a settings database and an
 * output folder in one temporary folder; request builds the choices from the real choice list and
 * run calls runReports directly. Only the test of failing reports goes through the job registry
 * and the runner. Tests change the databases or the folder after SetUp and before the run, and
 * then compare whole lists of names, so a file too many fails as well as one missing.
 */
#include "jobs/report_run.h"

#include "core/error_report.h"
#include "database/working_schema.h"
#include "jobs/report_choices.h"
#include "jobs/report_names.h"
#include "platform/sqlite.h"
#include "support/database_file.h"
#include "support/run_command.h"
#include "support/temp_dir.h"
#include "support/writable_database.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

using namespace tallyrin;
using namespace tallyrin::jobs;
using tallyrin::testing::TempDir;
namespace fs = std::filesystem;

namespace {

// The tags in the order in which the run handles their reports, whatever order a test ticks them
// in.
const std::vector<std::string> kAllTags { "proefsaldi", "periodebalans", "dagboeken", "kobabj", "kobavj", "transacties",
    "mappings", "mappingsDB", "transpermapping" };

// Holds the databases and the folder of one test, and the helpers that read back what a run left
// there.
class ReportRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        database = dir.path() / "data.sqlite";
        ASSERT_TRUE(database::createWorkingDatabase(database, database::financialTables()).ok());
        exec(tallyrin::testing::readFile(std::string(TALLYRIN_FIXTURES_DIR) + "/jobs/report_ledger.sql"));
        settings = dir.path() / "main.sqlite";
        // The codes are chosen for their edges. "1%" holds a LIKE wildcard, "1.3" has no lines in
        // the ledger, and Z9 belongs to another mapping group, so its description must come out as
        // [ONBEKEND].
        tallyrin::testing::createDatabaseFile(settings.string(),
            { "CREATE TABLE Formdata (Key TEXT, Form TEXT, Value TEXT)",
                "CREATE TABLE Mappings (Mappingnr TEXT, BP TEXT, Omschrijving TEXT, Niveau TEXT, Mappinggroep TEXT)",
                "INSERT INTO Mappings VALUES ('1%', 'B', 'Procent', '2', 'CasewareWP'), "
                "('1.1', 'B', 'Kas', '2', 'CasewareWP'), ('1.2', 'B', 'Bank', '2', 'CasewareWP'), "
                "('1.3', 'B', 'Leeg', '2', 'CasewareWP'), ('2', 'B', 'Kosten', '1', 'CasewareWP'), "
                "('Z9', 'B', 'Elders', '1', 'Anders')" });
        out = dir.path() / "uit";
        fs::create_directory(out);
    }

    void exec(const std::string& sql) const
    {
        auto db = tallyrin::testing::openWritable(database.string());
        ASSERT_TRUE(db.ok());
        Status done = db->exec(sql);
        ASSERT_TRUE(done.ok()) << done.error().message;
    }

    // A request with the report choice list, the given tags ticked and every other box unticked.
    JobRequestOf<JobCode::ReportRun> request(const std::vector<std::string>& ticked, bool openDocument = false) const
    {
        JobRequestOf<JobCode::ReportRun> r;
        r.database = database;
        r.settingsLocation.file = settings;
        ReportRunChoices& c = r.own();
        c.openDocument = openDocument;
        // Far above the number of lines in the ledger, so the transactions workbook stays in one
        // piece unless a test lowers this.
        c.splitRows = 1'000'000;
        for (const FormInfo& e : FormADFvullen({ settings, "" })) {
            const bool on = std::find(ticked.begin(), ticked.end(), e.sTag) != ticked.end();
            // Headings have no tag and get an empty value, which is neither ticked nor unticked.
            c.entries.push_back({ e.sTag, e.sTag.empty() ? std::string() : on ? "true" : "false" });
        }
        c.outputFolder = out;
        c.period = "01";
        c.mappingLevel = 2;
        c.companyIdent = "A1";
        c.fiscalYear = "2023";
        // The run pauses at the transactions workbook; zero keeps the tests from waiting there.
        c.transactionsPause = std::chrono::milliseconds(0);
        return r;
    }

    // For runs that should succeed. An error is recorded as a test failure and an empty summary is
    // returned, so the checks that follow can still run.
    ReportRunSummary run(const JobRequestOf<JobCode::ReportRun>& r, JobProgress& progress) const
    {
        auto summary = runReports(r, r.own(), progress);
        EXPECT_TRUE(summary.ok()) << (summary.ok() ? "" : summary.error().message);
        return summary.ok() ? std::move(*summary) : ReportRunSummary {};
    }

    // Gives the name of every report in the summary, in the order of the run. A failed report is
    // in it too, so the names alone do not prove that the files exist.
    std::vector<std::string> filesWritten(const ReportRunSummary& summary) const
    {
        std::vector<std::string> files;
        for (const ReportOutcome& r : summary.reports)
            files.push_back(r.file);
        return files;
    }

    // A directory is listed in no fixed order, so the names are sorted before they are compared.
    std::vector<std::string> folderListing() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(out))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Values of rows with the same key are joined together. A key stored twice as "true" therefore
    // shows as "truetrue" and does not pass for a single row.
    std::map<std::string, std::string> storedChoices() const
    {
        std::map<std::string, std::string> stored;
        auto db = tallyrin::testing::openWritable(settings.string());
        auto stmt = db->prepare("SELECT Key, Value FROM Formdata WHERE Form = 'ADFF01'");
        while (stmt->step())
            stored[stmt->text(0)] += stmt->text(1);
        return stored;
    }

    // The rows of an OpenDocument file's table, the header included (the
    // filler of repeated empty rows at its end left out).
    int odsRows(const std::string& file) const
    {
        const auto content = tallyrin::testing::runCommand(
            "unzip -p " + tallyrin::testing::shellQuote((out / file).string()) + " content.xml");
        EXPECT_EQ(content.exitCode, 0) << file;
        int rows = 0;
        // Matches only rows whose first attribute is the style name, which is how the filler rows
        // at the end stay out of the count.
        const std::string row = "<table:table-row table:style-name";
        for (std::size_t at = content.output.find(row); at != std::string::npos; at = content.output.find(row, at + 1))
            ++rows;
        return rows;
    }

    TempDir dir;
    fs::path database;
    fs::path settings;
    // Lies beside the two databases, so that a test can list the parent folder for files that
    // strayed out of it.
    fs::path out;
};

// The per-mapping files of the overview with totals, in its order.
std::vector<std::string> perMappingFiles(const std::string& extension, bool withEmptyGroup = true)
{
    // The code and its description are joined by an underscore. "1.3_Leeg" is the group without
    // lines: it gets a file only when the list of groups comes from the overview with totals.
    std::vector<std::string> names;
    for (const char* stem : { "1%_Procent", "1.1_Kas", "1.2_Bank", "1.3_Leeg", "2_Kosten", "Z9_[ONBEKEND]",
             "[ONBEKEND]_[ONBEKEND]", "[ONGEMAPT]_[ONGEMAPT]" }) {
        if (!withEmptyGroup && std::string(stem) == "1.3_Leeg")
            continue;
        names.push_back("A1_2023_TRAN_map_" + std::string(stem) + extension);
    }
    return names;
}

TEST_F(ReportRunTest, EveryReportWithItsNameInOrder)
{
    for (const bool openDocument : { false, true }) {
        SCOPED_TRACE(openDocument ? "ods" : "xlsx");
        const std::string ext = openDocument ? ".ods" : ".xlsx";
        // Without this the second pass would find the files of the first in the folder and the
        // listing would not match.
        fs::remove_all(out);
        fs::create_directory(out);
        JobProgress progress;
        const ReportRunSummary summary = run(request(kAllTags, openDocument), progress);

        // The transactions workbook stays .xlsx in the OpenDocument pass as well; the other
        // reports follow the chosen format.
        std::vector<std::string> expected { "A1_2023_Proefsaldibalans" + ext, "A1_2023_Periodebalans" + ext,
            "A1_2023_Dagboeken" + ext, "A1_2023_Aansluiting ADF met koba" + ext,
            "A1_2023_Aansluiting beginbalans" + ext, "A1_2023_Transacties.xlsx", "A1_2023_Mappings" + ext,
            "A1_2023_MappingsPerDB" + ext };
        // The per-journal overview was written last: its groups all have lines.
        for (const std::string& name : perMappingFiles(ext, false))
            expected.push_back(name);
        EXPECT_EQ(filesWritten(summary), expected);
        // The order of the run has been checked by now, so the names may be sorted to match the
        // folder listing.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(folderListing(), expected);
        EXPECT_FALSE(summary.anyFailed());
        // Only the transactions workbook's note of what it leaves out.
        std::vector<std::string> named;
        for (const std::string& row : summary.errorRows) {
            if (row.starts_with("Tabel / sleutel / kolom") || row.starts_with("Foutcode"))
                named.push_back(row);
        }
        // The ledger has a bank account number in a journal, for which XLSX has no column. It is
        // left out with a warning and does not count as a failed report.
        EXPECT_EQ(named,
            (std::vector<std::string> {
                "Foutcode / naam        : 0  --->  Waarschuwing: waarden die het schema van het "
                "formaat niet toestaat, geschreven zoals ze zijn opgeslagen",
                "Tabel / sleutel / kolom : Dagboek /  / bankAccNr  --->  \"1 rijen\": XLSX heeft er geen kolom voor; "
                "niet geschreven" }));
        for (const std::string& file : expected) {
            // The -t option of unzip tests every member of the archive, so a file that was cut off
            // or not closed properly gives a nonzero exit code.
            EXPECT_EQ(tallyrin::testing::runCommand("unzip -tq " + tallyrin::testing::shellQuote((out / file).string()))
                          .exitCode,
                0)
                << file;
        }
        // The total stands at ten with nine boxes, and a run with no box ticked ends at ten too,
        // so unticked reports also move the counter on.
        EXPECT_EQ(progress.context.fileCount.load(), 10);
        EXPECT_EQ(progress.context.fileCurrent.load(), 10);
        EXPECT_EQ(progress.text.get(), "Exporteer transacties mapping : [ONGEMAPT]");
        std::map<std::string, std::string> all;
        for (const std::string& tag : kAllTags)
            all[tag] = "true";
        EXPECT_EQ(storedChoices(), all);
    }
}

TEST_F(ReportRunTest, NoBoxTickedWritesNothingAndStoresNineFalse)
{
    // Adds two rows for one key to the settings file made in SetUp. The run has to replace both by
    // a single "false".
    tallyrin::testing::createDatabaseFile(settings.string(),
        { "INSERT INTO Formdata VALUES ('kobabj', 'ADFF01', 'true'), ('kobabj', 'ADFF01', 'true')" });
    JobProgress progress;
    const ReportRunSummary summary = run(request({}), progress);
    EXPECT_TRUE(summary.reports.empty());
    EXPECT_TRUE(folderListing().empty());
    EXPECT_EQ(summary.text(), "Export afgerond: er is geen rapport gekozen.");
    std::map<std::string, std::string> none;
    for (const std::string& tag : kAllTags)
        none[tag] = "false";
    // The headings of the choice list have no tag and must not be stored, so exactly nine keys are
    // expected.
    EXPECT_EQ(storedChoices(), none);
    EXPECT_EQ(progress.context.fileCurrent.load(), 10);
}

TEST_F(ReportRunTest, LinesPerMappingFollowTheOverviewWrittenLast)
{
    // The order of the cases matters: the row counts after the loop are taken from the files of
    // the last case, which has to be one that writes the group without lines.
    const struct {
        const char* name;
        std::vector<std::string> ticked;
        bool withEmptyGroup;
    } cases[] = {
        { "after the overview with totals", { "mappings", "transpermapping" }, true },
        { "after both overviews", { "mappings", "mappingsDB", "transpermapping" }, false },
        { "without an overview", { "transpermapping" }, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with an empty folder, so that a file of an earlier case cannot take a
        // name or be counted.
        fs::remove_all(out);
        fs::create_directory(out);
        JobProgress progress;
        const ReportRunSummary summary = run(request(c.ticked, true), progress);
        std::vector<std::string> perMapping;
        for (const std::string& file : filesWritten(summary)) {
            if (file.find("TRAN_map_") != std::string::npos)
                perMapping.push_back(file);
        }
        EXPECT_EQ(perMapping, perMappingFiles(".ods", c.withEmptyGroup));
    }
    // Lines of each file (the header row included), worked out from the fixture:
    // the "%" of code 1% is no wildcard; NULL and empty codes are unmapped.
    const std::map<std::string, int> rows { { "1%_Procent", 2 }, { "1.1_Kas", 4 }, { "1.2_Bank", 2 }, { "1.3_Leeg", 1 },
        { "2_Kosten", 2 }, { "Z9_[ONBEKEND]", 2 }, { "[ONBEKEND]_[ONBEKEND]", 2 }, { "[ONGEMAPT]_[ONGEMAPT]", 4 } };
    // The header counts as a row: 1.1_Kas has 4 rows for three lines, and 1.3_Leeg has 1 because
    // only its header is written.
    for (const auto& [stem, count] : rows)
        EXPECT_EQ(odsRows("A1_2023_TRAN_map_" + stem + ".ods"), count) << stem;
}

TEST_F(ReportRunTest, AFailingReportIsReportedAndTheRunGoesOn)
{
    // The journals report fails in its query and the trial balance in its writer, so both ways of
    // failing occur in one run.
    exec("DROP TABLE Dagboek");
    // A folder where the trial balance's file should go makes its writer fail.
    fs::create_directory(out / "A1_2023_Proefsaldibalans.xlsx");
    jobs::registerReportRunJob('.');
    const auto definition = registeredJob(JobCode::ReportRun);
    ASSERT_TRUE(definition.has_value());
    JobProgress progress;
    const JobOutput output = runJobWork(*definition, request({ "proefsaldi", "dagboeken", "periodebalans" }), progress);
    unregisterJob(JobCode::ReportRun);

    // Failing reports do not fail the job. It ends as Done, and the notice tells what went wrong.
    EXPECT_EQ(progress.context.outcome(), JobOutcome::Done);
    EXPECT_EQ(progress.phase.load(), Finished);
    // Of the three reports only the period balance was written; the other name is the folder made
    // above, which the failed writer must leave in place.
    EXPECT_EQ(
        folderListing(), (std::vector<std::string> { "A1_2023_Periodebalans.xlsx", "A1_2023_Proefsaldibalans.xlsx" }));
    EXPECT_TRUE(fs::is_directory(out / "A1_2023_Proefsaldibalans.xlsx"));
    EXPECT_NE(output.notice.find("1 bestand(en) geschreven"), std::string::npos) << output.notice;
    EXPECT_NE(output.notice.find("2 rapport(en) mislukt"), std::string::npos) << output.notice;
    EXPECT_NE(output.notice.find("A1_2023_Dagboeken.xlsx: "), std::string::npos) << output.notice;
    EXPECT_NE(output.notice.find("A1_2023_Proefsaldibalans.xlsx: "), std::string::npos) << output.notice;
    // Joined into one text so that a search can span two rows, as the last check does with a
    // message and the line of 78 dashes under it.
    std::string rows;
    for (const std::string& row : output.errorRows)
        rows += row + "\n";
    EXPECT_NE(rows.find("Analyse mislukt: Dagboeken"), std::string::npos) << rows;
    EXPECT_NE(rows.find("WRITE, ADFTYPE : XLSX"), std::string::npos) << rows;
    EXPECT_NE(
        rows.find("Rapport niet geschreven: A1_2023_Proefsaldibalans.xlsx\n" + std::string(78, '-')), std::string::npos)
        << rows;
}

// A text cut to fit its cell is told in the run's own rows; the run adds
// nothing to the error report itself.
TEST_F(ReportRunTest, CutCellsOfTheTransactionsWorkbookAreInTheRunsRows)
{
    // SQLite's printf repeats the character, giving a text of 40000 characters. An Excel cell
    // holds at most 32767, so the writer has to cut it.
    exec("UPDATE Transactieregels SET \"desc\" = printf('%.40000c', 'x') WHERE rowid = 1");
    ErrorModule::ResetERROR();
    // Taken after the reset and compared after the run, to show that the run left the shared error
    // report alone.
    const std::vector<std::string> header = ErrorModule::sErrorData();
    JobProgress progress;
    const ReportRunSummary summary = run(request({ "transacties" }), progress);
    EXPECT_FALSE(summary.anyFailed());
    EXPECT_EQ(ErrorModule::sErrorData(), header);
    ASSERT_FALSE(summary.errorRows.empty());
    EXPECT_EQ(summary.errorRows.front(), "WRITE, EXCEL");
    const auto cut = std::find_if(summary.errorRows.begin(), summary.errorRows.end(),
        [](const std::string& row) { return row.starts_with("Bestand : A1_2023_Transacties.xlsx   Blad : Mutaties"); });
    EXPECT_NE(cut, summary.errorRows.end()) << ::testing::PrintToString(summary.errorRows);
}

// A workbook split into parts that fails at its last part leaves none of its parts.
TEST_F(ReportRunTest, AFailedSplitWorkbookLeavesNoParts)
{
    // The third part needs this name, and a folder already has it in another letter case.
    fs::create_directory(out / "A1_2023_Transacties_003.XLSX");
    auto r = request({ "transacties" });
    // Parts of 4, 4 and 2 lines, so two parts are complete before the third fails.
    r.own().splitRows = 4; // ten lines: three parts
    JobProgress progress;
    const ReportRunSummary summary = run(r, progress);
    ASSERT_EQ(summary.reports.size(), 1u);
    // The failure is reported once, under the name the workbook would have without splitting, not
    // for each part.
    EXPECT_EQ(summary.reports[0].file, "A1_2023_Transacties.xlsx");
    EXPECT_EQ(summary.reports[0].result, ReportResult::Failed);
    EXPECT_EQ(folderListing(), (std::vector<std::string> { "A1_2023_Transacties_003.XLSX" }));
}

// The run works on a second thread while this one waits for it to reach the transactions workbook
// and then cancels it. The reports finished before that stay in the folder; the workbook in
// progress must not.
TEST_F(ReportRunTest, CancelStopsTheRunAndRemovesTheFileBeingWritten)
{
    auto r = request(kAllTags);
    // A pause longer than any wait below: only the cancel ends it in time.
    r.own().transactionsPause = std::chrono::minutes(3);
    JobProgress progress;
    // A Result needs a value or an error from the start; the worker overwrites this one.
    Result<ReportRunSummary> result = Error {};
    std::atomic<bool> ended { false };
    // The worker sets `ended` after storing its result, and `result` is read only after the join,
    // so the two threads do not touch it at the same time.
    std::thread worker([&] {
        result = runReports(r, r.own(), progress);
        ended = true;
    });
    // Looks every 5 ms and gives up after about 30 seconds of sleeping, far less than the pause of
    // 3 minutes. A run that ignored the cancel would therefore fail the check.
    const auto waitFor = [](const std::function<bool()>& until) {
        for (int waited = 0; waited < 30'000 && !until(); waited += 5)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return until();
    };
    // The transactions workbook waits in its phase "SQL".
    EXPECT_TRUE(waitFor([&progress] { return progress.context.status.get() == "SQL"; }));
    EXPECT_EQ(progress.text.get(), "Exporteer transacties");
    progress.context.requestCancel();
    EXPECT_TRUE(waitFor([&ended] { return ended.load(); }));
    worker.join();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, ErrorKind::Cancelled);
    EXPECT_EQ(folderListing(),
        (std::vector<std::string> { "A1_2023_Aansluiting ADF met koba.xlsx", "A1_2023_Aansluiting beginbalans.xlsx",
            "A1_2023_Dagboeken.xlsx", "A1_2023_Periodebalans.xlsx", "A1_2023_Proefsaldibalans.xlsx" }));
    // Five reports were finished; the transactions workbook, the sixth, is not counted.
    EXPECT_EQ(progress.context.fileCurrent.load(), 5);
    // Formdata starts out empty, so a row for this key would mean that the run had gone on past
    // the cancelled report.
    EXPECT_EQ(storedChoices().count("mappings"), 0u);
}

TEST_F(ReportRunTest, NamesFromTheDataStayInTheFolder)
{
    // All lines go to account 1000, so only the code "A/../B" has any. The other codes must get
    // files all the same, because the overview with totals lists groups without lines too.
    exec("DELETE FROM Kolommenbalans; UPDATE Transactieregels SET accID = '1000';"
         "INSERT INTO Kolommenbalans (accID, CUSTOMmap1, companyIdent, fiscalYear) VALUES "
         "('1000', 'A/../B', 'A1', '2023'), ('1100', '/', 'A1', '2023'), ('1200', 'CON', 'A1', '2023'), "
         "('1300', '%', 'A1', '2023'), ('1400', '1:2', 'A1', '2023'), ('4000', '1/2', 'A1', '2023'), "
         "('8000', '"
        + std::string(300, 'L') + "', 'A1', '2023')");
    auto r = request({ "mappings", "transpermapping" }, true);
    // Cleaned as a name part, "../.." loses its leading dots and keeps the slash as an underscore,
    // giving "_.."; "20/23" gives "20_23". Together they make the prefix below.
    r.own().companyIdent = "../..";
    r.own().fiscalYear = "20/23";
    r.own().mappingLevel = 5;
    JobProgress progress;
    const ReportRunSummary summary = run(r, progress);
    const std::string prefix = "_.._20_23_";
    // "1:2" and "1/2" both clean to "1_2", so the second file gets "_2" at its end. The code "/"
    // becomes a single underscore between the two of the pattern. None of these codes has a
    // description in the settings, hence [ONBEKEND].
    std::vector<std::string> expected { prefix + "Mappings.ods", prefix + "TRAN_map_%_[ONBEKEND].ods",
        prefix + "TRAN_map___[ONBEKEND].ods", prefix + "TRAN_map_1_2_[ONBEKEND].ods",
        prefix + "TRAN_map_1_2_[ONBEKEND]_2.ods", prefix + "TRAN_map_A_.._B_[ONBEKEND].ods",
        prefix + "TRAN_map_CON_[ONBEKEND].ods",
        prefix + "TRAN_map_" + std::string(kNamePartLimit, 'L') + "_[ONBEKEND].ods" };
    // Both lists are sorted because this test is about the names, not the order of the reports.
    std::vector<std::string> written = filesWritten(summary);
    std::sort(written.begin(), written.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(written, expected);
    EXPECT_EQ(folderListing(), expected);
    // Nothing was made beside the output folder.
    std::vector<std::string> beside;
    // A name that climbed out of the output folder by one level would show up here, next to the
    // databases.
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        const std::string name = entry.path().filename().string();
        // This process's run folder for temporary files stays while it runs, empty but for its lock.
        if (name.starts_with("tmp-" + std::to_string(::getpid()) + "-")) {
            EXPECT_EQ(std::distance(fs::directory_iterator(entry.path()), fs::directory_iterator()), 1);
            continue;
        }
        beside.push_back(name);
    }
    std::sort(beside.begin(), beside.end());
    EXPECT_EQ(beside, (std::vector<std::string> { "data.sqlite", "main.sqlite", "uit" }));
}

} // namespace
