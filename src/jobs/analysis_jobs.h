#pragma once

// The runner's analysis jobs: 60 the risk classification (parameter: the risk
// settings string).

#include "jobs/runner_jobs.h"

namespace tallyrin::jobs {

Result<JobOutput> riskClassificationJob(const JobRequest& request, JobProgress& progress); // 60

// Registers the jobs above with the runner.
void registerAnalysisJobs();

} // namespace tallyrin::jobs
