/*
 * Runs the payroll statement job through the registry and the runner on the fixture's database,
 * three times with one request: to its end, cancelled beforehand, and with a table gone. Each run
 * has its own JobProgress, because the outcome, the counters and the reason are read from it. The
 * failing run comes last, since dropping the table spoils the database for the other two.
 */
#include "analysis/payroll_fixture.h"
#include "jobs/payroll_statement_job.h"

namespace tallyrin::testing {
namespace {

using namespace tallyrin::jobs;

TEST_F(PayrollFixture, JobSeventyBuildsTheStatementBehindTheRunner)
{
    registerPayrollStatementJob();
    auto definition = registeredJob(JobCode::PayrollStatement);
    ASSERT_TRUE(definition.has_value());
    EXPECT_TRUE(definition->givesTable);
    JobRequest request(JobCode::PayrollStatement);
    request.database = path;
    request.family = "SAL";
    {
        JobProgress progress;
        const JobOutput output = runJobWork(*definition, request, progress);
        EXPECT_EQ(progress.context.outcome(), JobOutcome::Done);
        ASSERT_TRUE(output.table);
        EXPECT_EQ(output.table->rowcount(), 14);
        EXPECT_EQ(progress.context.current.load(), 3);
        EXPECT_EQ(progress.context.total.load(), 3);
        EXPECT_NE(output.notice.find("13"), std::string::npos); // the period without a column
    }
    {
        JobProgress progress;
        progress.context.requestCancel();
        const JobOutput output = runJobWork(*definition, request, progress);
        EXPECT_EQ(progress.context.outcome(), JobOutcome::Cancelled);
        // A cancelled run gives no table, so a caller cannot take part of a statement for the
        // whole.
        EXPECT_FALSE(output.table);
    }
    {
        // A query that fails marks the job failed, not done.
        exec("DROP TABLE wknrGrondslagPremieloon");
        JobProgress progress;
        const JobOutput output = runJobWork(*definition, request, progress);
        EXPECT_EQ(progress.context.outcome(), JobOutcome::Failed);
        // Only a piece of the message is compared, so its other wording may change.
        EXPECT_NE(progress.context.reason().message.find("premiegrondslagen"), std::string::npos)
            << progress.context.reason().message;
        EXPECT_FALSE(output.table);
    }
    unregisterJob(JobCode::PayrollStatement);
}

} // namespace
} // namespace tallyrin::testing
