#include "jobs/runner_jobs.h"

#include "core/dataset.h"
#include "core/registry_in_use.h"
#include "core/utilities.h"

#include <exception>

namespace tallyrin::jobs {

namespace {

using Registry = JobRegistry;

Registry& registry()
{
    return InUse<Registry>::current();
}

} // namespace

std::span<const std::int64_t> tableJobCodes()
{
    static constexpr std::int64_t kCodes[] = { 1, 2, 50, 51, 52, 60, 70, 80, 81, 82, 90, 91, 92 };
    return kCodes;
}

JobDefinition jobDefinition(std::int64_t code)
{
    JobDefinition d;
    switch (code) {
    case 1:
        d.description = "Bezig met ophalen data uit database";
        d.setsWorkingPhase = true;
        d.givesTable = true;
        break;
    case 2:
        d.description = "Bezig met exporteren naar ODS/Excel";
        break;
    case 50:
        d.description = "Relatiescodes aanvullen";
        break;
    case 51:
        d.description = "BTW-codes aanvullen";
        break;
    case 52:
        d.description = "Periodes updaten";
        d.display = JobDisplay::DescriptionOnly;
        break;
    case 60:
        d.description = "Risicoclassificatie berekenen";
        break;
    case 70:
        d.description = "Opbouwen details per werknemer en periode";
        d.givesTable = true;
        break;
    case 80:
        d.description = "Importeren regels Excel";
        d.display = JobDisplay::CountsAndFile;
        d.waitsForWorkbook = true;
        break;
    case 81:
        d.description = "Importeren regels CSV";
        d.display = JobDisplay::CountsAndFile;
        break;
    case 82:
        d.description = "Importeren en converteren naar database";
        break;
    case 90:
    case 91:
        d.description = "Transacties doorlopen op zoektermen";
        d.display = JobDisplay::CountsAndTerm;
        d.givesTable = true;
        break;
    case 92:
        d.display = JobDisplay::CountsAndStep;
        d.givesTable = true;
        break;
    default:
        break;
    }
    return d;
}

void registerJob(std::int64_t code, JobWork work)
{
    JobDefinition definition = jobDefinition(code);
    definition.work = std::move(work);
    registerJob(code, std::move(definition));
}

void registerJob(std::int64_t code, JobDefinition definition)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.jobs[code] = std::move(definition);
}

void unregisterJob(std::int64_t code)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.jobs.erase(code);
}

std::optional<JobDefinition> registeredJob(std::int64_t code)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.jobs.find(code);
    if (it == r.jobs.end() || !it->second.work)
        return std::nullopt;
    return it->second;
}

JobOutput runJobWork(const JobDefinition& definition, const JobRequest& request, JobProgress& progress)
{
    if (definition.waitsForWorkbook)
        progress.phase = Prepared;
    else if (!definition.setsWorkingPhase)
        progress.phase = Working;

    JobOutput output;
    JobContext& context = progress.context;
    try {
        if (!definition.work) {
            context.finishFailed(Error::make(ErrorKind::Invalid, "Deze taak is niet beschikbaar."));
        } else if (Result<JobOutput> result = definition.work(request, progress); result.ok()) {
            output = std::move(result.value());
            if (definition.givesTable && !output.table)
                output.table = std::make_shared<Dataset>();
            context.finishDone();
        } else if (result.error().kind == ErrorKind::Cancelled) {
            context.finishWith(Status(result.error()));
        } else {
            context.finishFailed(result.error());
        }
    } catch (const std::exception& e) {
        // Work should return its failures; one that throws still ends the run.
        output = {};
        context.finishFailed(Error::make(ErrorKind::Invalid, exceptionText(e)));
    }
    context.clearInterrupter();
    progress.phase = Finished;
    return output;
}

} // namespace tallyrin::jobs
