/*
 * Checks the table of job definitions, the registry that attaches work to them, the worker
 * function that runs a job to its end, and the view built from a progress snapshot. Most tests
 * loop over a local list of cases, and SCOPED_TRACE names the case that fails. The worker tests
 * take a definition by code, attach small lambdas as work, pass it to runJobWork and compare the
 * outcome, reason and phase left in JobProgress. The view test runs no job: it hands jobView
 * snapshots made by hand. Registrations outlive the call that makes them, so the last two tests
 * check that they do not leak into the next test.
 */
#include "jobs/job_display.h"
#include "jobs/runner_jobs.h"

#include "core/dataset.h"
#include "core/registry_in_use.h"
#include "core/shared_state.h"
#include "database/conversion_engine.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tallyrin::jobs {
namespace {

// Code 7 has no entry in the table, so its row pins what an unknown code gets: no description,
// plain counts and no table. RelationColumn has an empty description too, but for another reason:
// its display builds the line from the step and the text of the running job.
TEST(RunnerJobs, TableDescribesTheKnownCodes)
{
    struct Case {
        JobCode code;
        const char* description;
        JobDisplay display;
        bool givesTable;
    };
    const Case cases[] = {
        { JobCode::FilterQuery, "Bezig met ophalen data uit database", JobDisplay::Counts, true },
        { JobCode::SpreadsheetExport, "Bezig met exporteren naar ODS/Excel", JobDisplay::Counts, false },
        { JobCode::PeriodRenumbering, "Periodes updaten", JobDisplay::DescriptionOnly, false },
        { JobCode::ManualWorkbookRead, "Importeren regels Excel", JobDisplay::CountsAndFile, false },
        { JobCode::SearchTermLines, "Transacties doorlopen op zoektermen", JobDisplay::CountsAndTerm, true },
        { JobCode::RelationColumn, "", JobDisplay::CountsAndStep, true },
        { JobCode { 7 }, "", JobDisplay::Counts, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(jobNumber(c.code));
        const JobDefinition d = jobDefinition(c.code);
        EXPECT_EQ(d.description, c.description);
        EXPECT_EQ(d.display, c.display);
        EXPECT_EQ(d.givesTable, c.givesTable);
        // A definition from the table never carries work for these codes. Work comes from
        // registerJob, or is assigned by a test, as the worker tests below do.
        EXPECT_FALSE(d.work);
    }
    // These two flags decide which phase the work finds when it starts: Prepared for a job that
    // waits for its workbook, NotPrepared for one that sets the working phase itself, and Working
    // for the plain jobs in the worker test below.
    EXPECT_TRUE(jobDefinition(JobCode::ManualWorkbookRead).waitsForWorkbook);
    EXPECT_TRUE(jobDefinition(JobCode::FilterQuery).setsWorkingPhase);
}

TEST(RunnerJobs, OnlyCodesWithWorkAreRegistered)
{
    EXPECT_FALSE(registeredJob(JobCode::VatCodeFillIn).has_value());
    // This overload takes the work alone. The description checked below therefore has to come from
    // the table, merged with the work at registration or at lookup.
    registerJob(
        JobCode::VatCodeFillIn, [](const JobRequest&, JobProgress&) -> Result<JobOutput> { return JobOutput {}; });
    ASSERT_TRUE(registeredJob(JobCode::VatCodeFillIn).has_value());
    EXPECT_EQ(registeredJob(JobCode::VatCodeFillIn)->description, "BTW-codes aanvullen");
    registerJob(JobCode::VatCodeFillIn, JobDefinition {}); // a definition without work counts as none
    EXPECT_FALSE(registeredJob(JobCode::VatCodeFillIn).has_value());
    // Unregistering has to be harmless for a code whose last registration already counted as none.
    unregisterJob(JobCode::VatCodeFillIn);
    EXPECT_FALSE(registeredJob(JobCode::VatCodeFillIn).has_value());
}

TEST(RunnerJobs, WorkerEndsInOneOutcome)
{
    // phaseInWork is the phase the work reads on entry, not the one left afterwards, and it is
    // skipped for the case without work. table tells whether the returned output holds a table
    // pointer at all, even to an empty table.
    struct Case {
        const char* what;
        JobDefinition definition;
        JobWork work;
        JobOutcome outcome;
        int phaseInWork;
        const char* reason;
        bool table;
    };
    // The output returned here has no table. Where a case still expects one, as for FilterQuery
    // whose definition has givesTable set, runJobWork must have added it. The failed case uses a
    // definition that gives a table as well, and shows that no empty one is published after a
    // failure.
    auto ok = [](const JobRequest&, JobProgress&) -> Result<JobOutput> { return JobOutput {}; };
    JobDefinition plain = jobDefinition(JobCode::RelationCodeFillIn);
    JobDefinition table = jobDefinition(JobCode::SearchTermCounts);
    JobDefinition waits = jobDefinition(JobCode::ManualWorkbookRead);
    JobDefinition query = jobDefinition(JobCode::FilterQuery);
    const Case cases[] = {
        { "done", plain, ok, JobOutcome::Done, Working, "", false },
        { "done with no table publishes an empty one", table, ok, JobOutcome::Done, Working, "", true },
        { "waits for a workbook in phase 1", waits, ok, JobOutcome::Done, Prepared, "", false },
        { "job 1 sets its own working phase", query, ok, JobOutcome::Done, NotPrepared, "", true },
        { "failed", table,
            [](const JobRequest&, JobProgress&) -> Result<JobOutput> {
                return Error::make(ErrorKind::Database, "no such table: X");
            },
            JobOutcome::Failed, Working, "no such table: X", false },
        { "cancelled", plain, [](const JobRequest&, JobProgress&) -> Result<JobOutput> { return Error::cancelled(); },
            JobOutcome::Cancelled, Working, "Geannuleerd", false },
        { "a throw is a failure", plain,
            [](const JobRequest&, JobProgress&) -> Result<JobOutput> { throw std::runtime_error("kapot"); },
            JobOutcome::Failed, Working, "kapot", false },
        { "no work", plain, nullptr, JobOutcome::Failed, Working, "Deze taak is niet beschikbaar.", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JobDefinition definition = c.definition;
        // Starts at a value that no case expects, so work that was never called shows up as a
        // wrong phase.
        int seen = -1;
        if (c.work) {
            // Wraps the work of the case to record the phase before passing the call on. The work
            // is copied into the lambda, while seen is held by reference; that holds because the
            // definition lives and runs within this one iteration.
            definition.work = [&seen, work = c.work](const JobRequest& r, JobProgress& p) {
                seen = p.phase.load();
                return work(r, p);
            };
        }
        JobProgress progress;
        const JobOutput output = runJobWork(definition, JobRequest {}, progress);
        EXPECT_EQ(progress.context.outcome(), c.outcome);
        // Every ending must reach Finished, including the throw and the missing work, or a reader
        // that waits for that phase would wait for good.
        EXPECT_EQ(progress.phase.load(), Finished);
        if (c.work) {
            EXPECT_EQ(seen, c.phaseInWork);
        }
        EXPECT_EQ(progress.context.reason().message, c.reason);
        EXPECT_EQ(output.table != nullptr, c.table);
    }
}

// Each code takes the inputs of its own job; the runner refuses another
// alternative before the work runs, naming the job.
TEST(RunnerJobs, WorkOnlyRunsOnTheInputsOfItsCode)
{
    // inputs is the index of an alternative in the JobInputs variant, so it can be compared
    // directly with what index() returns.
    struct Case {
        JobCode code;
        std::size_t inputs;
    };
    const Case cases[] = {
        { JobCode::FilterQuery, jobInputsIndex<SmartFilterChoices> },
        { JobCode::SpreadsheetExport, jobInputsIndex<SpreadsheetExportInputs> },
        { JobCode::ReportRun, jobInputsIndex<ReportRunChoices> },
        { JobCode::RelationCodeFillIn, jobInputsIndex<FillInInputs> },
        { JobCode::VatCodeFillIn, jobInputsIndex<FillInInputs> },
        { JobCode::PeriodRenumbering, jobInputsIndex<TextParameterInputs> },
        { JobCode::RiskClassification, jobInputsIndex<TextParameterInputs> },
        { JobCode::PayrollStatement, jobInputsIndex<NoJobInputs> },
        { JobCode::ManualWorkbookRead, jobInputsIndex<ManualReadInputs> },
        { JobCode::ManualCsvRead, jobInputsIndex<ManualReadInputs> },
        { JobCode::ManualWrite, jobInputsIndex<ManualWriteInputs> },
        { JobCode::SearchTermCounts, jobInputsIndex<NoJobInputs> },
        { JobCode::SearchTermLines, jobInputsIndex<NoJobInputs> },
        { JobCode::RelationColumn, jobInputsIndex<RelationColumnInputs> },
        { JobCode { 7 }, jobInputsIndex<NoJobInputs> },
    };
    // The extra one is code 7, which the table does not know. A code added to the table without a
    // row here makes the counts differ, so its inputs cannot go unchecked.
    EXPECT_EQ(std::size(cases), tableJobCodes().size() + 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(jobNumber(c.code));
        EXPECT_EQ(jobInputsOf(c.code), c.inputs);
        // Constructing a request from a code already selects the matching alternative, which is
        // why a fresh request passes checkJobInputs without being filled in.
        EXPECT_EQ(JobRequest(c.code).inputs.index(), c.inputs);
        EXPECT_TRUE(checkJobInputs(JobRequest(c.code)).ok());

        JobDefinition definition = jobDefinition(c.code);
        bool ran = false;
        // The flag shows that the refusal comes before the work; the Failed outcome alone would
        // not prove that.
        definition.work = [&ran](const JobRequest&, JobProgress&) -> Result<JobOutput> {
            ran = true;
            return JobOutput {};
        };
        JobRequest other(c.code);
        // ManualWriteInputs is wrong for every code but ManualWrite, and that one gets
        // ManualReadInputs instead, so each case receives a mismatch.
        other.inputs = c.inputs == jobInputsIndex<ManualWriteInputs> ? JobInputs { ManualReadInputs {} }
                                                                     : JobInputs { ManualWriteInputs {} };
        JobProgress progress;
        const JobOutput output = runJobWork(definition, other, progress);
        EXPECT_FALSE(ran);
        EXPECT_EQ(progress.context.outcome(), JobOutcome::Failed);
        EXPECT_EQ(progress.context.reason().message,
            "Taak " + std::to_string(jobNumber(c.code)) + " kreeg de invoer van een andere taak.");
        EXPECT_EQ(progress.phase.load(), Finished);
        EXPECT_FALSE(output.table);
    }

    // Typed work gets the inputs of its code (work taking another code's does
    // not compile: the JobInputs tests); handed another alternative, it refuses.
    const JobWork typed = jobWork<JobCode::SpreadsheetExport>(
        [](const JobCommonInputs&, const SpreadsheetExportInputs& inputs, JobProgress&) -> Result<JobOutput> {
            return JobOutput { .notice = inputs.targetFile.string() };
        });
    JobRequestOf<JobCode::SpreadsheetExport> request;
    request.own().targetFile = "uit.ods";
    JobProgress progress;
    const Result<JobOutput> done = typed(request, progress);
    ASSERT_TRUE(done.ok());
    EXPECT_EQ(done.value().notice, "uit.ods");
    // Assigning another alternative changes the inputs but not the code, so the message still
    // names job 2. The work is called directly here, without runJobWork, so the refusal comes from
    // the wrapper that jobWork puts around the typed function.
    request.inputs = ManualWriteInputs {};
    const Result<JobOutput> refused = typed(request, progress);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message, "Taak 2 kreeg de invoer van een andere taak.");
}

TEST(JobDisplayView, ShowsWhatEachCodeShows)
{
    // An empty optional means that the view offers no value for that part, which differs from an
    // empty text or a bar at 0. waited is the time spent waiting for the workbook, in seconds.
    struct Case {
        const char* what;
        JobCode code;
        JobSnapshot snapshot;
        std::int64_t waited;
        std::optional<std::string> description, counts;
        std::optional<double> bar;
        std::optional<std::string> fileLine;
        bool opened;
    };
    // Every field is filled, also those a given code must not show, so a case fails when its
    // display lets through a part that is not its own. 25 of 100 gives the text "25 / 100" and a
    // bar of 25.0.
    JobSnapshot working;
    working.phase = Working;
    working.current = 25;
    working.total = 100;
    working.fileCurrent = 2;
    working.fileCount = 3;
    working.text = "kas";
    working.step = "Nieuwe dataset opbouwen met kolom : ";
    // With a total of 0 the percentage cannot be computed by division; the counts still appear as
    // "0 / 0" and the bar stays at 0.0.
    JobSnapshot noTotal = working;
    noTotal.current = 0;
    noTotal.total = 0;
    JobSnapshot prepared;
    prepared.phase = Prepared;
    // Within the prepared phase, a filled status is what marks the workbook as open. The wait text
    // and its bar then give way to the job's own description, even after 95 seconds.
    JobSnapshot opened = prepared;
    opened.status = "MUT";
    // The wait bar measures time against 60 seconds: 30 waited gives 50.0, and 95 would give more
    // than 158 but is held at 100.0. The export gets the same phase and the same 30 seconds and
    // shows nothing, because only a job that waits for a workbook has this bar. For RelationColumn
    // the step already ends in " : ", so appending the text "kas" gives the whole line.
    const Case cases[] = {
        { "counts", JobCode::RelationCodeFillIn, working, 0, std::nullopt, "25 / 100", 25.0, std::nullopt, false },
        { "a total of 0 divides nothing", JobCode::FilterQuery, noTotal, 0, std::nullopt, "0 / 0", 0.0, std::nullopt,
            false },
        { "file line", JobCode::ManualCsvRead, working, 0, std::nullopt, "25 / 100", 25.0, "Bestand : 2 / 3", false },
        { "term", JobCode::SearchTermCounts, working, 0, "Transacties doorlopen op zoektermen, huidige term : kas",
            "25 / 100", 25.0, std::nullopt, false },
        { "step and field", JobCode::RelationColumn, working, 0, "Nieuwe dataset opbouwen met kolom : kas", "25 / 100",
            25.0, std::nullopt, false },
        { "description only", JobCode::PeriodRenumbering, working, 0, std::nullopt, std::nullopt, std::nullopt,
            std::nullopt, false },
        { "phase 1 shows nothing new", JobCode::SpreadsheetExport, prepared, 30, std::nullopt, std::nullopt,
            std::nullopt, std::nullopt, false },
        { "workbook wait fills in a minute", JobCode::ManualWorkbookRead, prepared, 30,
            "Openen Excel bestand, even geduld....", std::nullopt, 50.0, std::nullopt, false },
        { "and then stays full", JobCode::ManualWorkbookRead, prepared, 95, "Openen Excel bestand, even geduld....",
            std::nullopt, 100.0, std::nullopt, false },
        { "workbook open", JobCode::ManualWorkbookRead, opened, 95, "Importeren regels Excel", std::nullopt,
            std::nullopt, std::nullopt, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const JobView view = jobView(jobDefinition(c.code), c.snapshot, c.waited);
        EXPECT_EQ(view.description, c.description);
        EXPECT_EQ(view.counts, c.counts);
        EXPECT_EQ(view.barPercent, c.bar);
        EXPECT_EQ(view.fileLine, c.fileLine);
        EXPECT_EQ(view.workbookOpened, c.opened);
    }
}

// The two tests below run in this order in one process: what the first
// registers must be gone when the second starts.
TEST(RegistriesOfATest, HoldWhatItRegisters)
{
    registerJob(
        JobCode::RelationCodeFillIn, [](const JobRequest&, JobProgress&) -> Result<JobOutput> { return JobOutput {}; });
    ROZazude::registerReader(
        "30", [](ROZazude&, const ROZazude::ReadRequest&, JobContext&) { return Status::success(); });
    ROZazude::registerWriter(
        "10", [](ROZazude&, const ROZazude::WriteRequest&, JobContext&) { return Status::success(); });
    EXPECT_TRUE(registeredJob(JobCode::RelationCodeFillIn).has_value());
    EXPECT_TRUE(ROZazude::hasReader("30"));
    EXPECT_TRUE(ROZazude::hasWriter("10"));
}

TEST(RegistriesOfATest, StartEmpty)
{
    // Looks at the container itself, because registeredJob also reports nothing for an entry
    // without work and so could not tell a left-over entry from an empty registry.
    EXPECT_TRUE(InUse<JobRegistry>::current().jobs.empty());
    const ROZazude::Registry& readersAndWriters = InUse<ROZazude::Registry>::current();
    EXPECT_TRUE(readersAndWriters.readers.empty());
    EXPECT_TRUE(readersAndWriters.writers.empty());
}

} // namespace
} // namespace tallyrin::jobs
