#include "analysis/ui/shared_analysis_inputs.h"

#include "analysis/analysis_engine.h"
#include "core/shared_state.h"

namespace tallyrin {

void copySharedAnalysisInputs(ADFanalyse& engine)
{
    engine.filter = DeclaratiesADF::entityYearFilter();
    engine.settingsFile = DECLenFUNCTIES::DBfolderALG;
    engine.settingsKey = DECLenFUNCTIES::sALGkey;
    engine.DsInput = DeclaratiesADF::DsInput.get();
    engine.rgsVersion = DeclaratiesADF::sRGSversie;
}

} // namespace tallyrin
