/*
 * Adapts three analyses to the job runner: each job copies the request's database and settings
 * into an engine's input, runs it and passes a failure on as the job's error. The search-term jobs
 * share one body, where a flag picks lines or counts and a table comes back; the risk job hands
 * back an empty output on success.
 */
#include "jobs/analysis_jobs.h"

#include "analysis/analysis_engine.h"
#include "analysis/risk_classification.h"

namespace tallyrin::jobs {

Result<JobOutput> riskClassificationJob(
    const JobCommonInputs& request, const TextParameterInputs& inputs, JobProgress& progress)
{
    analysis::RiskRunInput input;
    input.database = request.database;
    input.settings = inputs.parameter;
    input.settingsLocation = request.settingsLocation;
    Status done = analysis::BuildRiskClassification(input, progress.context);
    if (!done.ok())
        return done.error();
    return JobOutput {};
}

namespace {

Result<JobOutput> searchTermJob(const JobCommonInputs& request, JobProgress& progress, bool lines)
{
    ADFanalyse engine;
    engine.fDatabase = request.database;
    engine.filter = request.filter;
    engine.settingsLocation = request.settingsLocation;
    if (Status loaded = engine.LaadZoektermenFraude(); !loaded.ok())
        return loaded.error();
    progress.context.setInterrupter([&engine] { engine.cancel(); });
    // Covers a cancel requested before the interrupter was in place, so that the engine is told of
    // it either way.
    if (progress.context.cancelRequested())
        engine.cancel();
    TermProgress termProgress { progress.context, progress.text };
    AnalysisResult result = lines ? engine.DSzoektermdetailsFIN(&termProgress) : engine.DSzoektermenFIN(&termProgress);
    // The interrupter refers to the local engine, so it goes before the function returns, on
    // failure as well as success.
    progress.context.clearInterrupter();
    if (!result)
        return result.error();
    return JobOutput { result->table, {} };
}

} // namespace

Result<JobOutput> searchTermCountsJob(const JobCommonInputs& request, const NoJobInputs&, JobProgress& progress)
{
    return searchTermJob(request, progress, false);
}

Result<JobOutput> searchTermLinesJob(const JobCommonInputs& request, const NoJobInputs&, JobProgress& progress)
{
    return searchTermJob(request, progress, true);
}

void registerAnalysisJobs()
{
    registerJob<JobCode::RiskClassification>(riskClassificationJob);
    registerJob<JobCode::SearchTermCounts>(searchTermCountsJob);
    registerJob<JobCode::SearchTermLines>(searchTermLinesJob);
}

} // namespace tallyrin::jobs
