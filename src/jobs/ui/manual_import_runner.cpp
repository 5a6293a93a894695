/*
 * Carries a manual import job through the runner window. The job's contents are moved into a
 * request, with write inputs for ManualWrite and read inputs for any other code, and the outcome
 * returns together with the import table. Registration hands the import windows a callback that
 * does this.
 */
#include "jobs/ui/manual_import_runner.h"

namespace tallyrin::jobs {

import::ManualImportJobOutcome runManualImportJob(
    QWidget* parent, import::ManualImportJob job, const JobWindowOptions& options){ JobRequest request(job.code);
request.database = std::move(job.database);
if (job.code == JobCode::ManualWrite)
    request.inputs = ManualWriteInputs { std::move(job.table), std::move(job.fieldCodes), std::move(job.companyIdent),
        std::move(job.fiscalYear) };
else
    request.inputs = ManualReadInputs { std::move(job.files), job.skipFirstRow };
JobRunOutcome outcome = runJobWindow(parent, std::move(request), options);
return { outcome.outcome, std::move(outcome.output.importTable) };
} // namespace tallyrin::jobs

void registerManualImportRunner()
{
    import::setManualImportJobRunner(
        [](QWidget* parent, import::ManualImportJob job, const import::ManualMessage& showMessage) {
            // Without a message function from the caller, the default of the options stays in
            // force.
            JobWindowOptions options;
    if (showMessage)
        options.showMessage = showMessage;
    return runManualImportJob(parent, std::move(job), options);
});
}

} // namespace tallyrin::jobs
