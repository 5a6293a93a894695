/*
 * Describes the known jobs in one constant table and runs a registered one on the worker thread.
 * Registration copies a row's display settings into a definition, adds the work and stores it in
 * the registry in use under its mutex; a lookup hands back a copy. The run then checks that the
 * request carries the inputs bound to its code, calls the work and turns its result, error or
 * exception into the context's outcome. Codes without a row are still accepted: they get default
 * settings and take no inputs of their own.
 */
#include "jobs/runner_jobs.h"

#include "core/dataset.h"
#include "core/registry_in_use.h"
#include "core/utilities.h"

#include <array>
#include <exception>
#include <string>
#include <utility>

namespace tallyrin::jobs {

namespace {

using Registry = JobRegistry;

Registry& registry()
{
    return InUse<Registry>::current();
}

struct JobRow {
    JobCode code;
    const char* description; // empty: none
    JobDisplay display = JobDisplay::Counts;
    bool waitsForWorkbook = false;
    bool setsWorkingPhase = false;
    bool givesTable = false;
};

// A row's position matters: kTableCodes and kTableInputs are built from this array in the same
// order and read by the same index. Fields left out keep the defaults of JobRow.
constexpr JobRow kJobTable[] = {
    { .code = JobCode::FilterQuery,
        .description = "Bezig met ophalen data uit database",
        .setsWorkingPhase = true,
        .givesTable = true },
    { .code = JobCode::SpreadsheetExport, .description = "Bezig met exporteren naar ODS/Excel" },
    { .code = JobCode::ReportRun, .description = "" },
    { .code = JobCode::RelationCodeFillIn, .description = "Relatiescodes aanvullen" },
    { .code = JobCode::VatCodeFillIn, .description = "BTW-codes aanvullen" },
    { .code = JobCode::PeriodRenumbering, .description = "Periodes updaten", .display = JobDisplay::DescriptionOnly },
    { .code = JobCode::RiskClassification, .description = "Risicoclassificatie berekenen" },
    { .code = JobCode::PayrollStatement,
        .description = "Opbouwen details per werknemer en periode",
        .givesTable = true },
    { .code = JobCode::ManualWorkbookRead,
        .description = "Importeren regels Excel",
        .display = JobDisplay::CountsAndFile,
        .waitsForWorkbook = true },
    { .code = JobCode::ManualCsvRead, .description = "Importeren regels CSV", .display = JobDisplay::CountsAndFile },
    { .code = JobCode::ManualWrite, .description = "Importeren en converteren naar database" },
    { .code = JobCode::SearchTermCounts,
        .description = "Transacties doorlopen op zoektermen",
        .display = JobDisplay::CountsAndTerm,
        .givesTable = true },
    { .code = JobCode::SearchTermLines,
        .description = "Transacties doorlopen op zoektermen",
        .display = JobDisplay::CountsAndTerm,
        .givesTable = true },
    { .code = JobCode::RelationColumn, .description = "", .display = JobDisplay::CountsAndStep, .givesTable = true },
};

constexpr auto kTableCodes = [] {
    std::array<JobCode, std::size(kJobTable)> codes {};
    for (std::size_t i = 0; i < codes.size(); ++i)
        codes[i] = kJobTable[i].code;
    return codes;
}();

// Returns a pointer into the constant table, so it stays valid, or null for a code without a row.
// With two rows for one code the first would win.
const JobRow* rowOf(JobCode code)
{
    for (const JobRow& row : kJobTable) {
        if (row.code == code)
            return &row;
    }
    return nullptr;
}

// The alternative JobInputsFor binds to the code of each row.
template <std::size_t... I> constexpr auto inputsOfRows(std::index_sequence<I...>)
{
    // Being a constant expression, each row's code can serve as a template argument here, which
    // lets a code known only at run time find its input type later.
    return std::array<std::size_t, sizeof...(I)> { jobInputsIndex<JobInputsOf<kJobTable[I].code>>... };
}
constexpr auto kTableInputs = inputsOfRows(std::make_index_sequence<std::size(kJobTable)>());

template <std::size_t... I> JobInputs emptyAlternative(std::size_t index, std::index_sequence<I...>)
{
    JobInputs inputs;
    (void)((I == index ? (inputs.emplace<I>(), true) : false) || ...);
    return inputs;
}

} // namespace

std::span<const JobCode> tableJobCodes()
{
    return kTableCodes;
}

JobDefinition jobDefinition(JobCode code)
{
    JobDefinition d;
    if (const JobRow* row = rowOf(code)) {
        d.description = row->description;
        d.display = row->display;
        d.waitsForWorkbook = row->waitsForWorkbook;
        d.setsWorkingPhase = row->setsWorkingPhase;
        d.givesTable = row->givesTable;
    }
    return d;
}

std::size_t jobInputsOf(JobCode code)
{
    const JobRow* row = rowOf(code);
    // The pointer difference is the row's index. ReportRun is row 2, and kTableInputs[2] holds 3,
    // the place of ReportRunChoices in JobInputs.
    return row ? kTableInputs[static_cast<std::size_t>(row - std::begin(kJobTable))] : jobInputsIndex<NoJobInputs>;
}

JobInputs emptyJobInputs(JobCode code)
{
    return emptyAlternative(jobInputsOf(code), std::make_index_sequence<std::variant_size_v<JobInputs>>());
}

Error otherInputsError(JobCode code)
{
    return Error::make(
        ErrorKind::Invalid, "Taak " + std::to_string(jobNumber(code)) + " kreeg de invoer van een andere taak.");
}

Status checkJobInputs(const JobRequest& request)
{
    // Compares only which alternative is held, not its contents, so empty inputs of the right kind
    // pass.
    if (request.inputs.index() == jobInputsOf(request.code))
        return Status::success();
    return otherInputsError(request.code);
}

void registerJob(JobCode code, JobWork work)
{
    JobDefinition definition = jobDefinition(code);
    definition.work = std::move(work);
    registerJob(code, std::move(definition));
}

void registerJob(JobCode code, JobDefinition definition)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.jobs[code] = std::move(definition);
}

void unregisterJob(JobCode code)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.jobs.erase(code);
}

std::optional<JobDefinition> registeredJob(JobCode code)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.jobs.find(code);
    // A definition stored without work counts as not registered.
    if (it == r.jobs.end() || !it->second.work)
        return std::nullopt;
    // Returns a copy, so the caller can run the work without holding the lock, and a later
    // replacement leaves it untouched.
    return it->second;
}

JobOutput runJobWork(const JobDefinition& definition, const JobRequest& request, JobProgress& progress)
{
    // Waiting for a workbook takes precedence over setsWorkingPhase. With setsWorkingPhase alone
    // the phase is left as it was until the work changes it.
    if (definition.waitsForWorkbook)
        progress.phase = Prepared;
    else if (!definition.setsWorkingPhase)
        progress.phase = Working;

    JobOutput output;
    JobContext& context = progress.context;
    try {
        // The order counts: calling an empty std::function would throw, and the inputs are checked
        // before the work sees them. Exactly one branch records an outcome.
        if (!definition.work) {
            context.finishFailed(Error::make(ErrorKind::Invalid, "Deze taak is niet beschikbaar."));
        } else if (Status inputs = checkJobInputs(request); !inputs.ok()) {
            context.finishFailed(inputs.error());
        } else if (Result<JobOutput> result = definition.work(request, progress); result.ok()) {
            output = std::move(result.value());
            // Guarantees a non-null table for these jobs, so a done run without rows still has one
            // to publish.
            if (definition.givesTable && !output.table)
                output.table = std::make_shared<Dataset>();
            context.finishDone();
        } else if (result.error().kind == ErrorKind::Cancelled) {
            // Passes the Cancelled error on as a status instead of through finishFailed, keeping a
            // cancel apart from a failure.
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
    // Set last, so whoever sees Finished finds the outcome already recorded and the interrupter
    // cleared. The output itself is only handed over by the return.
    progress.phase = Finished;
    return output;
}

} // namespace tallyrin::jobs
