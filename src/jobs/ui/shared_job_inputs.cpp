/*
 * Copies shared state into a job request and puts a finished job's output back. The request's code
 * decides which inputs it holds, and a visit picks the matching fillFromSharedState() overload.
 * The job then works from its request, and publishJobOutput() writes the results back.
 */
#include "jobs/ui/shared_job_inputs.h"

#include "core/error_report.h"
#include "core/settings_store.h"
#include "core/shared_state.h"
#include "core/ui/error_report_window.h"

namespace tallyrin::jobs {

namespace {

// A job's own inputs as the shared state holds them; the caller's text
// parameter and the manual import's inputs come from the caller.
void fillFromSharedState(SmartFilterChoices& s)
{
    // The table is not among the fields filled here; the caller has to supply it.
    s.fields = DECLenFUNCTIES::filterveldenAAN;
    s.criterionFields = DECLenFUNCTIES::filterVELD;
    s.criterionOperators = DECLenFUNCTIES::filterOPERATOR;
    s.criterionValues = DECLenFUNCTIES::filterWAARDE;
    s.signedAmounts = DECLenFUNCTIES::filterBamt2saldo;
    s.ledgerDetails = DECLenFUNCTIES::filterBaccIDdetails;
    s.pivot = DECLenFUNCTIES::filterDRAAIaan;
    s.pivotRowField = DECLenFUNCTIES::filterDRAAIrowField;
    s.pivotColumnField = DECLenFUNCTIES::filterDRAAIcolField;
    s.pivotValueField = DECLenFUNCTIES::filterDRAAIvalueField;
    s.pivotOperation = DECLenFUNCTIES::filterDRAAIbewerkingField;
}

void fillFromSharedState(SpreadsheetExportInputs& e)
{
    e.table = DeclaratiesADF::Dshare.get();
    e.openDocument = DeclaratiesADF::bODS.load();
    e.splitRows = DeclaratiesADF::ISplitSET.load();
}

void fillFromSharedState(ReportRunChoices& r)
{
    // The same two flags as for the spreadsheet export, but without a table.
    r.openDocument = DeclaratiesADF::bODS.load();
    r.splitRows = DeclaratiesADF::ISplitSET.load();
}

void fillFromSharedState(FillInInputs& f)
{
    f.compress = DECLenFUNCTIES::bComprimeren.load();
}

void fillFromSharedState(RelationColumnInputs& r)
{
    r.table = DeclaratiesADF::Dshare.get();
}

// Fallback for inputs that take nothing from here; the exact overloads above win over this
// template. A new inputs type lands here without a compile error, so one with shared fields needs
// its own overload.
void fillFromSharedState(auto&) { }

} // namespace

JobRequest jobRequestFromSharedState(JobCode code)
{
    JobRequest request(code);
    request.database = workingDatabasePath();
    request.dataFolder = DECLenFUNCTIES::fappDATA;
    request.settingsLocation = core::settingsLocation();
    request.family = DeclaratiesADF::sADFmainType.get();
    request.filter = DeclaratiesADF::entityYearFilter();
    // Overload resolution happens per alternative at compile time, so the overloads must be
    // declared above this line.
    std::visit([](auto& inputs) { fillFromSharedState(inputs); }, request.inputs);
    return request;
}

void publishJobOutput(const JobOutput& output)
{
    // A job without a table leaves the current shared table in place.
    if (output.table)
        DeclaratiesADF::Dshare.set(output.table);
    // A run without error rows leaves the earlier report untouched.
    if (!output.errorRows.empty()) {
        resetErrorReport(); // the report names only this run
        ErrorModule::AddERRORblock(output.errorRows);
    }
}

} // namespace tallyrin::jobs
