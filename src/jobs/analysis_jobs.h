#pragma once

// The runner's analysis jobs: 60 the risk classification (parameter: the risk
// settings string), 90 the search-term counts and 91 the search-term lines.

#include "jobs/runner_jobs.h"

namespace tallyrin::jobs {

Result<JobOutput> riskClassificationJob(
    const JobCommonInputs& request, const TextParameterInputs& inputs, JobProgress& progress); // 60
Result<JobOutput> searchTermCountsJob(const JobCommonInputs& request, const NoJobInputs&, JobProgress& progress); // 90
Result<JobOutput> searchTermLinesJob(const JobCommonInputs& request, const NoJobInputs&, JobProgress& progress); // 91

// Registers the jobs above with the runner.
void registerAnalysisJobs();

} // namespace tallyrin::jobs
