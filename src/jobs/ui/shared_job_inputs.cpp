#include "jobs/ui/shared_job_inputs.h"

#include "core/error_report.h"
#include "core/settings_store.h"
#include "core/shared_state.h"

namespace tallyrin::jobs {

JobRequest jobRequestFromSharedState(JobCode code)
{
    JobRequest request;
    request.code = code;
    request.database = workingDatabasePath();
    request.dataFolder = DECLenFUNCTIES::fappDATA;
    request.settingsLocation = core::settingsLocation();
    request.family = DeclaratiesADF::sADFmainType.get();
    request.filter = DeclaratiesADF::entityYearFilter();
    request.table = DeclaratiesADF::Dshare.get();
    request.targetFile = DeclaratiesADF::Fshare.get();
    request.openDocument = DeclaratiesADF::bODS.load();
    request.splitRows = DeclaratiesADF::ISplitSET.load();
    request.compress = DECLenFUNCTIES::bComprimeren.load();

    SmartFilterChoices& s = request.smartFilter;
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
    return request;
}

void publishJobOutput(const JobOutput& output)
{
    if (output.table)
        DeclaratiesADF::Dshare.set(output.table);
    if (!output.errorRows.empty())
        ErrorModule::AddERRORblock(output.errorRows);
}

} // namespace tallyrin::jobs
