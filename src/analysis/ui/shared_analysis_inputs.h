#pragma once

// The GUI edge of the analysis engine: a request made on the GUI thread copies
// the filter, settings and RGS version of the shared state.

namespace tallyrin {

class ADFanalyse;

void copySharedAnalysisInputs(ADFanalyse& engine);
// The same inputs and the input table, from a request that copied them
// earlier; any thread.
void copyAnalysisInputs(const ADFanalyse& from, ADFanalyse& engine);

} // namespace tallyrin
