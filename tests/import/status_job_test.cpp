/*
 * Runs whole import and export jobs through runStatusJob, with scripted readers and writers
 * registered per type code. A test builds a request, runs it with a new StatusJobProgress, and
 * then compares the outcome in the progress context, the returned result, the calls logged by the
 * script and the database on disk. Imports build a separate database that replaces the working one
 * only on success, so failed and cancelled jobs are checked for an untouched old database and no
 * leftovers. Error rows come back in the result, and the tests hand them to the process-wide
 * ErrorModule themselves before looking at its flag or text. Later tests set the shared state
 * against the request, to show that jobs follow the request alone.
 */
#include "import/status_job.h"

#include "core/error_report.h"
#include "core/shared_state.h"
#include "database/working_schema.h"
#include "import/flat_reader.h"
#include "import/manual_import_writers.h"
#include "platform/sqlite.h"
#include "support/fake_conversion.h"
#include "support/flat_lines.h"
#include "support/previous_database.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "support/writable_database.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// This file's names, apart from those of the files built with it.
namespace status_job_test {

using namespace tallyrin;
using namespace tallyrin::import;
using tallyrin::testing::FakeScript;
namespace fs = std::filesystem;

namespace {

// Adds to the shared fixture the checks on what a job leaves behind: stray database files and
// reported error rows.
class StatusJobTest : public tallyrin::testing::PreviousDatabaseFixture {
protected:
    // Files beside the working database other than the auditfiles and outputs.
    std::vector<std::string> leftovers() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_dir.path())) {
            const std::string name = entry.path().filename().string();
            // Matching on the prefix catches side files such as SQLite's "data.sqlite-journal"
            // too. A temporary database under a name with another beginning would go unnoticed
            // here.
            if (name.starts_with("data.sqlite") && name != "data.sqlite")
                names.push_back(name);
        }
        return names;
    }

    // Reads the rows collected in ErrorModule, so the job's rows must have gone through
    // AddERRORblock first. The line break after each row keeps a search text from matching across
    // two rows.
    static std::string joinedRows()
    {
        std::string text;
        for (const std::string& row : ErrorModule::sErrorData())
            text += row + "\n";
        return text;
    }
};

// Keeps the order and drops the folder, so expected lists do not depend on where the temporary
// folder lies.
std::vector<std::string> names(const std::vector<fs::path>& files)
{
    std::vector<std::string> result;
    for (const fs::path& f : files)
        result.push_back(f.filename().string());
    return result;
}

} // namespace

TEST_F(StatusJobTest, PartsOfOneAreSortedByNameIgnoringCaseUnlessOrderedByHand)
{
    for (bool byHand : { false, true }) {
        SCOPED_TRACE(byHand ? "by hand" : "sorted");
        FakeScript script;
        tallyrin::testing::registerFakeReader("30", script);
        // The second argument, true, offers the files as parts of one administration, which gives
        // a single reader call; false gives one call per file.
        StatusJobRequest request
            = importOf({ auditfile("b.xaf", "30"), auditfile("A.xaf", "30"), auditfile("c.xaf", "30") }, true);
        request.orderedByHand = byHand;
        StatusJobProgress progress;
        const StatusJobResult result = runStatusJob(request, progress);

        // The given order b, A, c is not alphabetical, so the two expectations differ and show
        // whether orderedByHand was followed.
        const std::vector<std::string> expected = byHand ? std::vector<std::string> { "b.xaf", "A.xaf", "c.xaf" }
                                                         : std::vector<std::string> { "A.xaf", "b.xaf", "c.xaf" };
        EXPECT_EQ(progress.context.outcome(), JobOutcome::Done);
        EXPECT_EQ(names(result.files), expected);
        // One reader call gets the whole set.
        ASSERT_EQ(script.log->calls().size(), 1u);
        EXPECT_EQ(names(script.log->calls()[0].inputs), expected);
        EXPECT_EQ(script.log->calls()[0].statusAtStart, "START");
        EXPECT_EQ(result.filesRead, 3);
        EXPECT_EQ(fact("filecount"), "3");
        // The stored source file is the full path of the first file in reading order, so it
        // changes with the sorting: A.xaf when sorted, b.xaf by hand.
        EXPECT_EQ(fact("sourcefile01"), (m_dir.path() / expected[0]).string());
        EXPECT_EQ(fact("Multiple"), "true");
    }
}

TEST_F(StatusJobTest, SeparateFilesAreReadOneByOneIntoOneNewDatabase)
{
    FakeScript script;
    // Each reader call reports two lines, so the linescount of 6 below proves that the three files
    // are added up and not overwritten by the last one.
    script.lines = 2;
    tallyrin::testing::registerFakeReader("30", script);
    // The names run backwards, so any sorting of separately read files would show up in the order
    // of the calls.
    const StatusJobRequest request
        = importOf({ auditfile("z.xaf", "30"), auditfile("y.xaf", "30"), auditfile("x.xaf", "30") }, false);
    StatusJobProgress progress;
    const StatusJobResult result = runStatusJob(request, progress);

    EXPECT_EQ(progress.context.outcome(), JobOutcome::Done);
    const auto calls = script.log->calls();
    ASSERT_EQ(calls.size(), 3u);
    // Chosen order kept; each file alone; the counter follows the file.
    const char* expected[] = { "z.xaf", "y.xaf", "x.xaf" };
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(names(calls[i].inputs), std::vector<std::string> { expected[i] });
        EXPECT_EQ(calls[i].fileCurrent, static_cast<std::int64_t>(i + 1));
        EXPECT_EQ(calls[i].fileCount, 3);
        EXPECT_EQ(calls[i].database, calls[0].database); // one database, made once
        EXPECT_NE(calls[i].database, database()); // built beside the working database
    }
    EXPECT_EQ(result.filesRead, 3);
    EXPECT_EQ(result.family, "FIN");
    EXPECT_EQ(result.databaseReplaced, true);
    EXPECT_EQ(fact("Type"), "A");
    EXPECT_EQ(fact("linescount"), "6");
    EXPECT_EQ(fact("Multiple"), "true");
    EXPECT_EQ(names(result.readFiles), (std::vector<std::string> { "z.xaf", "y.xaf", "x.xaf" }));
    // The database built beside the working one must be gone under its temporary name once it has
    // taken the working one's place.
    EXPECT_EQ(leftovers(), std::vector<std::string> {});
    // The rows are handed over even though success is expected: the flag staying false shows that
    // the job reported nothing that counts as an error.
    ErrorModule::AddERRORblock(result.errorRows);
    EXPECT_EQ(ErrorModule::bIsError.load(), false);
}

TEST_F(StatusJobTest, OneFileImportIsNoMultipleDatabase)
{
    FakeScript script;
    tallyrin::testing::registerFakeReader("XAS", script);
    StatusJobProgress progress;
    // The file is offered as parts of one, yet Multiple is not set to "true". That fact follows
    // the number of files read, not the way they were offered.
    const StatusJobResult result = runStatusJob(importOf({ auditfile("loon.xas", "XAS") }, true), progress);
    EXPECT_EQ(progress.context.outcome(), JobOutcome::Done);
    EXPECT_EQ(result.family, "SAL");
    EXPECT_EQ(result.filesRead, 1);
    EXPECT_EQ(fact("Type"), "S");
    EXPECT_EQ(fact("Multiple"), "<geen>");
}

TEST_F(StatusJobTest, UnrecognisedFileEndsTheImport)
{
    // First file: nothing created, the old working database stays.
    {
        FakeScript script;
        tallyrin::testing::registerFakeReader("30", script);
        StatusJobProgress progress;
        // Type code 00 marks a file that was not recognised. The second file could be read, but
        // the job stops at the first, so the reader log stays empty and the job counts as failed.
        const StatusJobResult result
            = runStatusJob(importOf({ auditfile("leeg.txt", "00"), auditfile("b.xaf", "30") }, false), progress);
        EXPECT_EQ(progress.context.outcome(), JobOutcome::Failed);
        EXPECT_EQ(progress.context.reason().message, kNotRecognisedMessage);
        EXPECT_EQ(result.unrecognisedFile, std::optional<std::size_t>(0));
        EXPECT_EQ(result.databaseReplaced, false);
        EXPECT_EQ(script.log->calls().size(), 0u);
        EXPECT_EQ(oldDatabaseUntouched(), true);
        EXPECT_EQ(leftovers(), std::vector<std::string> {});
    }
    // Second of three: the first stays imported, the third is never read.
    {
        FakeScript script;
        tallyrin::testing::registerFakeReader("30", script);
        StatusJobProgress progress;
        const StatusJobResult result = runStatusJob(
            importOf({ auditfile("a.xaf", "30"), auditfile("b.txt", "00"), auditfile("c.xaf", "30") }, false),
            progress);
        // One file was imported before the stop, so the job ends Done and keeps it. The caller has
        // to look at unrecognisedFile to learn that the list was not finished.
        EXPECT_EQ(progress.context.outcome(), JobOutcome::Done);
        EXPECT_EQ(result.unrecognisedFile, std::optional<std::size_t>(1));
        // The two positions count differently: unrecognisedFile starts at 0 and fileCurrent at 1,
        // so index 1 and number 2 mean the same file.
        EXPECT_EQ(progress.context.fileCurrent.load(), 2);
        EXPECT_EQ(script.log->calls().size(), 1u);
        EXPECT_EQ(result.filesRead, 1);
        EXPECT_EQ(fact("filecount"), "1");
        // Three files were requested but one was read, so the database is not marked as made from
        // several.
        EXPECT_EQ(fact("Multiple"), "<geen>");
        EXPECT_EQ(fact("Type"), "A");
    }
}

TEST_F(StatusJobTest, LaterFileOfAnotherFamilyIsRefused)
{
    FakeScript financial;
    FakeScript payroll;
    tallyrin::testing::registerFakeReader("30", financial);
    tallyrin::testing::registerFakeReader("XAS", payroll);
    StatusJobProgress progress;
    // The first file sets the family of the database. The payroll file in the middle is skipped
    // without calling its reader, and the job goes on with the third, unlike an unrecognised file,
    // which ends the list.
    const StatusJobResult result = runStatusJob(
        importOf({ auditfile("a.xaf", "30"), auditfile("loon.xas", "XAS"), auditfile("c.xaf", "30") }, false),
        progress);

    EXPECT_EQ(progress.context.outcome(), JobOutcome::Done);
    EXPECT_EQ(payroll.log->calls().size(), 0u);
    EXPECT_EQ(financial.log->calls().size(), 2u);
    EXPECT_EQ(result.family, "FIN");
    EXPECT_EQ(fact("Type"), "A");
    EXPECT_EQ(fact("filecount"), "2");
    ErrorModule::AddERRORblock(result.errorRows);
    // The outcome is Done and the error flag is still set: a refused file is reported by name
    // without undoing the rest of the import.
    EXPECT_EQ(ErrorModule::bIsError.load(), true);
    const std::string rows = joinedRows();
    EXPECT_NE(rows.find("loon.xas"), std::string::npos) << rows;
    EXPECT_NE(rows.find("niet ingelezen"), std::string::npos) << rows;
}

TEST_F(StatusJobTest, FailingReaderLeavesThePreviousDatabase)
{
    const struct {
        const char* name;
        bool throws;
    } cases[] = { { "returns an error", false }, { "throws", true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // ErrorModule collects rows across jobs, so without a reset the second case could find its
        // texts among the rows of the first.
        ErrorModule::ResetERROR();
        FakeScript script;
        // The script either returns the prepared error or throws. Both must end the same way: job
        // failed, second file not tried, old database kept.
        script.throwInstead = c.throws;
        Error error = Error::make(ErrorKind::Parse, "Ongeldige XML", "");
        error.line = 12;
        error.column = 7;
        script.failWith = error;
        tallyrin::testing::registerFakeReader("30", script);
        StatusJobProgress progress;
        const StatusJobResult result
            = runStatusJob(importOf({ auditfile("a.xaf", "30"), auditfile("b.xaf", "30") }, false), progress);

        EXPECT_EQ(progress.context.outcome(), JobOutcome::Failed);
        EXPECT_EQ(result.databaseReplaced, false);
        EXPECT_EQ(script.log->calls().size(), 1u);
        EXPECT_EQ(oldDatabaseUntouched(), true);
        EXPECT_EQ(leftovers(), std::vector<std::string> {});
        ErrorModule::AddERRORblock(result.errorRows);
        EXPECT_EQ(ErrorModule::bIsError.load(), true);
        const std::string rows = joinedRows();
        EXPECT_NE(rows.find("De import is niet voltooid."), std::string::npos) << rows;
        EXPECT_NE(rows.find(c.throws ? "kapot" : "Ongeldige XML"), std::string::npos) << rows;
        EXPECT_NE(rows.find("a.xaf"), std::string::npos) << rows;
        if (!c.throws) {
            EXPECT_NE(rows.find("12    /   7"), std::string::npos) << rows;
        }
    }
}

TEST_F(StatusJobTest, TypeWithoutReaderIsNotCompleted)
{
    // No reader registered for cash-register files in this test program.
    StatusJobProgress progress;
    // The type is known but nothing is registered to read it, so the job must fail before the old
    // database is replaced. Registering a reader for XAA in this program would turn this into a
    // different test.
    const StatusJobResult result = runStatusJob(importOf({ auditfile("kassa.xaa", "XAA") }, true), progress);
    EXPECT_EQ(progress.context.outcome(), JobOutcome::Failed);
    EXPECT_EQ(oldDatabaseUntouched(), true);
    ErrorModule::AddERRORblock(result.errorRows);
    EXPECT_NE(joinedRows().find("De import is niet voltooid."), std::string::npos);
}

TEST_F(StatusJobTest, CancelStopsTheImportAtItsNextCheck)
{
    // Cancelled while the reader stalls, and while a reader that ignores the
    // cancel finishes its file: neither replaces the working database.
    for (bool ignoreCancel : { false, true }) {
        SCOPED_TRACE(ignoreCancel ? "reader ignores cancel" : "reader stops");
        FakeScript script;
        // The gate holds the reader in the middle of its file, which makes the moment of
        // cancelling fixed instead of a matter of timing.
        script.gate = std::make_shared<tallyrin::testing::Gate>();
        script.ignoreCancel = ignoreCancel;
        tallyrin::testing::registerFakeReader("30", script);
        StatusJobProgress progress;
        const StatusJobRequest request = importOf({ auditfile("a.xaf", "30"), auditfile("b.xaf", "30") }, false);
        StatusJobResult result;
        // The worker writes result and this thread reads it only after the join, so it needs no
        // lock. The progress context is what both threads use while the job runs.
        std::thread worker([&] { result = runStatusJob(request, progress); });
        EXPECT_TRUE(tallyrin::testing::waitUntil([&] { return script.gate->reached(); }));
        EXPECT_EQ(progress.context.status.get(), "TRAN");
        progress.context.requestCancel();
        // The gate opens only after the cancel request, so the stubborn reader is sure to finish
        // with the cancel already pending. In the other case it stays shut, and the join returns
        // only because the reader leaves on the cancel itself.
        if (ignoreCancel)
            script.gate->open();
        worker.join();

        EXPECT_EQ(progress.context.outcome(), JobOutcome::Cancelled);
        // The second file must not be started, also when the first was read to its end after the
        // cancel.
        EXPECT_EQ(script.log->calls().size(), 1u);
        EXPECT_EQ(result.databaseReplaced, false);
        EXPECT_EQ(oldDatabaseUntouched(), true);
        EXPECT_EQ(leftovers(), std::vector<std::string> {});
        ErrorModule::AddERRORblock(result.errorRows);
        // Cancelling is the user's choice and not a fault, so its rows must not raise the error
        // flag.
        EXPECT_EQ(ErrorModule::bIsError.load(), false);
    }
}

TEST_F(StatusJobTest, ExportDispatchesByOutputCode)
{
    // Codes 96, 97 and 98 start with the status START already set; for the other codes the writer
    // begins with an empty status.
    const struct {
        const char* code;
        const char* statusAtStart;
    } cases[] = { { "10", "" }, { "20", "" }, { "31", "" }, { "32", "" }, { "40", "" }, { "95", "" }, { "96", "START" },
        { "97", "START" }, { "98", "START" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        FakeScript script;
        tallyrin::testing::registerFakeWriter(c.code, script);
        StatusJobProgress progress;
        StatusJobRequest request = exportTo(c.code);
        request.direction = "write"; // any case
        const StatusJobResult result = runStatusJob(request, progress);

        EXPECT_EQ(progress.context.outcome(), JobOutcome::Done);
        ASSERT_EQ(script.log->calls().size(), 1u);
        const auto call = script.log->calls()[0];
        EXPECT_EQ(call.code, c.code);
        EXPECT_EQ(call.statusAtStart, c.statusAtStart);
        // An export reads the working database itself, where an import works on a separate one.
        EXPECT_EQ(call.database, database());
        EXPECT_EQ(call.target, request.files.front());
        EXPECT_EQ(result.typeCode, c.code);
        EXPECT_EQ(tallyrin::testing::readFile(request.files.front().string()), "written");
        EXPECT_EQ(oldDatabaseUntouched(), true);
    }
}

TEST_F(StatusJobTest, JobsThatCannotRunEndFailedWithoutCallingAnything)
{
    FakeScript script;
    // A writer for code 10 is registered, so the requests with a wrong direction or no target
    // cannot fail merely for lack of a writer.
    tallyrin::testing::registerFakeWriter("10", script);
    StatusJobRequest unknownCode = exportTo("77");
    StatusJobRequest unknownDirection = exportTo("10");
    unknownDirection.direction = "PRINT";
    StatusJobRequest noTarget = exportTo("10");
    noTarget.files.clear();
    StatusJobRequest noInput = importOf({}, true);
    for (const StatusJobRequest* request : { &unknownCode, &unknownDirection, &noTarget, &noInput }) {
        // The flag must be cleared for every request; otherwise the first failure would make the
        // check below pass for the other three.
        ErrorModule::ResetERROR();
        StatusJobProgress progress;
        ErrorModule::AddERRORblock(runStatusJob(*request, progress).errorRows);
        EXPECT_EQ(progress.context.outcome(), JobOutcome::Failed);
        EXPECT_EQ(ErrorModule::bIsError.load(), true);
        EXPECT_EQ(oldDatabaseUntouched(), true);
    }
    EXPECT_EQ(script.log->calls().size(), 0u);
}

TEST_F(StatusJobTest, ExportOntoTheProgramsOwnDatabasesFailsWithoutWriting)
{
    FakeScript script;
    // The writer exists, so an empty call log at the end shows that the target was refused before
    // any writer could open it.
    tallyrin::testing::registerFakeWriter("32", script);
    const fs::path settings = m_dir.path() / "main.sqlite";
    tallyrin::testing::writeFile(settings.string(), "settings");
    StatusJobRequest ontoWorking = exportTo("32");
    ontoWorking.files = { database() };
    StatusJobRequest ontoSettings = exportTo("32");
    ontoSettings.files = { settings };
    // The job learns from the request which file holds the settings; the path alone does not tell
    // it.
    ontoSettings.protectedTargets.settingsDatabase = settings;
    for (const StatusJobRequest* request : { &ontoWorking, &ontoSettings }) {
        SCOPED_TRACE(request->files.front().string());
        StatusJobProgress progress;
        const StatusJobResult result = runStatusJob(*request, progress);
        EXPECT_EQ(progress.context.outcome(), JobOutcome::Failed);
        // The refusal is an ordinary failure with a message asking for another file, and it is
        // also reported in the error rows.
        EXPECT_NE(progress.context.reason().message.find("Kies een ander bestand"), std::string::npos);
        EXPECT_FALSE(result.errorRows.empty());
    }
    EXPECT_EQ(script.log->calls().size(), 0u);
    EXPECT_EQ(oldDatabaseUntouched(), true);
    EXPECT_EQ(tallyrin::testing::readFile(settings.string()), "settings");
}

TEST_F(StatusJobTest, CancelledExportNeverTouchesTheWorkingDatabase)
{
    FakeScript script;
    script.gate = std::make_shared<tallyrin::testing::Gate>();
    tallyrin::testing::registerFakeWriter("40", script);
    StatusJobProgress progress;
    const StatusJobRequest request = exportTo("40");
    // The gate is never opened, so the join returns only if the waiting writer reacts to the
    // cancel. The result is dropped because the outcome is kept in progress.
    std::thread worker([&] { runStatusJob(request, progress); });
    EXPECT_TRUE(tallyrin::testing::waitUntil([&] { return script.gate->reached(); }));
    progress.context.requestCancel();
    worker.join();

    EXPECT_EQ(progress.context.outcome(), JobOutcome::Cancelled);
    EXPECT_EQ(oldDatabaseUntouched(), true);
    // A cancelled export must not leave a half-written target behind.
    EXPECT_EQ(fs::exists(request.files.front()), false);
}

namespace {

// The shared-state values a job could read or write.
struct SharedSnapshot {
    bool periode, unique, multiple, parts, deleteSpecial, checkRelations, onlyFirst, ods;
    std::int64_t split;
    std::string software, family;

    static SharedSnapshot take()
    {
        using namespace DeclaratiesADF;
        // The values are filled in by position and the first eight are all bool, so a swapped pair
        // would still compile: keep this order equal to the declaration. They are loaded one by
        // one, which gives a consistent picture only while no job is running.
        return { bPeriode.load(), bUniekeCompanyID.load(), bOPTIONmultiple.load(), bMultipleOpgedeeld.load(),
            bDeleteSpecial.load(), bCheckRelaties.load(), bOBonlyFirstxaf.load(), bODS.load(), ISplitSET.load(),
            sADFsoftware.get(), sADFmainType.get() };
    }
    bool operator==(const SharedSnapshot&) const = default;
};

// Sets every option of the shared state to the opposite of `request`'s.
void contradict(const ROZazude::ReadOptions& read)
{
    using namespace DeclaratiesADF;
    // With every value reversed, a reader that consulted the shared state instead of the request
    // would receive visibly wrong options. The write values bODS and ISplitSET are left alone
    // here; the writer test sets those itself.
    bPeriode = !read.periodPrefix;
    bUniekeCompanyID = !read.uniqueCompanyIdent;
    bOPTIONmultiple = !read.multipleFiles;
    bMultipleOpgedeeld = !read.partsOfOne;
    bDeleteSpecial = !read.deleteSpecial;
    bCheckRelaties = !read.checkRelations;
    bOBonlyFirstxaf = !read.openingBalanceOnlyFirst;
    sADFsoftware.set("Uit de gedeelde toestand");
}

// Compares field by field, so an option added to ReadOptions must be added here too or a
// difference in it goes unnoticed.
bool sameOptions(const ROZazude::ReadOptions& a, const ROZazude::ReadOptions& b)
{
    return a.deleteSpecial == b.deleteSpecial && a.checkRelations == b.checkRelations
        && a.periodPrefix == b.periodPrefix && a.uniqueCompanyIdent == b.uniqueCompanyIdent
        && a.openingBalanceOnlyFirst == b.openingBalanceOnlyFirst && a.multipleFiles == b.multipleFiles
        && a.partsOfOne == b.partsOfOne && a.addRelationType == b.addRelationType;
}

} // namespace

TEST_F(StatusJobTest, ReadersGetTheRequestsOptionsAndTheSharedStateStaysAsItWas)
{
    ROZazude::ReadOptions all;
    all.deleteSpecial = true;
    all.checkRelations = false;
    all.periodPrefix = false;
    all.uniqueCompanyIdent = true;
    all.openingBalanceOnlyFirst = true;
    all.multipleFiles = true;
    all.partsOfOne = false;
    all.addRelationType = true;
    // The first set mixes true and false and the second holds the defaults, so the job is tried
    // with more than one combination.
    for (const ROZazude::ReadOptions& options : { all, ROZazude::ReadOptions {} }) {
        FakeScript script;
        tallyrin::testing::registerFakeReader("30", script);
        contradict(options);
        // The snapshot has to come after contradict and before the job; taken earlier, it would
        // differ because of the test's own changes.
        const SharedSnapshot before = SharedSnapshot::take();
        StatusJobRequest request = importOf({ auditfile("a.xaf", "30"), auditfile("b.xaf", "30") }, true);
        // Replaces the read options that importOf filled in, including the choice for parts. That
        // is why the expected number of reader calls below depends on options.partsOfOne.
        request.read = options;
        StatusJobProgress progress;
        const StatusJobResult result = runStatusJob(request, progress);

        EXPECT_EQ(progress.context.outcome(), JobOutcome::Done);
        const auto calls = script.log->calls();
        ASSERT_EQ(calls.size(), options.partsOfOne ? 1u : 2u);
        for (const auto& call : calls) {
            EXPECT_TRUE(sameOptions(call.readOptions, options));
            EXPECT_EQ(call.software, ""); // a job starts with no software of its own
        }
        // Counts files and not reader calls: two parts read in one call still give two entries.
        EXPECT_EQ(result.readFiles.size(), 2u);
        EXPECT_TRUE(SharedSnapshot::take() == before);
    }
}

TEST_F(StatusJobTest, TwoRequestsWithDifferentOptionsReadTheSameFileDifferently)
{
    using tallyrin::testing::flatHeader;
    using tallyrin::testing::flatTransaction;
    import::registerFlatAuditfileReader();
    tallyrin::testing::FlatHeader header;
    header.software = "Boekhoud";
    header.company = "ACME";
    header.year = "2023";
    header.count = "1";
    tallyrin::testing::FlatTransaction line;
    line.jrnID = "MEM";
    line.period = "3";
    line.trnr = "1";
    // Day first beyond doubt, since there is no month 15; the result must therefore report
    // usaDates as false.
    line.trDt = "15-03-2023";
    line.accID = "8000";
    line.debit = "10,00";
    line.credit = "0,00";
    const fs::path file = m_dir.path() / "adm.adf";
    tallyrin::testing::writeFile(file.string(), flatHeader(header) + "\r\n" + flatTransaction(line) + "\r\n");

    const struct {
        bool periodPrefix, unique;
        const char* row; // companyIdent|periodNumber
        std::int64_t nextNumber;
    } cases[] = { { true, true, "0001|03", 2 }, { false, false, "ACME|3", 1 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        StatusJobRequest request = importOf({ file }, true);
        request.read.periodPrefix = c.periodPrefix;
        request.read.uniqueCompanyIdent = c.unique;
        // Runs after the request's options are set, because it reverses them. A reader following
        // the shared state would store ACME|3 in the first case, where 0001|03 is expected.
        contradict(request.read);
        const SharedSnapshot before = SharedSnapshot::take();
        StatusJobProgress progress;
        const StatusJobResult result = runStatusJob(request, progress);

        ASSERT_EQ(progress.context.outcome(), JobOutcome::Done);
        auto db = sqlite::Database::openReadOnly(database().string());
        ASSERT_TRUE(db.ok());
        auto row = db->scalar("SELECT companyIdent || '|' || periodNumber FROM Transactieregels");
        ASSERT_TRUE(row.ok() && row->has_value());
        // The first dereference opens the call's result, the second the optional value. Joining
        // with || makes SQLite return text, so the string alternative is the one present.
        EXPECT_EQ(std::get<std::string>(**row), c.row);
        EXPECT_EQ(result.nextUniqueCompanyNumber, c.nextNumber);
        EXPECT_EQ(result.usaDates, false);
        EXPECT_TRUE(SharedSnapshot::take() == before);
    }
}

TEST_F(StatusJobTest, WritersGetTheRequestsOptionsAndTheSoftwareTheirDatabaseNames)
{
    // A manual import after an auditfile of another package: the export names
    // what the manually imported database holds, never the shared state's.
    DeclaratiesADF::sADFsoftware.set("PyGen 1");
    // Builds the working database the way a manual import does. The ASSERT macros need a function
    // returning void, and a failure leaves only the lambda, not the test.
    const auto manuallyImported = [this](const char* software) {
        fs::remove(database());
        ASSERT_TRUE(database::createWorkingDatabase(database(), database::financialTables()).ok());
        auto db = tallyrin::testing::openWritable(database().string());
        ASSERT_TRUE(db.ok());
        ManualCompany company;
        company.sMICompanyID = "C1";
        company.sMIFiscalYear = "2024";
        company.sMIsoftware = software;
        ASSERT_TRUE(MISchrijfBedrijfsgegevens(*db, company, "2024-05-01").ok());
    };
    const auto imported = [this](const char* software, const char* version) {
        fs::remove(database());
        ASSERT_TRUE(database::createWorkingDatabase(database(), database::financialTables()).ok());
        auto db = tallyrin::testing::openWritable(database().string());
        ASSERT_TRUE(db.ok());
        auto row = db->prepare("INSERT INTO Algemeen (softwareDesc, softwareVersion) VALUES (?, ?)");
        ASSERT_TRUE(row.ok());
        row->bind(1, std::string_view(software));
        // Without a version the second parameter stays unbound, which SQLite stores as NULL. The
        // expected name is then "Boekhoud" alone, without a trailing space.
        if (version)
            row->bind(2, std::string_view(version));
        ASSERT_TRUE(row->run().ok());
    };
    const struct {
        std::int64_t split;
        bool ods;
        std::function<void()> make;
        const char* software;
    } cases[] = {
        { 250, true, [&] { manuallyImported("Eigen pakket"); }, "Eigen pakket" },
        { 1'000'000, false, [&] { manuallyImported(""); }, "" },
        { 250, false, [&] { imported("Boekhoud", "5.2"); }, "Boekhoud 5.2" },
        { 250, false, [&] { imported("Boekhoud", nullptr); }, "Boekhoud" },
        { 250, false,
            [this] {
                // Rebuilds the database with only the Generiek table, so there is no Algemeen
                // table to take a name from. The export must still end Done, with an empty
                // software name.
                fs::remove(database());
                auto db = tallyrin::testing::openWritable(database().string());
                ASSERT_TRUE(db.ok() && db->exec("CREATE TABLE Generiek (veld TEXT, info TEXT)").ok());
            },
            "" }, // a payroll or trip database names no software
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.software);
        // Must run before the job, because the writer is given the software name found in the
        // working database at that moment.
        c.make();
        FakeScript script;
        tallyrin::testing::registerFakeWriter("95", script);
        // The split of 7 matches no case and bODS is the reverse of the request, so the values the
        // writer logs can only have come from the request.
        DeclaratiesADF::ISplitSET = 7;
        DeclaratiesADF::bODS = !c.ods;
        StatusJobRequest request = exportTo("95");
        request.write.splitRows = c.split;
        request.write.openDocument = c.ods;
        StatusJobProgress progress;
        runStatusJob(request, progress);

        EXPECT_EQ(progress.context.outcome(), JobOutcome::Done);
        ASSERT_EQ(script.log->calls().size(), 1u);
        const auto call = script.log->calls()[0];
        EXPECT_EQ(call.writeOptions.splitRows, c.split);
        EXPECT_EQ(call.writeOptions.openDocument, c.ods);
        EXPECT_EQ(call.software, c.software);
    }
    // The export must not write the name it found back to the shared state either. The value is
    // process-wide, so it is emptied afterwards to keep it out of later tests.
    EXPECT_EQ(DeclaratiesADF::sADFsoftware.get(), "PyGen 1");
    DeclaratiesADF::sADFsoftware.set("");
}

} // namespace status_job_test
