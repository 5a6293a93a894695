#pragma once

// The run of the report automation: the form entries walked in order, each
// check box's state stored in Formdata, and every ticked report written as a
// spreadsheet file directly in the chosen folder, named with the banner's
// company and year.
//
// Progress goes to the job's progress: the entries through fileCurrent (the
// index of the entry done last) and fileCount (the last index), the report
// being written through text, and the writers' status word and counters
// through the context. A cancel stops the run at the next check and removes
// what the report being written had made.

#include "jobs/runner_jobs.h"
#include "platform/result.h"

#include <string>
#include <vector>

namespace tallyrin::jobs {

enum class ReportResult { Done, Empty, Failed };

// How one report file ended.
struct ReportOutcome {
    std::string file; // the file name in the folder
    ReportResult result = ReportResult::Done;
    std::string reason; // why it failed
};

struct ReportRunSummary {
    std::vector<ReportOutcome> reports; // in the order written
    std::vector<std::string> errorRows; // for the error report; empty when nothing failed

    bool anyFailed() const;
    // What the user is told at the end: the counts, and each failed file with its reason.
    std::string text() const;
};

// Runs the report automation of `choices` on request.database.
Result<ReportRunSummary> runReports(
    const JobCommonInputs& request, const ReportRunChoices& choices, JobProgress& progress);

// Registers the run under JobCode::ReportRun; `decimalSeparator` is the user's, for
// the shown text of amounts in OpenDocument. A done job's notice is the
// summary and its error rows those of the failed reports.
void registerReportRunJob(char decimalSeparator);

} // namespace tallyrin::jobs
