#pragma once

// The GUI edge of the job runner: the only place where a job's inputs are read
// from the shared state and its table is put back.

#include "jobs/runner_jobs.h"

namespace tallyrin::jobs {

// On the GUI thread: a request for `code` with the common inputs and the job's
// own copied from the shared state (the Smart Filter choices but their table;
// the caller sets the text parameter and the manual import's inputs).
JobRequest jobRequestFromSharedState(JobCode code);
template <JobCode C> JobRequestOf<C> jobRequestFromSharedState()
{
    return JobRequestOf<C>(jobRequestFromSharedState(C));
}

// On the GUI thread, after the join of a done job: its table becomes
// DeclaratiesADF::Dshare and its error rows go into the error report.
void publishJobOutput(const JobOutput& output);

} // namespace tallyrin::jobs
