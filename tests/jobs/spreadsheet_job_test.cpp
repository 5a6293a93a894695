#include "jobs/spreadsheet_job.h"

#include "core/dataset.h"
#include "jobs/runner_jobs.h"
#include "support/folder_watch.h"
#include "support/office_convert.h"
#include "support/run_command.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tallyrin;
namespace fs = std::filesystem;

namespace {

// Job 2 writes the result table as .ods or .xlsx and fails without a table.
TEST(SpreadsheetJobTest, WritesTheResultTable)
{
    jobs::registerSpreadsheetJob(',');
    const auto definition = jobs::registeredJob(JobCode::SpreadsheetExport);
    ASSERT_TRUE(definition.has_value());
    // One table serves all cases through a shared pointer; the failing case passes a null pointer
    // instead of an empty table.
    auto table = std::make_shared<Dataset>();
    table->AddHead("Rekening", Dataset::Code);
    table->AddHead("Saldo", Dataset::Amount);
    table->appendRow({ "1000", "12.5" });

    tallyrin::testing::TempDir dir;
    const struct {
        const char* target;
        bool openDocument;
        bool withTable;
        JobOutcome outcome;
    } cases[] = {
        { "tabel.ods", true, true, JobOutcome::Done },
        { "tabel.xlsx", false, true, JobOutcome::Done },
        { "leeg.ods", true, false, JobOutcome::Failed },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const fs::path target = dir.path() / c.target;
        jobs::JobRequest request(JobCode::SpreadsheetExport);
        request.inputs
            = jobs::SpreadsheetExportInputs { c.withTable ? table : nullptr, target, c.openDocument, 1'000'000 };
        jobs::JobProgress progress;
        jobs::runJobWork(*definition, request, progress);
        EXPECT_EQ(progress.context.outcome(), c.outcome);
        // Ties the file to the outcome in both directions: a finished job must have written its
        // target, and a failed one must not leave a file there.
        EXPECT_EQ(fs::exists(target), c.outcome == JobOutcome::Done);
        if (c.outcome == JobOutcome::Done) {
            // Both .ods and .xlsx are zip packages, so unzip -t can check either one by reading
            // every entry against its checksum. This shows that the package is whole, not that the
            // cells are right. The path is quoted because the command goes through a shell.
            EXPECT_EQ(
                tallyrin::testing::runCommand("unzip -t " + tallyrin::testing::shellQuote(target.string())).exitCode,
                0);
        }
    }
    jobs::unregisterJob(JobCode::SpreadsheetExport);
}

// The result window's save never writes onto the working or the settings
// database: the job fails with the reason and leaves them as they were.
TEST(SpreadsheetJobTest, RefusesTheProgramsOwnDatabases)
{
    jobs::registerSpreadsheetJob(',');
    const auto definition = jobs::registeredJob(JobCode::SpreadsheetExport);
    ASSERT_TRUE(definition.has_value());
    auto table = std::make_shared<Dataset>();
    table->AddHead("Rekening", Dataset::Code);
    table->appendRow({ "1000" });
    tallyrin::testing::TempDir dir;
    const fs::path working = dir.path() / "data.sqlite";
    const fs::path settings = dir.path() / "main.sqlite";
    // Plain text is enough here: the refusal has to follow from the path, and the known content
    // shows afterwards whether anything was written over it.
    tallyrin::testing::writeFile(working.string(), "working");
    tallyrin::testing::writeFile(settings.string(), "settings");
    for (const bool openDocument : { false, true }) {
        // The third target, the lock file in the data folder, does not exist yet. It must be
        // refused all the same, and the check after the loop makes sure that the attempt did not
        // create it.
        for (const fs::path& target : { working, settings, dir.path() / "tallyrin.lock" }) {
            SCOPED_TRACE(target.string());
            jobs::JobRequest request(JobCode::SpreadsheetExport);
            // The request itself tells the job which files belong to the program: the working
            // database, the data folder and the settings file. Without these three the job would
            // have nothing to compare the target with.
            request.database = working;
            request.dataFolder = dir.path();
            request.settingsLocation.file = settings.string();
            request.inputs = jobs::SpreadsheetExportInputs { table, target, openDocument, 1'000'000 };
            jobs::JobProgress progress;
            jobs::runJobWork(*definition, request, progress);
            EXPECT_EQ(progress.context.outcome(), JobOutcome::Failed);
            EXPECT_NE(progress.context.reason().message.find("Kies een ander bestand"), std::string::npos);
        }
    }
    EXPECT_EQ(tallyrin::testing::readFile(working.string()), "working");
    EXPECT_EQ(tallyrin::testing::readFile(settings.string()), "settings");
    EXPECT_FALSE(fs::exists(dir.path() / "tallyrin.lock"));
    jobs::unregisterJob(JobCode::SpreadsheetExport);
}

// The result window's save on a disk that fills (a file-size limit in a child
// process): never done, the message says the disk is full and names the
// target, and no cut file is left at the target.
TEST(SpreadsheetJobTest, ASaveOnAFullDiskFailsNamingTheTarget)
{
    jobs::registerSpreadsheetJob(',');
    const auto definition = jobs::registeredJob(JobCode::SpreadsheetExport);
    ASSERT_TRUE(definition.has_value());
    auto table = std::make_shared<Dataset>();
    table->AddHead("Rekening", Dataset::Code);
    table->AddHead("Omschrijving", Dataset::Text);
    table->AddHead("Saldo", Dataset::Amount);
    // The content has to outgrow the limit of 48 KiB even after compression, so every row gets its
    // own number and description instead of repeating one text.
    for (int row = 0; row < 10057; ++row)
        table->appendRow({ std::to_string(1000 + row), "Omschrijving van regel " + std::to_string(row), "12.5" });
    tallyrin::testing::TempDir dir;
    fs::create_directory(dir.path() / "data");
    for (const bool openDocument : { false, true }) {
        const fs::path target = dir.path() / (openDocument ? "tabel.ods" : "tabel.xlsx");
        SCOPED_TRACE(target.string());
        int pipeEnds[2];
        ASSERT_EQ(::pipe(pipeEnds), 0);
        // The limit is set after the fork, so it binds the child only. An unprivileged process
        // cannot raise a lowered hard limit again, and the second round and later tests must still
        // be able to write.
        const pid_t child = ::fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            ::close(pipeEnds[0]);
            // By default this signal ends the process at the first write past the limit. Ignored,
            // it lets the write fail with an error instead, which the job can turn into a message.
            std::signal(SIGXFSZ, SIG_IGN);
            // Soft and hard limit are both 49,152 bytes. The limit counts per file and not in
            // total, so it also applies to a temporary file the job writes on the way.
            const rlimit limit { 48 * 1024, 48 * 1024 };
            ::setrlimit(RLIMIT_FSIZE, &limit);
            jobs::JobRequest request(JobCode::SpreadsheetExport);
            request.dataFolder = dir.path() / "data";
            request.inputs = jobs::SpreadsheetExportInputs { table, target, openDocument, 1'000'000 };
            jobs::JobProgress progress;
            jobs::runJobWork(*definition, request, progress);
            // A failed expectation in the child would not reach the parent's test result, so the
            // child reports through the pipe and its exit code: 0 for done, 1 for anything else.
            // It leaves with _exit, which skips the exit handlers and buffered output inherited
            // from the test program.
            const bool done = progress.context.outcome() == JobOutcome::Done;
            const std::string message = done ? std::string() : progress.context.reason().message;
            (void)!::write(pipeEnds[1], message.data(), message.size());
            ::_exit(done ? 0 : 1);
        }
        ::close(pipeEnds[1]);
        std::string message;
        char buffer[512];
        // Reading stops at end of file, which comes only once every write end is closed; that is
        // why the parent closes its own copy first. The pipe is emptied before waitpid, because a
        // child blocked on a full pipe would never exit.
        for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
            message.append(buffer, static_cast<std::size_t>(got));
        ::close(pipeEnds[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // False when a signal ended the child, for instance when the size limit killed it, so a
        // crash is not taken for a reported failure.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1) << "the save on a full disk ended done";
        // The quotes around the full path make sure that the message names the file the user
        // chose, and not a temporary file on which the write really failed.
        EXPECT_NE(message.find("\"" + target.string() + "\""), std::string::npos) << message;
        EXPECT_NE(message.find("de schijf is vol"), std::string::npos) << message;
        EXPECT_FALSE(fs::exists(target));
    }
    jobs::unregisterJob(JobCode::SpreadsheetExport);
}

// The runner shows rows written out of the table's rows: the total is the
// table's row count, and the position reaches it, also for a table whose
// content goes through a file.
TEST(SpreadsheetJobTest, ProgressCountsTheRowsOfTheTable)
{
    jobs::registerSpreadsheetJob(',');
    const auto definition = jobs::registeredJob(JobCode::SpreadsheetExport);
    ASSERT_TRUE(definition.has_value());
    // Six columns per row, so the small cases hold 18 cells and the large one 84,000 times 6,
    // which is 504,000.
    const auto tableOf = [](std::int64_t rows) {
        auto table = std::make_shared<Dataset>();
        for (const char* name : { "a", "b", "c", "d", "e", "f" })
            table->AddHead(name, Dataset::Code);
        for (std::int64_t r = 0; r < rows; ++r)
            table->appendRow({ "1", "2", "3", "4", "5", "6" });
        return table;
    };
    tallyrin::testing::TempDir dir;
    const fs::path data = dir.path() / "data";
    // The target gets a folder of its own, apart from the data folder, so that whatever appears in
    // it must have been put there by the export.
    const fs::path folder = dir.path() / "doel";
    fs::create_directory(data);
    fs::create_directory(folder);
    const struct {
        const char* target;
        bool openDocument;
        std::int64_t rows;
    } cases[] = {
        { "klein.ods", true, 3 }, { "klein.xlsx", false, 3 },
        { "groot.ods", true, 84'000 }, // more cells than are built in memory
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        jobs::JobRequest request(JobCode::SpreadsheetExport);
        request.dataFolder = data;
        request.inputs
            = jobs::SpreadsheetExportInputs { tableOf(c.rows), folder / c.target, c.openDocument, 1'000'000 };
        jobs::JobProgress progress;
        progress.context.total.store(77); // what an earlier job left
        // The watch has to start before the job runs: a temporary file that is created and removed
        // again could not be seen by listing the folder afterwards. It is made anew for each case,
        // so the workbook of an earlier case is not counted as something that appeared.
        tallyrin::testing::FolderWatch watch(folder);
        ASSERT_TRUE(watch.ok());
        jobs::runJobWork(*definition, request, progress);
        EXPECT_EQ(progress.context.outcome(), JobOutcome::Done);
        // The total must replace the 77 stored above, giving 3 or 84,000. The heading row is not
        // counted, or both numbers would be one higher.
        EXPECT_EQ(progress.context.total.load(), c.rows);
        EXPECT_EQ(progress.context.current.load(), c.rows);
        // Every temporary file is written in the run folder in the data
        // folder: beside the target only the workbook appears (and the empty
        // probe of whether it can be written there), and the run folder keeps
        // nothing but its lock.
        const std::string name = c.target;
        for (const std::string& appeared : watch.appeared())
            EXPECT_TRUE(appeared == name || appeared == "." + name + ".part") << appeared;
        // The process id in the folder name ties each run folder to this test process. The
        // distance between the two iterators is the number of entries in it, and one entry leaves
        // room for the lock alone.
        for (const auto& entry : fs::directory_iterator(data)) {
            EXPECT_TRUE(entry.path().filename().string().starts_with("tmp-" + std::to_string(::getpid()) + "-"));
            EXPECT_EQ(std::distance(fs::directory_iterator(entry.path()), fs::directory_iterator()), 1);
        }
    }
    jobs::unregisterJob(JobCode::SpreadsheetExport);
}

// A text longer than an .xlsx cell holds is written cut at the limit; the job
// ends done and its error rows name the cell.
TEST(SpreadsheetJobTest, TextLongerThanACellHoldsIsCut)
{
    jobs::registerSpreadsheetJob(',');
    const auto definition = jobs::registeredJob(JobCode::SpreadsheetExport);
    ASSERT_TRUE(definition.has_value());
    auto table = std::make_shared<Dataset>();
    table->AddHead("Omschrijving", Dataset::Text);
    table->AddHead("Saldo", Dataset::Amount);
    table->appendRow({ "kort", "1.5" });
    // 40,000 characters exceed the 32,767 that an .xlsx cell can hold, so 7,233 are dropped. The
    // letter takes one byte, so length in bytes and in characters is the same here.
    table->appendRow({ std::string(40'000, 'x'), "2.5" });
    tallyrin::testing::TempDir dir;
    const fs::path target = dir.path() / "lang.xlsx";
    jobs::JobRequest request(JobCode::SpreadsheetExport);
    request.inputs = jobs::SpreadsheetExportInputs { table, target, false, 1'000'000 };
    jobs::JobProgress progress;
    const jobs::JobOutput output = jobs::runJobWork(*definition, request, progress);
    ASSERT_EQ(progress.context.outcome(), JobOutcome::Done) << progress.context.reason().message;
    ASSERT_EQ(output.errorRows.size(), 6U);
    EXPECT_EQ(output.errorRows[0], "WRITE, EXCEL");
    // Rows and columns are counted from 1 as on the sheet, with the headings in row 1: "kort" is
    // in row 2 and the long text in row 3. The sheet is named by the file name without its folder.
    EXPECT_EQ(output.errorRows[3], "Bestand : lang.xlsx   Blad : Mutaties   Rij : 3   Kolom : 1 (Omschrijving)");
    // Comes before the office check, because GTEST_SKIP returns from the test and would otherwise
    // leave the job registered.
    jobs::unregisterJob(JobCode::SpreadsheetExport);

    if (tallyrin::testing::officeProgram().empty())
        GTEST_SKIP() << "no office suite to read the file back";
    const auto rows = tallyrin::testing::officeCsv(target, dir.path());
    ASSERT_TRUE(rows.has_value());
    // The heading row plus two data rows. The value beside the cut text is read back as well, to
    // show that cutting one cell leaves its neighbour intact.
    ASSERT_EQ(rows->size(), 3U);
    EXPECT_EQ((*rows)[1][0], "kort");
    EXPECT_EQ((*rows)[2][0], std::string(32'767, 'x'));
    EXPECT_EQ((*rows)[2][1], "2.5");
}

} // namespace
