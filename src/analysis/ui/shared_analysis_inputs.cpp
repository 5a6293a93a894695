/*
 * Copies the inputs of an analysis into an engine, either from the shared program state or from
 * another engine that already holds them.
 */
#include "analysis/ui/shared_analysis_inputs.h"

#include "analysis/analysis_engine.h"
#include "core/settings_store.h"
#include "core/shared_state.h"

namespace tallyrin {

void copySharedAnalysisInputs(ADFanalyse& engine)
{
    engine.filter = DeclaratiesADF::entityYearFilter();
    engine.settingsLocation = core::settingsLocation();
    engine.rgsVersion = DeclaratiesADF::sRGSversie;
}

void copyAnalysisInputs(const ADFanalyse& from, ADFanalyse& engine)
{
    engine.filter = from.filter;
    engine.settingsLocation = from.settingsLocation;
    // copySharedAnalysisInputs() does not set this one.
    engine.DsInput = from.DsInput;
    engine.rgsVersion = from.rgsVersion;
}

} // namespace tallyrin
