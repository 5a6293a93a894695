/*
 * Runs four database maintenance jobs through the job registry and the runner, on small SQLite
 * files made in a temporary folder. A test creates a Registered, makes the database from kFixture,
 * builds a request and hands it to runCode with a JobProgress. The returned output holds the
 * notice or the table, while the outcome, phase and reason are read back from the JobProgress. The
 * fill-in and renumbering tests then query the file itself, because their result is the changed
 * data.
 */
#include "jobs/maintenance_jobs.h"

#include "core/dataset.h"
#include "database/maintenance_fixture.h"
#include "database/relation_column.h"
#include "jobs/job_display.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace tallyrin::jobs {
// This file's names, apart from those of the files built with it.
namespace maintenance_jobs_test {
namespace {

using testing::makeFinancial;
using testing::rows;
using testing::snapshot;

// The maintenance jobs registered as the program does, removed again afterwards.
struct Registered {
    Registered()
    {
        registerJob<JobCode::RelationCodeFillIn>(relationCodeFillInJob);
        registerJob<JobCode::VatCodeFillIn>(vatCodeFillInJob);
        registerJob<JobCode::PeriodRenumbering>(periodRenumberingJob);
        registerJob<JobCode::RelationColumn>(relationColumnJob);
    }
    ~Registered()
    {
        for (JobCode code : { JobCode::RelationCodeFillIn, JobCode::VatCodeFillIn, JobCode::PeriodRenumbering,
                 JobCode::RelationColumn })
            unregisterJob(code);
    }
};

// Looks the job up by its code instead of calling the job function, so a Registered must be alive
// in the test. Failure and cancellation are read from `progress`, not from the returned output,
// and each run here gets a JobProgress of its own.
JobOutput runCode(JobCode code, const JobRequest& request, JobProgress& progress)
{
    auto definition = registeredJob(code);
    EXPECT_TRUE(definition.has_value());
    return runJobWork(*definition, request, progress);
}

// A fill-in or the renumbering on `file`, with its text parameter; the fill-ins compact when asked.
JobRequest requestOf(JobCode code, const std::filesystem::path& file, std::string parameter, bool compress)
{
    JobRequest request(code);
    request.database = file;
    // The code decides which input type the job gets. The renumbering takes only a text, so
    // `compress` is dropped for it.
    if (code == JobCode::PeriodRenumbering)
        request.inputs = TextParameterInputs { std::move(parameter) };
    else
        request.inputs = FillInInputs { std::move(parameter), compress };
    return request;
}

// Rows 4 and 9 belong to one entry, number 1 of journal M. Row 9 has no relation or VAT of its
// own, which gives the fill-ins something to take over from row 4. The dates are a Sunday and the
// Monday after it: one month, but two weeks.
const std::vector<std::string> kFixture {
    "INSERT INTO Relaties (custSupID, custSupName, companyIdent, fiscalYear) VALUES ('K1', 'Klant een', 'A', '2023')",
    "INSERT INTO Transactieregels (rowid, jrnID, Trnr, companyIdent, fiscalYear, custSupID, vatID, vatPerc, effDate) "
    "VALUES (4, 'M', '1', 'A', '2023', 'K1', 'V21', 21, '2023-01-01'), "
    "(9, 'M', '1', 'A', '2023', NULL, NULL, NULL, '2023-01-02')",
};

TEST(MaintenanceJobs, RunThroughTheRunner)
{
    Registered registered;
    testing::TempDir dir;
    const auto file = dir.path() / "data.sqlite";
    makeFinancial(file, kFixture);
    struct Case {
        JobCode code;
        std::string parameter;
        std::string query;
        std::vector<std::string> expected;
    };
    // The cases run on one file and their changes add up, but each checks other columns. With
    // "ew", 2023-01-01 lies before the year's first Monday and gets 202300, while 2023-01-02 is
    // that Monday and gets 202301.
    const std::vector<Case> cases {
        { JobCode::RelationCodeFillIn, "1", "SELECT custSupID FROM Transactieregels ORDER BY rowid", { "K1", "K1" } },
        { JobCode::VatCodeFillIn, "2", "SELECT vatID, vatPerc FROM Transactieregels ORDER BY rowid",
            { "V21|21.0", "V21|21.0" } },
        { JobCode::PeriodRenumbering, "ew", "SELECT periodNumber FROM Transactieregels ORDER BY rowid",
            { "202300", "202301" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(jobNumber(c.code));
        const JobRequest request = requestOf(c.code, file, c.parameter, true);
        JobProgress progress;
        runCode(c.code, request, progress);
        ASSERT_EQ(progress.context.outcome(), JobOutcome::Done) << progress.context.reason().message;
        EXPECT_EQ(progress.phase.load(), Finished);
        EXPECT_EQ(rows(file, c.query), c.expected);
    }
}

TEST(MaintenanceJobs, FailedCompactionEndsTheJobDoneWithANotice)
{
    Registered registered;
    testing::TempDir dir;
    const auto file = dir.path() / "data.sqlite";
    makeFinancial(file, kFixture);
    // Held in a variable so that it lasts through all three runs.
    auto fault = testing::ConnectionFault::duringCompaction();
    for (const JobCode code : { JobCode::RelationCodeFillIn, JobCode::VatCodeFillIn, JobCode::PeriodRenumbering }) {
        SCOPED_TRACE(jobNumber(code));
        const JobRequest request = requestOf(code, file, code == JobCode::PeriodRenumbering ? "EM" : "1", true);
        JobProgress progress;
        const JobOutput output = runCode(code, request, progress);
        ASSERT_EQ(progress.context.outcome(), JobOutcome::Done) << progress.context.reason().message;
        if (code == JobCode::PeriodRenumbering)
            EXPECT_EQ(output.notice, ""); // no compaction
        else
            EXPECT_TRUE(output.notice.starts_with("De wijzigingen zijn opgeslagen, maar de database kon niet worden "
                                                  "gecomprimeerd: "))
                << output.notice;
    }
    // The fill-ins' changes are in the file although their compaction failed. Both dates lie in
    // January, so "EM" gives 202301 twice, where "ew" gives two different numbers.
    EXPECT_EQ(rows(file, "SELECT custSupID, vatID, periodNumber FROM Transactieregels ORDER BY rowid"),
        (std::vector<std::string> { "K1|V21|202301", "K1|V21|202301" }));
}

TEST(MaintenanceJobs, RelationColumnShowsItsStepAndGivesTheTable)
{
    Registered registered;
    testing::TempDir dir;
    const auto file = dir.path() / "data.sqlite";
    makeFinancial(file, kFixture);
    auto input = std::make_shared<Dataset>();
    input->AddHead("Trnr", Dataset::Text);
    input->AddHead("amnt", Dataset::Amount);
    input->appendRow({ "1", "10.00" });
    // The tag is the rowid of the line this row stands for. Row 9 has a NULL custSupID, so the
    // name expected below can only come through K1, the code on row 4 of the same entry.
    input->appendRowTag("9");
    input->bRowtag = true;
    JobRequest request(JobCode::RelationColumn);
    request.database = file;
    request.inputs = RelationColumnInputs { "0|custSupName", input };
    JobProgress progress;
    JobOutput output = runCode(JobCode::RelationColumn, request, progress);
    ASSERT_EQ(progress.context.outcome(), JobOutcome::Done) << progress.context.reason().message;
    ASSERT_TRUE(output.table);
    // Columns count from 1: the new column takes second place and amnt moves from 2 to 3.
    EXPECT_EQ(output.table->GetHead(2), "custSupName");
    EXPECT_EQ(output.table->GetCell(1, 2), "Klant een");
    EXPECT_EQ(output.table->GetCell(1, 3), "10.00");
    EXPECT_EQ(progress.text.get(), "custSupName");
    EXPECT_EQ(progress.step.get(), database::kRelationBuildPhase);
    // The input is shared with the caller, so the job must put its column in a table of its own.
    EXPECT_EQ(input->colcount(), 2);
}

TEST(MaintenanceJobs, CancelAndFailureEndTheRunAndKeepTheData)
{
    Registered registered;
    testing::TempDir dir;
    const auto file = dir.path() / "data.sqlite";
    makeFinancial(file, kFixture);
    const std::string before = snapshot(file);
    for (JobCode code : { JobCode::RelationCodeFillIn, JobCode::VatCodeFillIn, JobCode::PeriodRenumbering }) {
        SCOPED_TRACE(jobNumber(code));
        JobRequest request = requestOf(code, file, code == JobCode::PeriodRenumbering ? "EM" : "1", false);
        JobProgress cancelled;
        // Requested before the start, so the outcome does not depend on how fast the job runs.
        cancelled.context.requestCancel();
        runCode(code, request, cancelled);
        EXPECT_EQ(cancelled.context.outcome(), JobOutcome::Cancelled);
        // The same request, now pointed at a file that does not exist.
        request.database = dir.path() / "missing.sqlite";
        JobProgress failed;
        runCode(code, request, failed);
        EXPECT_EQ(failed.context.outcome(), JobOutcome::Failed);
        EXPECT_FALSE(failed.context.reason().message.empty());
    }
    EXPECT_EQ(snapshot(file), before);
}

} // namespace
} // namespace maintenance_jobs_test
} // namespace tallyrin::jobs
