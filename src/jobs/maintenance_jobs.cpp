/*
 * Connects the job runner to the functions that change the working database. The fill-in and
 * renumbering jobs pass on their inputs with the progress context and let outputOf turn the status
 * into a job result, while relationColumnJob builds its own output because it hands back a table.
 * Errors reach the runner unchanged, except a failed compaction, which becomes a notice.
 */
#include "jobs/maintenance_jobs.h"

#include "core/dataset.h"
#include "database/fill_in_jobs.h"
#include "database/maintenance_connection.h"
#include "database/relation_column.h"

namespace tallyrin::jobs {

namespace {

// The compaction test has to come first: such a status also carries an error, and the general
// check after it would report the whole job as failed.
Result<JobOutput> outputOf(const Status& status)
{
    // A compaction that failed after the commit leaves the job done.
    if (database::onlyCompactionFailed(status))
        return JobOutput { .notice = database::compactionNotice(status.error()) };
    if (!status)
        return status.error();
    return JobOutput {};
}

} // namespace

Result<JobOutput> relationCodeFillInJob(
    const JobCommonInputs& request, const FillInInputs& fillIn, JobProgress& progress)
{
    return outputOf(
        database::FunctieRelatiesUitvullen({ request.database, fillIn.parameter, fillIn.compress }, progress.context));
}

Result<JobOutput> vatCodeFillInJob(const JobCommonInputs& request, const FillInInputs& fillIn, JobProgress& progress)
{
    return outputOf(
        database::FunctieBTWUitvullen({ request.database, fillIn.parameter, fillIn.compress }, progress.context));
}

Result<JobOutput> periodRenumberingJob(
    const JobCommonInputs& request, const TextParameterInputs& inputs, JobProgress& progress)
{
    return outputOf(database::FunctiePERIODENupdate({ request.database, inputs.parameter }, progress.context));
}

Result<JobOutput> relationColumnJob(
    const JobCommonInputs& request, const RelationColumnInputs& inputs, JobProgress& progress)
{
    database::RelationColumnRequest column = database::relationColumnRequest(inputs.parameter);
    column.database = request.database;
    column.table = inputs.table;
    progress.text.set(column.field);
    // The callback refers to progress, so it must not be called after this job has returned. It
    // changes step with each phase, while text keeps the field name set above.
    column.onPhase = [&progress](std::string_view phase) { progress.step.set(std::string(phase)); };
    auto widened = database::ADDrelatiesGEN(column, progress.context);
    if (!widened)
        return widened.error();
    JobOutput output;
    // The result window gets a table of its own, also when nothing was added;
    // a widened table is new and held by no one else.
    if (widened->get() == inputs.table.get())
        output.table = inputs.table ? std::make_shared<Dataset>(*inputs.table) : nullptr;
    else
        output.table = std::const_pointer_cast<Dataset>(*widened);
    return output;
}

} // namespace tallyrin::jobs
