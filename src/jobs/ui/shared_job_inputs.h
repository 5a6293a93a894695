#pragma once

// The GUI edge of the job runner: the only place where a job's inputs are read
// from the shared state and its table is put back.

#include "jobs/runner_jobs.h"

namespace tallyrin::jobs {

// On the GUI thread: a request for `code` with every input copied from the
// shared state (the Smart Filter choices but their table, and the text
// parameter, which the caller sets).
JobRequest jobRequestFromSharedState(JobCode code);

// On the GUI thread, after the join of a done job: its table becomes
// DeclaratiesADF::Dshare and its error rows go into the error report.
void publishJobOutput(const JobOutput& output);

} // namespace tallyrin::jobs
