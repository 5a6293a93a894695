#pragma once

// JobCode::PayrollStatement of the runner: the payroll statement per employee and period.

#include "jobs/runner_jobs.h"

namespace tallyrin::jobs {

// The work: the statement of the request's database, with its progress and
// cancel; periods without a column come back as the notice.
Result<JobOutput> payrollStatementJob(const JobCommonInputs& request, const NoJobInputs&, JobProgress& progress);

// At start-up.
void registerPayrollStatementJob();

} // namespace tallyrin::jobs
