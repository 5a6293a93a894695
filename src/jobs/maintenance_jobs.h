#pragma once

// The runner's work for the maintenance jobs on the working database: relation
// codes and VAT codes filled in per transaction, period numbers renewed and a
// relation attribute added to the current table.

#include "jobs/runner_jobs.h"

namespace tallyrin::jobs {

Result<JobOutput> relationCodeFillInJob(
    const JobCommonInputs& request, const FillInInputs& fillIn, JobProgress& progress); // 50, parameter "1"/"2"
Result<JobOutput> vatCodeFillInJob(
    const JobCommonInputs& request, const FillInInputs& fillIn, JobProgress& progress); // 51, parameter "1"/"2"
Result<JobOutput> periodRenumberingJob(const JobCommonInputs& request, const TextParameterInputs& inputs,
    JobProgress& progress); // 52, "EM", "EW", "TM", "TW"
Result<JobOutput> relationColumnJob(
    const JobCommonInputs& request, const RelationColumnInputs& inputs, JobProgress& progress); // 92, "column|field"

} // namespace tallyrin::jobs
