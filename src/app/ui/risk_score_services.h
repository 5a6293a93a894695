#pragma once

#include "analysis/ui/risk_score_window.h"

namespace tallyrin::app {

// The settings database, the working database and the job runner of this
// installation, for the risk settings window.
analysis::RiskScoreServices riskScoreServices();

} // namespace tallyrin::app
