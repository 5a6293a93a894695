#include "jobs/ui/manual_import_runner.h"

namespace tallyrin::jobs {

import::ManualImportJobOutcome runManualImportJob(
    QWidget* parent, import::ManualImportJob job, const JobWindowOptions& options){ JobRequest request;
request.code = job.code;
request.files = std::move(job.files);
request.skipFirstRow = job.skipFirstRow;
request.database = std::move(job.database);
request.table = std::move(job.table);
request.fieldCodes = std::move(job.fieldCodes);
request.companyIdent = std::move(job.companyIdent);
request.fiscalYear = std::move(job.fiscalYear);
JobRunOutcome outcome = runJobWindow(parent, std::move(request), options);
return { outcome.outcome, std::move(outcome.output.importTable) };
} // namespace tallyrin::jobs

void registerManualImportRunner()
{
    import::setManualImportJobRunner(
        [](QWidget* parent, import::ManualImportJob job, const import::ManualMessage& showMessage) {
            JobWindowOptions options;
    if (showMessage)
        options.showMessage = showMessage;
    return runManualImportJob(parent, std::move(job), options);
});
}

} // namespace tallyrin::jobs
