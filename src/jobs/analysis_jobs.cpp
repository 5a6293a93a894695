#include "jobs/analysis_jobs.h"

#include "analysis/risk_classification.h"

namespace tallyrin::jobs {

Result<JobOutput> riskClassificationJob(const JobRequest& request, JobProgress& progress)
{
    analysis::RiskRunInput input;
    input.database = request.database;
    input.settings = request.parameter;
    // Set once at start-up, before any job runs.
    input.settingsFile = DECLenFUNCTIES::DBfolderALG;
    input.settingsKey = DECLenFUNCTIES::sALGkey;
    Status done = analysis::BuildRiskClassification(input, progress.context);
    if (!done.ok())
        return done.error();
    return JobOutput {};
}

void registerAnalysisJobs()
{
    registerJob(60, riskClassificationJob);
}

} // namespace tallyrin::jobs
