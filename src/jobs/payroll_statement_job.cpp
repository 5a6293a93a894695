/*
 * Runs the payroll statement analysis for the job runner and registers it under its job code, with
 * a new engine for each run so that no engine settings carry over.
 */
#include "jobs/payroll_statement_job.h"

#include "analysis/analysis_engine.h"

namespace tallyrin::jobs {

Result<JobOutput> payrollStatementJob(const JobCommonInputs& request, const NoJobInputs&, JobProgress& progress)
{
    ADFanalyse engine;
    engine.fDatabase = request.database;
    engine.filter = request.filter;
    auto statement = engine.DSxasDetails(&progress.context);
    if (!statement)
        return statement.error();
    JobOutput output;
    output.table = std::move(statement->table);
    output.notice = std::move(statement->sExtraInfo);
    return output;
}

void registerPayrollStatementJob()
{
    registerJob<JobCode::PayrollStatement>(payrollStatementJob);
}

} // namespace tallyrin::jobs
